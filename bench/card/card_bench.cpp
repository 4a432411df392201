// Enter on a row of the results list to a painted person card, in the real
// window over the test domain: the first paint (from the row) and the
// complete card (after the directory's read, photo included), against a
// plain ldapsearch base read of the same entry with the same attributes as
// the peer. Findaro and the peer take turns; the figures are p50 and p95,
// printed last as ratios.
//
// card_bench [--runs N] [--text SEARCH] [--name ROW]
// By default the person of OU=Cards with every field and a photo.
// Needs the test domain: run it through bench/card/run.

#include "../BenchFigures.h"
#include "card/PersonCard.h"
#include "card/fcard.h"
#include "mainwindow/FindaroApplication.h"
#include "mainwindow/ResultsList.h"
#include "mainwindow/fMain.h"
#include "settings/Settings.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size()))) - 1;
    return v[std::min(rank, v.size() - 1)];
}

// Times the paints of one card's window: its first, and the first after
// the read's answer arrived.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(Clock::time_point start) : start_(start) {}
    TfrmCard* card = nullptr;
    double first = -1, complete = -1;
    bool answered = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && card && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == card) {
            if (first < 0)
                first = msSince(start_);
            if (answered && complete < 0)
                complete = msSince(start_);
        }
        return false;
    }

  private:
    Clock::time_point start_;
};

QTreeWidgetItem* RowNamed(TResultsList& list, const QString& name) {
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        if (list.topLevelItem(r)->text(0) == name)
            return list.topLevelItem(r);
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    auto options = ParseOptions(
        argc, argv, {{"--runs", "21"}, {"--text", "Petra"}, {"--name", "Petra Lindqvar"}});
    const char* dc = std::getenv("FINDARO_TEST_DC");
    const char* base = std::getenv("FINDARO_TEST_BASE");
    if (!dc || !base) {
        std::fprintf(stderr, "card_bench: run inside tests/harness/with-test-domain\n");
        return 2;
    }
    TFindaroApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QTemporaryDir folder;
    const std::string settingsPath = folder.filePath("findaro.INI").toStdString();
    std::ofstream(settingsPath, std::ios::binary)
        << "[Settings]\r\nDisplayOffice=1\r\nDNCount=1\r\nSearchDN0=OU=Cards," << base << "\r\n";
    SetSettingsFilePath(settingsPath);

    TfrmMain frm({});
    frm.ShowMainWindow();
    auto* search = frm.findChild<QLineEdit*>("cboSearch");
    auto* list = frm.findChild<TResultsList*>("lvwResults");
    search->setText(QString::fromStdString(options["--text"]));
    QTest::keyClick(search, Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return !frm.property("Searching").toBool(); }, 60000)) {
        std::fprintf(stderr, "card_bench: the search did not end\n");
        return 1;
    }
    QTreeWidgetItem* row = RowNamed(*list, QString::fromStdString(options["--name"]));
    if (!row || TResultsList::RowDN(*row).isEmpty()) {
        std::fprintf(stderr, "card_bench: no row named %s\n", options["--name"].c_str());
        return 1;
    }
    const std::string dn = TResultsList::RowDN(*row).toStdString();

    // As bench/search runs it: the controller's name as given (-N), no
    // reverse lookup.
    QStringList peerArguments =
        QStringList{"-Q", "-LLL", "-o", "ldif_wrap=no", "-Y", "GSSAPI", "-N"}
        << "-H" << QStringLiteral("ldap://%1").arg(dc) << "-s"
        << "base"
        << "-b" << QString::fromStdString(dn) << "(objectClass=*)";
    for (const char* attribute : PersonCardAttributes())
        peerArguments << QString::fromLatin1(attribute);

    std::vector<double> first, complete, peer;
    bool photo = false;
    TakeTurns(std::stoi(options["--runs"]), [&](int who) {
        if (who == 1) {
            QProcess ldapsearch;
            const Clock::time_point t0 = Clock::now();
            ldapsearch.start(QStringLiteral("ldapsearch"), peerArguments);
            if (!ldapsearch.waitForFinished(60000) || ldapsearch.exitCode() != 0) {
                std::fprintf(stderr, "card_bench: ldapsearch failed: %s\n",
                             ldapsearch.readAllStandardError().constData());
                std::exit(1);
            }
            peer.push_back(msSince(t0));
            return;
        }
        list->setFocus();
        list->setCurrentItem(row, 0);
        QCoreApplication::processEvents();
        const Clock::time_point t0 = Clock::now();
        PaintWatch watch(t0);
        app.installEventFilter(&watch);
        QTest::keyClick(list, Qt::Key_Return);
        watch.card = frm.findChildren<TfrmCard*>().isEmpty() ? nullptr
                                                             : frm.findChildren<TfrmCard*>().back();
        if (!watch.card) {
            std::fprintf(stderr, "card_bench: Enter opened no card\n");
            std::exit(1);
        }
        QObject::connect(watch.card, &TfrmCard::ReadFinished, [&] { watch.answered = true; });
        const bool done = QTest::qWaitFor([&] { return watch.complete >= 0; }, 60000);
        app.removeEventFilter(&watch);
        if (!done) {
            std::fprintf(stderr, "card_bench: the card never completed\n");
            std::exit(1);
        }
        first.push_back(watch.first);
        complete.push_back(watch.complete);
        photo = !watch.card->Card().Photo.empty();
        delete watch.card;
    });

    std::printf("person card benchmark: %s (%s), %zu runs each, photo %s\n",
                options["--name"].c_str(), dn.c_str(), first.size(), photo ? "yes" : "no");
    const auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("%-34s p50 %8.1f ms  p95 %8.1f ms\n", what, Percentile(v, 0.5),
                    Percentile(v, 0.95));
    };
    line("Enter to first paint (the row)", first);
    line("Enter to complete card (read)", complete);
    line("peer: ldapsearch base read", peer);
    std::printf("ratio complete card / ldapsearch    p50 %.2f  p95 %.2f\n",
                Percentile(complete, 0.5) / Percentile(peer, 0.5),
                Percentile(complete, 0.95) / Percentile(peer, 0.95));
    std::printf("ratio first paint / ldapsearch      p50 %.3f\n",
                Percentile(first, 0.5) / Percentile(peer, 0.5));
    return 0;
}
