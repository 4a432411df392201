// The real findaro on an X display and a session bus of the test's own.
// Started before the desktop's panel, its icon must come once a tray does,
// be it an X system tray (tint2, started later) or a StatusNotifierItem host
// (a watcher that the test registers later). On a Wayland session its hot
// key goes through the shortcuts portal, which the test plays.
//
// Needs Xvfb, openbox and tint2; runs beside tests/harness/with-desktop's display,
// which has a tray from the start.

#include "ChildProcess.h"
#include "XDesktop.h"
#include "mainwindow/PrivateSessionBus.h"
#include "mainwindow/TestShortcutsPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// org.kde.StatusNotifierWatcher as a panel offers it, with the items that
// registered kept for the test.
class TTestTrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }
    QStringList items;

  public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        items << service;
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

  signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
};

// Waits with the event loop running, so that the test's own D-Bus objects
// answer meanwhile.
bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    return QTest::qWaitFor(done, ms);
}

class FindaroOnOwnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        // An X server of the test's own: the shared one has a tray already.
        const fs::path displayFile = dir_.path() / "display";
        xvfb_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "sh", "-c",
            "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>'" +
                displayFile.string() + "'"});
        std::string display;
        ASSERT_TRUE(PumpUntil([&] {
            std::ifstream in(displayFile);
            return std::getline(in, display) && !display.empty();
        })) << "Xvfb did not report a display";
        display_ = ":" + display;
        oldDisplay_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", display_.c_str());
        try {
            desk_ = std::make_unique<XDesktop>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }

        exe_ = dir_.path() / "findaro";
        fs::copy_file(FINDARO_EXECUTABLE, exe_);
        std::ofstream(dir_.path() / "findaro.INI") << "[Settings]\nHookHotkey=0\n";
        fs::create_directory(dir_.path() / "run");
        fs::permissions(dir_.path() / "run", fs::perms::owner_all);
        env_ = {"DISPLAY=" + display_,
                "QT_QPA_PLATFORM=xcb",
                "XDG_SESSION_TYPE=x11",
                "XDG_RUNTIME_DIR=" + (dir_.path() / "run").string(),
                "TMPDIR=" + dir_.path().string(),
                "XDG_CACHE_HOME=" + dir_.path().string()};
        // tint2 waits for a window manager before it makes its panel, and
        // the bar is judged under one, as on a desktop.
        openbox_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"openbox", "--sm-disable", "--config-file",
                                     FINDARO_OPENBOX_RC},
            env_);
        ASSERT_TRUE(PumpUntil([] {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return xprop.waitForFinished(5000) && xprop.readAll().contains("window id");
        })) << "openbox did not come up";
    }

    void TearDown() override {
        tint2_.reset();
        findaro_.reset();
        openbox_.reset();
        desk_.reset();
        xvfb_.reset();
        qputenv("DISPLAY", oldDisplay_);
    }

    // Starts findaro and waits until its window exists: start-up is over.
    void startFindaro() {
        findaro_ = std::make_unique<ChildProcess>(std::vector<std::string>{exe_.string()}, env_);
        ASSERT_TRUE(PumpUntil([&] { return !desk_->windowsOfClass("findaro").empty(); }))
            << "findaro did not start";
    }

    TempDir dir_;
    std::string display_;
    QByteArray oldDisplay_;
    fs::path exe_;
    std::vector<std::string> env_;
    std::unique_ptr<ChildProcess> xvfb_, openbox_, findaro_, tint2_;
    std::unique_ptr<XDesktop> desk_;
};

TEST_F(FindaroOnOwnDisplay, AnXTrayStartedAfterFindaroTakesItsIcon) {
    ASSERT_NO_FATAL_FAILURE(startFindaro());
    EXPECT_TRUE(desk_->trayIcons("findaro").empty());
    tint2_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"tint2", "-c", FINDARO_TINT2RC}, env_);
    EXPECT_TRUE(PumpUntil([&] { return desk_->trayIcons("findaro").size() == 1; }))
        << "findaro's icon did not come into the tray started after it";
    EXPECT_TRUE(findaro_->running());
}

TEST_F(FindaroOnOwnDisplay, AStatusNotifierHostRegisteredAfterFindaroGetsItsItem) {
    ASSERT_NO_FATAL_FAILURE(startFindaro());
    QDBusConnection bus = QDBusConnection::sessionBus();
    TTestTrayWatcher watcher;
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllContents));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    EXPECT_TRUE(PumpUntil([&] { return !watcher.items.isEmpty(); }))
        << "findaro registered no tray item with the watcher that came after it";
    EXPECT_EQ(watcher.items.size(), 1);
    EXPECT_TRUE(findaro_->running());
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

// The shortcut's Activated shows the bar and no key is grabbed on the X
// display; a refusal leaves the program with the grab.
TEST_F(FindaroOnOwnDisplay, OnAWaylandSessionThePortalsShortcutShowsTheBar) {
    std::ofstream(dir_.path() / "findaro.INI", std::ios::trunc)
        << "[Settings]\nHookHotkey=1\nFormWidth=500\n";
    env_.push_back("XDG_SESSION_TYPE=wayland");
    for (const auto answer :
         {TTestShortcutsPortal::Answer::Grant, TTestShortcutsPortal::Answer::Refuse}) {
        const bool granted = answer == TTestShortcutsPortal::Answer::Grant;
        SCOPED_TRACE(granted ? "granted" : "refused");
        TTestShortcutsPortal portal(answer);
        ASSERT_TRUE(portal.registered());
        ASSERT_NO_FATAL_FAILURE(startFindaro());
        ASSERT_TRUE(PumpUntil([&] { return !portal.shortcuts.empty(); }))
            << "findaro bound no shortcut; calls: " << portal.calls.join(' ').toStdString();
        EXPECT_EQ(portal.shortcuts.front().id, "show-findaro");
        if (!granted) {
            EXPECT_TRUE(PumpUntil([&] { return desk_->superPGrabbed(); }))
                << "after the refusal findaro did not grab Super+P";
            findaro_.reset();
            continue;
        }
        const auto barShown = [&] {
            const xcb_window_t bar = desk_->windowTitled("findaro", "Findaro");
            return bar && desk_->viewable(bar);
        };
        EXPECT_FALSE(barShown());
        portal.Activate("show-findaro");
        EXPECT_TRUE(PumpUntil(barShown)) << "the portal's Activated did not show the bar";
        EXPECT_FALSE(desk_->superPGrabbed());
        findaro_.reset();
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // findaro, a child, inherits the bus's address; the bus outlives the
    // application's connection to it.
    std::unique_ptr<TPrivateSessionBus> bus;
    if (!::testing::GTEST_FLAG(list_tests))
        bus = std::make_unique<TPrivateSessionBus>();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "OwnDisplayTest.moc"
