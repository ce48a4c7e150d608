// Timed and cyclic events: due times and cycles.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/scheduledevent.h"
#include "support/manualtime.h"

TEST(ScheduledEventTest, TicksAreTheLow32BitsOfTheDueTime)
{
    // Past 2^32 ms, so the low 32 bits differ from the due time.
    qvtest::ManualTime time(int64_t(5000000000) * 1000);
    ScheduledEventPtr event(new ScheduledEvent([] {}, 7, 1));
    EXPECT_EQ(event->dueTicks(), g_clock.millis() + 7);
    EXPECT_EQ(event->ticks(), static_cast<int32_t>(static_cast<uint32_t>(g_clock.millis() + 7)));
    EXPECT_NE(event->ticks(), event->dueTicks());
    EXPECT_EQ(event->delay(), 7);
    EXPECT_EQ(event->maxCycles(), 1);
    EXPECT_EQ(event->remainingTicks(), 7);
    time.nextFrame(10);
    EXPECT_EQ(event->remainingTicks(), -3);
}

TEST(ScheduledEventTest, MaxCyclesEndTheEvent)
{
    int runs = 0;
    ScheduledEventPtr three(new ScheduledEvent([&] { ++runs; }, 5, 3));
    for(int i = 0; i < 5; ++i) {
        three->execute();
        if(!three->nextCycle())
            break;
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(three->cyclesExecuted(), 3);
    EXPECT_FALSE(three->nextCycle());
}
