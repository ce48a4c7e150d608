// Ordering, cycles, overflow, shutdown and cross-thread hand-over of the event dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/scheduledevent.h"
#include "stdext/exception.h"
#include "support/logcapture.h"
#include "support/manualtime.h"

namespace {

// Number of history lines that equal the given text.
int countLogged(const std::string& message)
{
    int count = 0;
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        count += line.message == message;
    return count;
}

class DispatcherTest : public testing::Test {
protected:
    // Counts of logged lines start from an empty history, so repeated runs see the same.
    void SetUp() override { g_logger.clearHistory(); }
    void advance(int64_t ms) { time.nextFrame(ms); }

    qvtest::ManualTime time;
    EventDispatcher dispatcher;
    std::vector<std::string> order;
};

} // namespace

TEST_F(DispatcherTest, PushFrontRunsInTheSamePassAndPushBackInTheNext)
{
    int pass = 0;
    auto note = [&](const std::string& name) { order.push_back(name + std::to_string(pass)); };
    dispatcher.addEvent([&] {
        note("A");
        dispatcher.addEvent([&] { note("B"); }, true);
        dispatcher.addEvent([&] {
            note("C");
            dispatcher.addEvent([&] { note("D"); });
        });
    });
    dispatcher.addEvent([&] {
        note("X");
        ++pass;
    });
    dispatcher.poll();
    EXPECT_EQ(order, (std::vector<std::string>{"A0", "B0", "X0", "C1", "D1"}));
    EXPECT_EQ(dispatcher.pendingEvents(), 0u);
}

TEST_F(DispatcherTest, EventsAddedAtTheFrontCountTowardThePassLimit)
{
    // Bounded, so that a dispatcher without the limit fails here instead of hanging.
    constexpr int kBound = 10000;
    int runs = 0;
    bool closed = false;
    std::function<void()> again = [&] {
        // A close request queued while the chain runs, as the signal handler would.
        if(++runs == 60)
            dispatcher.addEvent([&] { closed = true; });
        if(runs < kBound)
            dispatcher.addEvent(again, true);
    };
    dispatcher.addEvent(again);
    bool waitedBehind = false;
    dispatcher.addEvent([&] { waitedBehind = true; });

    dispatcher.poll();
    EXPECT_EQ(runs, 51) << "one pass for each link of the chain, as for a chain added at the back";
    EXPECT_FALSE(waitedBehind);
    // The cut chain goes behind what waited, so the next poll reaches a close request.
    dispatcher.poll();
    EXPECT_TRUE(waitedBehind);
    EXPECT_EQ(runs, 102);
    EXPECT_FALSE(closed);
    dispatcher.poll();
    EXPECT_TRUE(closed);

    // Many events that each add one at the front are one pass, not a chain.
    int children = 0;
    for(int i = 0; i < 200; ++i)
        dispatcher.addEvent([&] { dispatcher.addEvent([&] { ++children; }, true); });
    runs = kBound;
    dispatcher.poll();
    EXPECT_EQ(children, 200);
    EXPECT_EQ(dispatcher.pendingEvents(), 0u);
}

TEST_F(DispatcherTest, ScheduledEventsRunWhenDueInDueOrder)
{
    auto late = dispatcher.scheduleEvent([&] { order.push_back("late"); }, 40);
    dispatcher.scheduleEvent([&] { order.push_back("zero"); }, 0);
    dispatcher.scheduleEvent([&] { order.push_back("negative"); }, -5);
    EXPECT_GT(late->remainingTicks(), 0);

    dispatcher.poll();
    EXPECT_EQ(order, (std::vector<std::string>{"negative", "zero"}));
    EXPECT_EQ(dispatcher.scheduledEvents(), 1u);

    advance(50);
    EXPECT_LT(late->remainingTicks(), 0);
    dispatcher.poll();
    EXPECT_EQ(order.back(), "late");
    EXPECT_EQ(late->cyclesExecuted(), 1);
    EXPECT_TRUE(late->isExecuted());
    EXPECT_EQ(dispatcher.scheduledEvents(), 0u);
}

// Many equal due times, cancelled events among them, and events added between polls: they come out
// as the standard push-heap and pop-heap operations order them.
TEST_F(DispatcherTest, EqualDueTimesComeOutInTheStandardHeapOrder)
{
    struct Entry {
        int32_t ticks;
        int id;
    };
    const auto later = [](const Entry& a, const Entry& b) { return a.ticks > b.ticks; };
    std::vector<Entry> model;
    std::vector<int> expected, ran;
    std::vector<ScheduledEventPtr> events;
    int next = 0;
    const auto schedule = [&](int count) {
        for(int i = 0; i < count; ++i, ++next) {
            const int delay = (next * 7) % 5;
            const int id = next;
            events.push_back(dispatcher.scheduleEvent([&ran, id] { ran.push_back(id); }, delay));
            model.push_back(Entry{int32_t(g_clock.millis() + delay), id});
            std::push_heap(model.begin(), model.end(), later);
            if(id % 3 == 0)
                events.back()->cancel();
        }
    };
    const auto runModel = [&] {
        while(!model.empty() && model.front().ticks <= g_clock.millis()) {
            std::pop_heap(model.begin(), model.end(), later);
            if(model.back().id % 3 != 0)
                expected.push_back(model.back().id);
            model.pop_back();
        }
    };
    for(int round = 0; round < 4; ++round) {
        schedule(97 + round * 31);
        advance(2);
        dispatcher.poll();
        runModel();
        ASSERT_EQ(ran, expected) << "round " << round;
    }
    advance(10);
    dispatcher.poll();
    runModel();
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(dispatcher.scheduledEvents(), 0u);
}

TEST_F(DispatcherTest, CycleShorterThanOneMillisecondRepeatsEveryMillisecondAndStarvesNoTimer)
{
    for(const int32_t delay : {0, -5}) {
        SCOPED_TRACE(delay);
        // A fresh dispatcher for each delay.
        EventDispatcher fresh;
        int runs = 0;
        int timerRuns = 0;
        auto cycle = fresh.cycleEvent([&] { ++runs; }, delay);
        auto timer = fresh.scheduleEvent([&] { ++timerRuns; }, 3);
        EXPECT_EQ(cycle->delay(), 1);
        fresh.poll();
        EXPECT_EQ(runs, 0) << "due one millisecond on";

        for(int i = 0; i < 10; ++i) {
            advance(1);
            fresh.poll();
        }
        EXPECT_EQ(runs, 10);
        EXPECT_EQ(timerRuns, 1) << "a cycle that never moves on would keep the timer from the front";

        // Fallen behind: one run, however many heap entries there were on entry.
        fresh.scheduleEvent([] {}, 100000);
        fresh.scheduleEvent([] {}, 100000);
        advance(5);
        fresh.poll();
        EXPECT_EQ(runs, 11);

        cycle->cancel();
        advance(1);
        fresh.poll();
        EXPECT_EQ(runs, 11);
        EXPECT_EQ(fresh.scheduledEvents(), 2u);
    }
}

TEST_F(DispatcherTest, CycleEventKeepsItsCadence)
{
    int runs = 0;
    auto cycle = dispatcher.cycleEvent([&] { ++runs; }, 10);
    const int64_t firstDue = cycle->dueTicks();
    advance(35);
    // Fallen behind (due at +10, +20 and +30 by +35): one run, and the missed ones are dropped;
    // the next due time is the first one on its own grid after now.
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cycle->dueTicks(), firstDue + 30);
    for(int i = 0; i < 3; ++i)
        dispatcher.poll();
    EXPECT_EQ(runs, 1);
    advance(5);
    dispatcher.poll();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(cycle->dueTicks(), firstDue + 40);
    cycle->cancel();
}

// A cycle whose callback takes longer than its delay falls further behind at every run; it still
// runs once per poll, and a timer due meanwhile runs in the first poll that sees its time.
TEST_F(DispatcherTest, SlowCycleRunsOncePerPollAndLaterTimersRunOnTime)
{
    int cycleRuns = 0;
    auto cycle = dispatcher.cycleEvent(
        [&] {
            ++cycleRuns;
            time.advanceMillis(4);
        },
        1);
    const int64_t start = g_clock.millis();
    int64_t timerRanAt = -1;
    dispatcher.scheduleEvent([&] { timerRanAt = g_clock.millis() - start; }, 2000);
    int polls = 0;
    while(timerRanAt < 0 && polls < 10000) {
        // Each iteration takes a millisecond of its own.
        advance(1);
        dispatcher.poll();
        ++polls;
    }
    EXPECT_GE(timerRanAt, 2000);
    EXPECT_LT(timerRanAt, 2005) << "the snapshot moves 5 ms per poll";
    EXPECT_EQ(cycleRuns, polls) << "once in every poll";
    cycle->cancel();
}

TEST_F(DispatcherTest, CanceledEventsNeverRun)
{
    int runs = 0;
    auto listed = dispatcher.addEvent([&] { ++runs; });
    auto scheduled = dispatcher.scheduleEvent([&] { ++runs; }, 0);
    listed->cancel();
    scheduled->cancel();
    dispatcher.poll();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(listed->isCanceled());
    EXPECT_FALSE(listed->isExecuted());
    EXPECT_EQ(dispatcher.pendingEvents(), 0u);
    EXPECT_EQ(dispatcher.scheduledEvents(), 0u);

    // Running an event again does nothing.
    auto once = dispatcher.addEvent([&] { ++runs; });
    dispatcher.poll();
    once->execute();
    EXPECT_EQ(runs, 1);
}

TEST_F(DispatcherTest, CallbackMayCancelItsOwnEventWhileRunning)
{
    // The captured text must stay alive while the callback that cancels it runs.
    ScheduledEventPtr cycle;
    std::string seen;
    cycle = dispatcher.cycleEvent(
        [&, text = std::string(100, 'x')] {
            cycle->cancel();
            seen = text;
        },
        0);
    advance(1);
    dispatcher.poll();
    EXPECT_EQ(seen, std::string(100, 'x'));
    EXPECT_EQ(dispatcher.scheduledEvents(), 0u);
    cycle = nullptr;
}

TEST_F(DispatcherTest, CallbackReleasedAfterItsRun)
{
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    auto event = dispatcher.scheduleEvent([token] {}, 0);
    token.reset();
    EXPECT_FALSE(watch.expired());
    dispatcher.poll();
    EXPECT_TRUE(watch.expired());
}

TEST_F(DispatcherTest, ThrowingCallbackIsLoggedAndThePollGoesOn)
{
    int runs = 0;
    dispatcher.addEvent([] { throw stdext::exception("list boom"); });
    dispatcher.addEvent([&] { ++runs; });
    auto once = dispatcher.scheduleEvent([] { throw stdext::exception("timer boom"); }, 0);
    auto cycle = dispatcher.cycleEvent(
        [&] {
            ++runs;
            throw stdext::exception("cycle boom");
        },
        0);
    advance(1);
    dispatcher.poll();
    advance(1);
    dispatcher.poll();
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(once->cyclesExecuted(), 1);
    EXPECT_EQ(countLogged("ERROR: Event callback failed: list boom"), 1);
    EXPECT_EQ(countLogged("ERROR: Event callback failed: timer boom"), 1);
    EXPECT_EQ(countLogged("ERROR: Event callback failed: cycle boom"), 2);
    cycle->cancel();
}

TEST_F(DispatcherTest, OverflowIsCutAfter51PassesAndWarnedAtMostEvery100ms)
{
    const std::string warning =
        "ERROR: ATTENTION the event list is not getting empty, this could be caused by some bad code";
    int runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        dispatcher.addEvent(again);
    };
    dispatcher.addEvent(again);
    dispatcher.poll();
    EXPECT_EQ(runs, 51);
    EXPECT_EQ(dispatcher.pendingEvents(), 1u);
    EXPECT_EQ(countLogged(warning), 0) << "the first overflow only starts the timer";

    // Every 2 ms for 450 ms: warned when more than 100 ms have passed, at 102, 204, 306 and 408.
    for(int elapsed = 2; elapsed <= 450; elapsed += 2) {
        advance(2);
        dispatcher.poll();
        if(elapsed == 100) {
            EXPECT_EQ(countLogged(warning), 0) << "100 ms is not more than 100 ms";
        } else if(elapsed == 102) {
            EXPECT_EQ(countLogged(warning), 1);
        }
    }
    EXPECT_EQ(countLogged(warning), 4);
    // Shutdown is bounded even with an endless producer.
    dispatcher.shutdown();
    EXPECT_EQ(dispatcher.pendingEvents(), 0u);
}

TEST_F(DispatcherTest, ShutdownRunsTheQueueThenRefusesEvents)
{
    int runs = 0;
    dispatcher.addEvent([&] {
        ++runs;
        dispatcher.addEvent([&] { ++runs; });
    });
    auto timed = dispatcher.scheduleEvent([&] { ++runs; }, 100000);
    dispatcher.shutdown();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(timed->isCanceled());
    EXPECT_EQ(dispatcher.scheduledEvents(), 0u);
    EXPECT_TRUE(dispatcher.isDisabled());

    auto refused = dispatcher.addEvent([&] { ++runs; });
    auto refusedTimed = dispatcher.scheduleEvent([&] { ++runs; }, 0);
    auto refusedCycle = dispatcher.cycleEvent([&] { ++runs; }, 0);
    dispatcher.postEvent([&] { ++runs; });
    std::thread([&] { dispatcher.postEvent([&] { ++runs; }); }).join();
    ASSERT_TRUE(refused);
    ASSERT_TRUE(refusedTimed);
    ASSERT_TRUE(refusedCycle);
    dispatcher.poll();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(refused->isExecuted());
}

TEST_F(DispatcherTest, EventsRefusedAfterShutdownHoldNoCallback)
{
    dispatcher.shutdown();
    // What a callback captures goes with it: held, it would outlive the shutdown.
    const auto held = std::make_shared<int>(0);
    const auto event = dispatcher.addEvent([held] {});
    const auto timed = dispatcher.scheduleEvent([held] {}, 10);
    const auto cycle = dispatcher.cycleEvent([held] {}, 10);
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(event->isCanceled());
    EXPECT_TRUE(timed->isCanceled());
    EXPECT_TRUE(cycle->isCanceled());
}

TEST_F(DispatcherTest, EventsPostedFromAnotherThreadRunOnTheMainThreadInOrder)
{
    constexpr int kCount = 5000;
    std::vector<int> seen;
    bool offThread = false;
    const auto mainThread = std::this_thread::get_id();
    std::thread producer([&] {
        for(int i = 0; i < kCount; ++i)
            dispatcher.postEvent([&, i] {
                seen.push_back(i);
                offThread |= std::this_thread::get_id() != mainThread;
            });
    });
    while(seen.size() < static_cast<std::size_t>(kCount)) {
        dispatcher.poll();
        std::this_thread::yield();
    }
    producer.join();
    dispatcher.poll();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCount));
    for(int i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[i], i);
    EXPECT_FALSE(offThread);
}
