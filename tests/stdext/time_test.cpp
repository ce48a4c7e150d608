// Clocks since the process start, manual time and the sleeps.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>
#include <vector>

#include "stdext/math.h"
#include "stdext/time.h"

// Checks the microsecond and millisecond clocks, the sleeps, and the manual time that can replace
// the steady clock. Manual time is shared by the whole process, so a test that sets it has to
// clear it before ending, or later tests would read a frozen clock. Setting it with a second
// argument also seeds the random numbers.
TEST(Time, ClocksStartNearZeroAndAdvance)
{
    const int64_t us = stdext::micros();
    const int64_t ms = stdext::millis();
    EXPECT_GE(us, 0);
    EXPECT_LT(ms, 60000);
    // micros is read again after millis, so the order holds even if time passed in between.
    EXPECT_LE(ms, stdext::micros() / 1000);
    EXPECT_LE(std::llabs(stdext::time() - static_cast<int64_t>(std::time(nullptr))), 1);
}

TEST(Time, SleepsLastAtLeastTheirDuration)
{
    int64_t start = stdext::micros();
    stdext::microsleep(3000);
    EXPECT_GE(stdext::micros() - start, 3000);
    start = stdext::micros();
    stdext::millisleep(5);
    EXPECT_GE(stdext::micros() - start, 5000);
    start = stdext::micros();
    stdext::millisleep(0);
    stdext::microsleep(0);
    EXPECT_LT(stdext::micros() - start, 50000);
}

TEST(Time, ManualTimeStandsInForTheSteadyClockUntilCleared)
{
    // One microsecond short of 5001 ms: millis rounds down to 5000, and advancing by 1 is enough
    // to reach 5001.
    stdext::set_manual_time(5000999);
    EXPECT_TRUE(stdext::manual_time_set());
    EXPECT_EQ(stdext::micros(), 5000999);
    EXPECT_EQ(stdext::millis(), 5000);
    stdext::microsleep(2000);
    EXPECT_EQ(stdext::micros(), 5000999) << "a sleep does not move manual time";
    stdext::advance_manual_time(1);
    EXPECT_EQ(stdext::millis(), 5001);
    stdext::advance_manual_time(-2);
    EXPECT_EQ(stdext::micros(), 5000998);

    // Other threads read the same time.
    int64_t seen = 0;
    // join ends the thread before seen is read.
    std::thread([&] { seen = stdext::micros(); }).join();
    EXPECT_EQ(seen, 5000998);

    stdext::clear_manual_time();
    EXPECT_FALSE(stdext::manual_time_set());
    // With no manual time set this must do nothing; if the 1000 seconds were added, the 600-second
    // bound below would fail.
    stdext::advance_manual_time(1000000000);
    const int64_t steady = stdext::micros();
    EXPECT_LT(steady, 600000000) << "back on the steady clock, which advancing does not touch";
    EXPECT_LE(steady, stdext::micros());
}

TEST(Time, ManualTimeRepeatsTheRandomNumbers)
{
    auto draw = [] {
        std::vector<float> values;
        for(int i = 0; i < 8; ++i) {
            values.push_back(static_cast<float>(stdext::random_range(0, 1000000)));
            values.push_back(stdext::random_range(0.0f, 1.0f));
        }
        return values;
    };
    stdext::set_manual_time(0, 42);
    const std::vector<float> first = draw();
    // Setting the same seed again restarts the sequence, so the same 16 draws come back.
    stdext::set_manual_time(0, 42);
    EXPECT_EQ(draw(), first);
    stdext::set_manual_time(0, 43);
    EXPECT_NE(draw(), first);
    stdext::clear_manual_time();
    EXPECT_NE(draw(), first);
}
