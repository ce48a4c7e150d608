// One-shot events: a single run, cancellation and the executed flag.
#include <gtest/gtest.h>

#include <vector>

#include "core/event.h"
#include "stdext/exception.h"

// Runs events by hand, with no dispatcher, and checks the flags around execute() and cancel(). The
// executed flag is still false inside the callback and turns true once it has returned or thrown.
// After that, or after a cancel, execute() does nothing.
TEST(EventTest, ExecutedOnlyOnceTheCallbackHasRun)
{
    // Declared before the event is built, because the callback captures it by reference and reads
    // its flag during the run.
    EventPtr event;
    std::vector<bool> seenInside;
    event = EventPtr(new Event([&] { seenInside.push_back(event->isExecuted()); }));
    EXPECT_FALSE(event->isExecuted());
    event->execute();
    EXPECT_EQ(seenInside, std::vector<bool>{false});
    EXPECT_TRUE(event->isExecuted());

    // A second run, even from a script, does nothing.
    event->execute();
    EXPECT_EQ(seenInside.size(), 1u);
}

TEST(EventTest, ThrowingCallbackStillCountsAsRunAndNeverRunsAgain)
{
    int runs = 0;
    EventPtr event(new Event([&] {
        ++runs;
        throw stdext::exception("boom");
    }));
    EXPECT_THROW(event->execute(), stdext::exception);
    EXPECT_TRUE(event->isExecuted());
    event->execute();
    EXPECT_EQ(runs, 1);
}

TEST(EventTest, CanceledEventNeverRuns)
{
    int runs = 0;
    EventPtr event(new Event([&] { ++runs; }));
    event->cancel();
    event->execute();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(event->isCanceled());
    EXPECT_FALSE(event->isExecuted());
}
