// The real findaro started before the desktop's panel: on an X display of the
// test's own, without a tray, its icon must come once a tray does, be it an
// X system tray (tint2, started later) or a StatusNotifierItem host (a
// watcher that the test registers later on a session bus of its own).
//
// Needs Xvfb, openbox and tint2; runs beside tests/harness/with-desktop's display,
// which has a tray from the start.

#include "ChildProcess.h"
#include "XDesktop.h"
#include "mainwindow/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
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

class TrayLate : public ::testing::Test {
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
        // tint2 waits for a window manager before it makes its panel.
        openbox_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"openbox", "--sm-disable", "--config-file",
                                     FINDARO_OPENBOX_RC},
            env_);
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

TEST_F(TrayLate, AnXTrayStartedAfterFindaroTakesItsIcon) {
    ASSERT_NO_FATAL_FAILURE(startFindaro());
    EXPECT_TRUE(desk_->trayIcons("findaro").empty());
    tint2_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"tint2", "-c", FINDARO_TINT2RC}, env_);
    EXPECT_TRUE(PumpUntil([&] { return desk_->trayIcons("findaro").size() == 1; }))
        << "findaro's icon did not come into the tray started after it";
    EXPECT_TRUE(findaro_->running());
}

TEST_F(TrayLate, AStatusNotifierHostRegisteredAfterFindaroGetsItsItem) {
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

#include "TrayLateTest.moc"
