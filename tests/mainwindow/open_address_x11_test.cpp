// Calls on a real X desktop (inside tests/harness/with-desktop), where Qt
// hands an address to xdg-open and hears nothing of how it ends: xdg-open
// that finds no program for tel: says so on its standard error only.
#include "mainwindow/ResultsList.h"
#include "widgets/WebAddress.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(OpenAddressOnDesktop, CallThatTheDesktopCannotPlaceIsSaid) {
    ASSERT_NE(qApp, nullptr) << "no DISPLAY: run inside tests/harness/with-desktop";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        << "xdg-open is missing: run scripts/setup (xdg-utils)";
    // A desktop with no handler for tel: and no browser to try instead.
    qputenv("BROWSER", "findaro-test-no-such-browser");
    InstallWebAddressOpener();

    TResultsList list;
    list.AddColumn("Name");
    list.AddColumn("Telephone Number");
    list.AddRow({"Jane Smith", "+1 555 0101"});
    list.resize(600, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QStringList failures;
    QObject::connect(&list, &TResultsList::CallFailed,
                     [&](const QString& text) { failures << text; });
    emit list.itemDoubleClicked(list.topLevelItem(0), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 20000))
        << "xdg-open's failure was not reported";
    EXPECT_EQ(failures, QStringList({"Cannot call +1 555 0101: no program on this computer opens "
                                     "tel: addresses"}));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display the test itself fails and says why; listing the
    // tests needs none.
    std::unique_ptr<QApplication> app;
    if (std::getenv("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        app = std::make_unique<QApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
