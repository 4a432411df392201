// Enter on a row of the results list to a painted person card, in the real
// window over the test domain, against a plain ldapsearch base read of the
// same entry with the same attributes as the peer. Two rounds in one run:
// with the local copy (the card's first paint from the copy, photo kept from
// a card before) and without it (the first paint from the row). In each
// Findaro turn three cards open: the first right after a search, on the
// connection the search left; the second on the one the first kept; the
// third, after the kept one was dropped, on a connection of its own (as a
// card opened long after its search). Findaro and the peer take turns; the
// figures are p50 and p95, printed last as ratios.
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

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "card_bench: %s\n", what);
    std::exit(1);
}

// Times the paints of one card's window: its first, and the first after
// the read's answer arrived; notes whether the first showed a photo.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(Clock::time_point start) : start_(start), startCpu_(threadCpuMs()) {}
    TfrmCard* card = nullptr;
    double first = -1, complete = -1;
    double firstCpu = -1; // the window thread's own work until the first paint
    bool answered = false;
    bool firstWithPhoto = false;
    QEventLoop* until = nullptr; // ended when the card is complete

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && card && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == card) {
            if (first < 0) {
                first = msSince(start_);
                firstCpu = threadCpuMs() - startCpu_;
                const auto* photo = card->findChild<QLabel*>(QStringLiteral("imgPhoto"));
                firstWithPhoto = photo && photo->property("ShowsPhoto").toBool();
            }
            if (answered && complete < 0) {
                complete = msSince(start_);
                if (until)
                    until->quit();
            }
        }
        return false;
    }

  private:
    Clock::time_point start_;
    double startCpu_;
};

QTreeWidgetItem* RowNamed(TResultsList& list, const QString& name) {
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        if (list.topLevelItem(r)->text(0) == name)
            return list.topLevelItem(r);
    return nullptr;
}

struct CardFigures {
    std::vector<double> first;    // Enter to the first paint
    std::vector<double> firstCpu; // the window thread's processor time in it
    std::vector<double> complete; // Enter to the paint after the read, first card
    std::vector<double> later;    // the same for the card after it
    std::vector<double> own;      // the same on a connection of its own
    int photoAtFirstPaint = 0;
    int cards = 0;
};

// One window with or without the copy, its cards opened from the row named
// `name` that a search for `text` lists.
class Round {
  public:
    Round(TFindaroApplication& app, const std::string& settingsPath, bool copy,
          const std::string& text, const QString& name)
        : app_(app) {
        std::ofstream(settingsPath, std::ios::binary)
            << "[Settings]\r\nDisplayOffice=1\r\nDNCount=1\r\nSearchDN0=OU=Cards,"
            << std::getenv("FINDARO_TEST_BASE") << "\r\n"
            << (copy ? "" : "LocalIndex=0\r\n");
        SetSettingsFilePath(settingsPath);
        OptionsRec = TOptionsRec{};
        frm_ = std::make_unique<TfrmMain>(QStringList{});
        frm_->ShowMainWindow();
        if (copy &&
            !QTest::qWaitFor([&] { return frm_->property("IndexUpdates").toInt() >= 1; }, 120000))
            Fail("the local copy was not loaded");
        list_ = frm_->findChild<TResultsList*>("lvwResults");
        text_ = QString::fromStdString(text);
        name_ = name;
        Search();
        // Once unmeasured: keeps the photo beside the copy, as a card seen
        // before has it, and loads what every later card finds loaded.
        Card();
        // As a user's next card finds the program: idle for a moment.
        QTest::qWait(1000);
    }

    std::string Dn() const { return TResultsList::RowDN(*row_).toStdString(); }

    // Enter in the search field, as the user searches before opening a card.
    void Search() {
        auto* search = frm_->findChild<QLineEdit*>("cboSearch");
        search->setFocus();
        search->setText(text_);
        QTest::keyClick(search, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return !frm_->property("Searching").toBool(); }, 60000))
            Fail("the search did not end");
        row_ = RowNamed(*list_, name_);
        if (!row_ || TResultsList::RowDN(*row_).isEmpty())
            Fail("no row of that name");
    }

    struct Timed {
        double first, firstCpu, complete;
        bool firstWithPhoto;
    };
    // Enter on the row to the complete card: Enter to its first paint and
    // to the paint after the read; whether the first paint showed a photo.
    Timed Card() {
        list_->setFocus();
        list_->setCurrentItem(row_, 0);
        QCoreApplication::processEvents();
        PaintWatch watch(Clock::now());
        app_.installEventFilter(&watch);
        QTest::keyClick(list_, Qt::Key_Return);
        const QList<TfrmCard*> cards =
            frm_->findChildren<TfrmCard*>(QString(), Qt::FindDirectChildrenOnly);
        watch.card = cards.isEmpty() ? nullptr : cards.back();
        if (!watch.card)
            Fail("Enter opened no card");
        QObject::connect(watch.card, &TfrmCard::ReadFinished, [&] { watch.answered = true; });
        // The program's own event loop, not a polling wait: QTest's waits
        // sleep between their looks, and an exposure arriving meanwhile
        // would be painted only after the sleep.
        QEventLoop loop;
        watch.until = &loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (watch.complete < 0)
            loop.exec();
        const bool done = watch.complete >= 0;
        app_.removeEventFilter(&watch);
        if (!done)
            Fail("the card never completed");
        if (watch.card->Card().Photo.empty())
            Fail("the card shows no photo");
        delete watch.card;
        return {watch.first, watch.firstCpu, watch.complete, watch.firstWithPhoto};
    }

    // A search and the card after it, one more on the kept connection, and
    // one on a connection of its own; each after a pause, as a user opens
    // cards.
    void Measure(CardFigures& figures) {
        frm_->DropCardConnectionForTests();
        Search();
        for (std::vector<double>* complete : {&figures.complete, &figures.later, &figures.own}) {
            if (complete == &figures.own)
                frm_->DropCardConnectionForTests();
            QTest::qWait(300);
            const Timed watch = Card();
            figures.first.push_back(watch.first);
            figures.firstCpu.push_back(watch.firstCpu);
            complete->push_back(watch.complete);
            figures.photoAtFirstPaint += watch.firstWithPhoto ? 1 : 0;
            ++figures.cards;
        }
    }

  private:
    TFindaroApplication& app_;
    std::unique_ptr<TfrmMain> frm_;
    TResultsList* list_ = nullptr;
    QTreeWidgetItem* row_ = nullptr;
    QString text_, name_;
};

} // namespace

int main(int argc, char** argv) {
    auto options = ParseOptions(
        argc, argv, {{"--runs", "21"}, {"--text", "Petra"}, {"--name", "Petra Lindqvar"}});
    const char* dc = std::getenv("FINDARO_TEST_DC");
    if (!dc || !std::getenv("FINDARO_TEST_BASE")) {
        std::fprintf(stderr, "card_bench: run inside tests/harness/with-test-domain\n");
        return 2;
    }
    // The copy and the kept photos of this run only.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    TFindaroApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir folder;
    const std::string settingsPath = folder.filePath("findaro.INI").toStdString();
    const QString name = QString::fromStdString(options["--name"]);
    const int runs = std::stoi(options["--runs"]);

    std::string dn;
    std::vector<double> peer;
    const auto runPeer = [&] {
        // As bench/search runs it: the controller's name as given (-N), no
        // reverse lookup.
        QStringList arguments =
            QStringList{"-Q", "-LLL", "-o", "ldif_wrap=no", "-Y", "GSSAPI", "-N"}
            << "-H" << QStringLiteral("ldap://%1").arg(dc) << "-s"
            << "base"
            << "-b" << QString::fromStdString(dn) << "(objectClass=*)";
        for (const char* attribute : PersonCardAttributes())
            arguments << QString::fromLatin1(attribute);
        QProcess ldapsearch;
        const Clock::time_point t0 = Clock::now();
        ldapsearch.start(QStringLiteral("ldapsearch"), arguments);
        if (!ldapsearch.waitForFinished(60000) || ldapsearch.exitCode() != 0) {
            std::fprintf(stderr, "card_bench: ldapsearch failed: %s\n",
                         ldapsearch.readAllStandardError().constData());
            std::exit(1);
        }
        peer.push_back(msSince(t0));
    };

    CardFigures withCopy, withoutCopy;
    for (const bool copy : {true, false}) {
        Round round(app, settingsPath, copy, options["--text"], name);
        dn = round.Dn();
        CardFigures& figures = copy ? withCopy : withoutCopy;
        TakeTurns(runs, [&](int who) {
            if (who == 1)
                runPeer();
            else
                round.Measure(figures);
        });
    }

    std::printf("person card benchmark: %s (%s), %d runs of three cards each, with and without "
                "the copy\n",
                options["--name"].c_str(), dn.c_str(), runs);
    const auto line = [](const char* what, const std::vector<double>& v) {
        std::printf("%-44s p50 %8.1f ms  p95 %8.1f ms\n", what, Percentile(v, 0.5),
                    Percentile(v, 0.95));
    };
    line("with copy: Enter to first paint", withCopy.first);
    line("  of which the window thread's own work", withCopy.firstCpu);
    std::printf("%-44s %d of %d\n", "with copy: photo in the first paint",
                withCopy.photoAtFirstPaint, withCopy.cards);
    line("without copy: Enter to first paint (row)", withoutCopy.first);
    line("  of which the window thread's own work", withoutCopy.firstCpu);
    line("card after a search: Enter to complete", withoutCopy.complete);
    line("later card: Enter to complete (kept)", withoutCopy.later);
    line("card on its own connection: complete", withoutCopy.own);
    line("with copy, card after a search: complete", withCopy.complete);
    line("with copy, later card: complete", withCopy.later);
    line("peer: ldapsearch base read", peer);
    const double peer50 = Percentile(peer, 0.5), peer95 = Percentile(peer, 0.95);
    std::printf("ratio card after a search / ldapsearch  p50 %.2f  p95 %.2f\n",
                Percentile(withoutCopy.complete, 0.5) / peer50,
                Percentile(withoutCopy.complete, 0.95) / peer95);
    std::printf("ratio later card / ldapsearch        p50 %.2f  p95 %.2f\n",
                Percentile(withoutCopy.later, 0.5) / peer50,
                Percentile(withoutCopy.later, 0.95) / peer95);
    std::printf("ratio card on its own connection / ldapsearch  p50 %.2f  p95 %.2f\n",
                Percentile(withoutCopy.own, 0.5) / peer50,
                Percentile(withoutCopy.own, 0.95) / peer95);
    std::printf("ratio first paint from copy / ldapsearch  p50 %.3f\n",
                Percentile(withCopy.first, 0.5) / peer50);
    return 0;
}
