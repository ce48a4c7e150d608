// Elapsed milliseconds measured on the clock snapshot.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/timer.h"
#include "support/manualtime.h"

TEST(TimerTest, ElapsedFollowsTheSnapshotAndRestartsAtZero)
{
    qvtest::ManualTime time;
    Timer timer;
    EXPECT_EQ(timer.startTicks(), g_clock.millis());
    // This moves the time source but not the snapshot the timer reads, so elapsed stays at 0 until
    // update.
    time.advanceMillis(15);
    EXPECT_EQ(timer.elapsedMillis(), 0) << "no snapshot taken yet";

    g_clock.update();
    EXPECT_EQ(timer.elapsedMillis(), 15);
    // nextFrame advances and takes the snapshot in one step: 15 + 1 = 16.
    time.nextFrame(1);
    EXPECT_EQ(timer.elapsedMillis(), 16);
    timer.restart();
    EXPECT_EQ(timer.elapsedMillis(), 0);
    time.nextFrame(7);
    EXPECT_EQ(timer.elapsedMillis(), 7);
}

TEST(TimerTest, StopIsAMarkThatRestartClears)
{
    qvtest::ManualTime time;
    Timer timer;
    EXPECT_FALSE(timer.isStopped());
    timer.stop();
    EXPECT_TRUE(timer.isStopped());
    time.nextFrame(40);
    // Restart takes a new start as well as clearing the mark, so the 40 ms before it are not
    // counted.
    timer.restart();
    EXPECT_FALSE(timer.isStopped());
    EXPECT_EQ(timer.elapsedMillis(), 0);
    time.nextFrame(5);
    EXPECT_EQ(timer.elapsedMillis(), 5);
}
