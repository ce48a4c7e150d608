// The clock snapshot.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "stdext/time.h"
#include "support/manualtime.h"

// All three readings come from one stored time that moves only in update(). At 2515999
// microseconds the millis are 2515, cut and not rounded to 2516.
TEST(ClockTest, SnapshotHoldsStillBetweenUpdates)
{
    qvtest::ManualTime time(2500000);
    EXPECT_EQ(g_clock.micros(), 2500000);
    EXPECT_EQ(g_clock.millis(), 2500);
    EXPECT_FLOAT_EQ(g_clock.seconds(), 2.5f);

    time.advanceMicros(15999);
    EXPECT_EQ(g_clock.micros(), 2500000) << "time moves only with the snapshot";
    g_clock.update();
    EXPECT_EQ(g_clock.micros(), 2515999);
    EXPECT_EQ(g_clock.millis(), 2515) << "millis truncate";
    EXPECT_FLOAT_EQ(g_clock.seconds(), 2.515999f);
}

// On real time a snapshot cannot be later than a direct reading taken after it, nor can the next
// update go back.
TEST(ClockTest, SnapshotFollowsTheSteadyClock)
{
    g_clock.update();
    const int64_t micros = g_clock.micros();
    EXPECT_EQ(g_clock.millis(), micros / 1000);
    EXPECT_FLOAT_EQ(g_clock.seconds(), static_cast<float>(micros) / 1000000.0f);
    EXPECT_LE(micros, stdext::micros());
    g_clock.update();
    EXPECT_GE(g_clock.micros(), micros);
}
