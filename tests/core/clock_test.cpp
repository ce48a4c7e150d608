// The clock snapshot and timers measured on it.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/timer.h"
#include "stdext/time.h"

TEST(ClockTest, SnapshotHoldsStillBetweenUpdates)
{
    g_clock.update();
    const int64_t micros = g_clock.micros();
    EXPECT_EQ(g_clock.millis(), micros / 1000);
    EXPECT_FLOAT_EQ(g_clock.seconds(), static_cast<float>(micros) / 1000000.0f);

    Timer timer;
    stdext::millisleep(15);
    EXPECT_EQ(g_clock.micros(), micros);
    EXPECT_EQ(timer.elapsedMillis(), 0);

    g_clock.update();
    EXPECT_GE(g_clock.micros() - micros, 15000);
    EXPECT_GE(timer.elapsedMillis(), 15);
    EXPECT_EQ(timer.elapsedMillis(), g_clock.millis() - timer.startTicks());
    timer.restart();
    EXPECT_EQ(timer.elapsedMillis(), 0);
}
