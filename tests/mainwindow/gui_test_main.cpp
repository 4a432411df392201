// The widget tests run on the offscreen platform inside the program's own
// application object, so that errors escaping handlers take the real path.
#include "mainwindow/FindaroApplication.h"
#include "mainwindow/IndexKeeper.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

// A test that asks what only the real window system answers (a screen
// reader's queries) names that platform instead.
#ifndef FINDARO_TEST_PLATFORM
#define FINDARO_TEST_PLATFORM "offscreen"
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", FINDARO_TEST_PLATFORM);
    // The windows' people indexes go to a cache folder of the run's own, and
    // what Qt keeps of its dialogs (the file dialog's last folder) to a
    // configuration folder of its own: a run leaves nothing in the user's.
    QTemporaryDir cache, config;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TFindaroApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // A window's copy worker left to finish its update ends within the
    // update's own bounds; none may still run when the program exits.
    if (!TIndexKeeper::WaitForWorkersToEnd(std::chrono::minutes(2))) {
        std::fprintf(stderr, "a people index worker still runs at the end of the tests\n");
        return 1;
    }
    return failed;
}
