// Clocks since the process start and the sleeps.
#include <gtest/gtest.h>

#include <ctime>

#include "stdext/time.h"

TEST(Time, ClocksStartNearZeroAndAdvance)
{
    const int64_t us = stdext::micros();
    const int64_t ms = stdext::millis();
    EXPECT_GE(us, 0);
    EXPECT_LT(ms, 60000);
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
