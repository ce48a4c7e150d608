// Job order, stop with queued jobs, failing jobs and several workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/asyncdispatcher.h"
#include "stdext/exception.h"

using namespace std::chrono_literals;

// These tests drive the dispatcher through the futures that schedule returns, without looking at
// its queue. They check that jobs wait until a worker exists, that stop finishes the running job
// and drops the rest, and that an exception reaches the caller through the future. The last one
// also covers several workers on one queue and a stop called from a worker.
TEST(AsyncDispatcherTest, JobsQueuedBeforeAWorkerStartsRunInOrder)
{
    AsyncDispatcher dispatcher;
    std::vector<int> order;
    std::vector<std::shared_future<int>> futures;
    for(int i = 0; i < 50; ++i)
        futures.push_back(dispatcher.schedule([&order, i] {
            order.push_back(i);
            return i * 2;
        }));
    EXPECT_EQ(futures.front().wait_for(20ms), std::future_status::timeout);

    dispatcher.spawnThread();
    for(int i = 0; i < 50; ++i)
        EXPECT_EQ(futures[i].get(), i * 2);
    // All futures were read by now, so no job is left to drop. Once the worker has ended, order
    // can be read without a lock.
    dispatcher.stop();
    ASSERT_EQ(order.size(), 50u);
    for(int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

// Holds one job in the middle of its run, queues two more behind it and then stops the dispatcher.
TEST(AsyncDispatcherTest, StopWaitsForTheRunningJobAndDropsTheQueuedOnes)
{
    AsyncDispatcher dispatcher;
    dispatcher.spawnThread();
    std::promise<void> started;
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    auto running = dispatcher.schedule([&] {
        started.set_value();
        while(!release)
            std::this_thread::sleep_for(1ms);
        ++ran;
        return std::string("done");
    });
    // Without this wait the first job might still be queued at the stop and be dropped with the
    // others.
    started.get_future().wait();
    auto queued = dispatcher.schedule([&] { ++ran; });
    auto queuedToo = dispatcher.schedule([&] {
        ++ran;
        return 1;
    });

    // stop blocks this thread until the running job ends, so another thread has to release it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        release = true;
    });
    dispatcher.stop();
    releaser.join();

    EXPECT_EQ(running.get(), "done");
    EXPECT_EQ(ran, 1);
    auto expectDropped = [](const auto& future) {
        // Zero waiting time: the future must be ready as soon as stop returns, or a caller could
        // wait forever for a dropped job.
        ASSERT_EQ(future.wait_for(0ms), std::future_status::ready);
        try {
            future.get();
            ADD_FAILURE() << "a dropped job must not report a value";
        } catch(const std::future_error& e) {
            // The standard library reports this when a promise is destroyed without a result.
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
        }
    };
    expectDropped(queued);
    expectDropped(queuedToo);

    // A second stop finds nothing to do.
    dispatcher.stop();
}

// Uses an exception of the project and one of the standard library; both must arrive with their
// own type.
TEST(AsyncDispatcherTest, ThrowingJobSetsTheExceptionOnItsFuture)
{
    AsyncDispatcher dispatcher;
    dispatcher.spawnThread();
    auto failing = dispatcher.schedule([]() -> int { throw stdext::exception("cannot open"); });
    auto foreign = dispatcher.schedule([]() -> int { throw std::runtime_error("bad"); });
    auto after = dispatcher.schedule([] { return 7; });
    try {
        failing.get();
        ADD_FAILURE() << "expected the job's exception";
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "cannot open");
    }
    EXPECT_THROW(foreign.get(), std::runtime_error);
    // The worker survives and goes on.
    EXPECT_EQ(after.get(), 7);
}

TEST(AsyncDispatcherTest, SeveralWorkersShareTheQueue)
{
    AsyncDispatcher dispatcher;
    for(int i = 0; i < 4; ++i)
        dispatcher.spawnThread();
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<std::shared_future<int>> futures;
    for(int i = 0; i < 400; ++i)
        futures.push_back(dispatcher.schedule([&, i] {
            // Keeps a worker busy for a moment, so that one alone is unlikely to empty the queue.
            std::this_thread::sleep_for(100us);
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            return i;
        }));
    long sum = 0;
    for(auto& future : futures)
        sum += future.get();
    // The sum of 0 to 399, 79800, shows that no job was lost or run twice.
    EXPECT_EQ(sum, 399 * 400 / 2);
    // Nothing guarantees that all four workers get a job, so more than one is enough.
    EXPECT_GT(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    dispatcher.stop();

    // Stopping from inside a job is an error of the thread library.
    dispatcher.spawnThread();
    auto self = dispatcher.schedule([&] { dispatcher.stop(); });
    // The worker would have to join itself, which the thread library refuses; the job's future
    // carries that exception here.
    EXPECT_THROW(self.get(), std::system_error);
}
