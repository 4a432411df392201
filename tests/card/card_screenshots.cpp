// Saves pictures of person cards read from the test domain, for a look at
// their layout: one with a photo, one with initials, one with a manager and
// reports, and one shown from what was read before with the directory out
// of reach. Not a test: scripts/card-screenshots runs it at 96 and 144 dpi.
//
// card_screenshots DIR
#include "card/CardRead.h"
#include "card/fcard.h"
#include "mainwindow/FindaroApplication.h"
#include "settings/Settings.h"

#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* base = std::getenv("FINDARO_TEST_BASE");
    if (argc != 2 || !base) {
        std::fprintf(stderr, "usage: card_screenshots DIR (inside the test domain)\n");
        return 2;
    }
    TFindaroApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    TOptionsRec options;
    int failed = 0;
    const std::pair<const char*, const char*> people[] = {{"photo", "Petra Lindqvar"},
                                                          {"initials", "Greer Halloway"},
                                                          {"organisation", "Orla Quennell"}};
    for (const auto& [what, cn] : people) {
        TPersonCard known;
        known.DN = std::string("CN=") + cn + ",OU=Cards," + base;
        TfrmCard card(options, ReadPersonCard);
        card.ShowPerson(known);
        card.show();
        const bool read =
            QTest::qWaitFor([&] { return !card.property("Reading").toBool(); }, 60000);
        const bool shown = QTest::qWaitForWindowExposed(&card);
        QTest::qWait(200);
        const QString path = folder.filePath(QStringLiteral("card-%1.png").arg(what));
        if (!read || !shown || !card.grab().save(path)) {
            std::fprintf(stderr, "card_screenshots: no picture of %s\n", cn);
            ++failed;
            continue;
        }
        std::printf("%s\n", path.toLocal8Bit().constData());
    }
    // Filled from the local copy, the directory out of reach: the reason
    // under the name, wrapped, nothing cut off.
    {
        const std::string dn = std::string("CN=Petra Lindqvar,OU=Cards,") + base;
        const TCardRead copied = ReadPersonCard(options, dn);
        TfrmCard card(options, [](const TOptionsRec&, const std::string&) {
            TCardRead failed;
            failed.Error = "no domain controller found for corp.example.test: check the DNS "
                           "settings";
            return failed;
        });
        card.ShowPerson(copied.Card, copied.Manager);
        card.show();
        const bool read =
            QTest::qWaitFor([&] { return !card.property("Reading").toBool(); }, 60000);
        const bool shown = QTest::qWaitForWindowExposed(&card);
        QTest::qWait(200);
        const QString path = folder.filePath(QStringLiteral("card-offline.png"));
        if (!copied.Ok || !read || !shown || !card.grab().save(path)) {
            std::fprintf(stderr, "card_screenshots: no picture of the card offline\n");
            ++failed;
        } else {
            std::printf("%s\n", path.toLocal8Bit().constData());
        }
    }
    return failed == 0 ? 0 : 1;
}
