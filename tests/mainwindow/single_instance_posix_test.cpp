/*
 * Checks that a second TSingleInstance with the same name and runtime folder fails to acquire
 * while the first holds the lock, and makes the first's ComeForward run. It also checks that an
 * hour-old lock file of a live holder is not taken as stale, and that a later instance acquires
 * once the first is destroyed.
 */
#include "mainwindow/SingleInstance.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, LaterStartAsksTheFirstToComeForwardUntilTheFirstEnds) {
    QTemporaryDir runtime;
    int calls = 0;
    {
        TSingleInstance first("FINDARO", runtime.path());
        first.ComeForward = [&] { ++calls; };
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(first.LockPath().endsWith("/FINDARO.lock"));

        // An old lock of a live instance is not stale.
        QFile lock(first.LockPath());
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        // Backdating the lock's modification time by an hour would make an age-based staleness
        // check take the lock over.
        lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
        lock.close();

        TSingleInstance second("FINDARO", runtime.path());
        EXPECT_FALSE(second.Acquire());
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 3000));
    }
    // The first was destroyed at the end of the block above, so its lock is free.
    TSingleInstance third("FINDARO", runtime.path());
    EXPECT_TRUE(third.Acquire());
    // Still one call: the third start acquired, and nothing was asked to come forward.
    EXPECT_EQ(calls, 1);
}

} // namespace
