// Timed and cyclic events: due times, delays, cycles and the executed flag.
#include <gtest/gtest.h>

#include <vector>

#include "core/clock.h"
#include "core/scheduledevent.h"
#include "support/manualtime.h"

// A due time of 5000000007 ms, for instance, has 705032711 as its low 32 bits, so ticks and
// dueTicks part.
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
    // Ten milliseconds pass against a delay of seven, so the remainder goes negative instead of
    // stopping at zero.
    time.nextFrame(10);
    EXPECT_EQ(event->remainingTicks(), -3);
}

TEST(ScheduledEventTest, RepeatingEventsWaitAtLeastOneMillisecond)
{
    struct Case {
        int32_t delay;
        int32_t maxCycles;
        int32_t expectedDelay;
    };
    // A delay below 1 is raised to 1 unless maxCycles is exactly 1; a single run keeps even -5.
    const Case cases[] = {{0, 0, 1}, {-5, 0, 1}, {0, 3, 1}, {10, 0, 10}, {0, 1, 0}, {-5, 1, -5}};
    qvtest::ManualTime time;
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " x " << c.maxCycles);
        ScheduledEventPtr event(new ScheduledEvent([] {}, c.delay, c.maxCycles));
        EXPECT_EQ(event->delay(), c.expectedDelay);
        EXPECT_EQ(event->dueTicks(), g_clock.millis() + c.expectedDelay);
        // A single run has no next cycle to measure.
        if(c.maxCycles == 1)
            continue;
        event->execute();
        ASSERT_TRUE(event->nextCycle());
        // The clock stands still, so the second due time counts from the first: with delay 10 it
        // is 20 after the start.
        EXPECT_EQ(event->dueTicks(), g_clock.millis() + 2 * c.expectedDelay) << "the due time moves on";
    }
}

TEST(ScheduledEventTest, ExecutedOnlyOnceTheFirstRunHasEnded)
{
    struct Case {
        int32_t maxCycles;
        std::vector<bool> seenInside;
    };
    const Case cases[] = {{1, {false}}, {3, {false, true, true}}, {0, {false, true, true, true}}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.maxCycles);
        // Declared before the event is built, because the callback reads this variable when it
        // runs.
        ScheduledEventPtr event;
        std::vector<bool> seen;
        event = ScheduledEventPtr(new ScheduledEvent([&] { seen.push_back(event->isExecuted()); }, 5, c.maxCycles));
        for(std::size_t i = 0; i < c.seenInside.size(); ++i) {
            event->execute();
            EXPECT_TRUE(event->isExecuted());
            if(!event->nextCycle())
                break;
        }
        EXPECT_EQ(seen, c.seenInside);
        // The row with maxCycles 0 still has cycles left after the loop, and its callback refers
        // to locals of this pass.
        event->cancel();
    }
}

TEST(ScheduledEventTest, MaxCyclesEndTheEvent)
{
    int runs = 0;
    ScheduledEventPtr three(new ScheduledEvent([&] { ++runs; }, 5, 3));
    // The bound is above three, so an event that failed to end would show as extra runs.
    for(int i = 0; i < 5; ++i) {
        three->execute();
        if(!three->nextCycle())
            break;
    }
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(three->cyclesExecuted(), 3);
    EXPECT_FALSE(three->nextCycle());
}
