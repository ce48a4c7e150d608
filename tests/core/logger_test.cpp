// Levels, outputs, history, the deferred script callback, located messages and the fatal exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/asyncdispatcher.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "lua/luaheldfunction.h"
#include "lua/luatestfixture.h"
#include "stdext/time.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

using qvtest::capturedStdout;
using qvtest::LoggedLine;
using qvtest::logHistory;
using qvtest::readFile;

class LoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Deliveries left over from an earlier test would upset the exact pendingEvents() counts
        // below. The loop is needed because an event that runs may queue another.
        while(g_dispatcher.pendingEvents() > 0)
            g_dispatcher.poll();
        // The history is the process's; each test starts from an empty one, so repeated runs agree.
        g_logger.clearHistory();
    }
    void TearDown() override
    {
        // The callbacks installed by the tests capture locals by reference, so they must be gone
        // before anything else is logged or polled. The poll then uses up deliveries still queued,
        // which find no callback.
        g_logger.setOnLog(nullptr);
        g_logger.setScriptTraceback(nullptr);
        g_dispatcher.poll();
    }
    qvtest::TempDir m_tmp{"qv-logger"};
    // This reference binds to a member of m_tmp, so m_tmp has to stay declared above it: members
    // are initialized in declaration order.
    const std::filesystem::path& dir = m_tmp.path;
};

} // namespace

TEST_F(LoggerTest, LevelsGetTheirPrefixesAndDebugGoesNowhere)
{
    struct Case {
        Fw::LogLevel level;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {Fw::LogDebug, "quiet", nullptr},
        {Fw::LogInfo, "plain", "plain"},
        {Fw::LogWarning, "careful", "WARNING: careful"},
        {Fw::LogError, "broken", "ERROR: broken"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // History grows from case to case, so the debug case can only be judged against the size
        // just before its own log call.
        const std::size_t before = logHistory().size();
        std::vector<LoggedLine> called;
        g_logger.setOnLog([&](Fw::LogLevel level, const std::string& message, int64_t when) {
            called.push_back({level, message, when});
        });
        const int64_t now = stdext::time();
        // Only the log call is captured. The callback is delivered by the poll that follows, and
        // it must be cleared after that because it refers to this iteration's vector.
        const std::string out = capturedStdout([&] { g_logger.log(c.level, c.text); });
        g_dispatcher.poll();
        g_logger.setOnLog(nullptr);
        const std::vector<LoggedLine> after = logHistory();
        if(!c.line) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(after.size(), before);
            EXPECT_TRUE(called.empty());
            continue;
        }
        // The newline belongs to the output alone; history and callback get the same prefixed text
        // without it.
        EXPECT_EQ(out, std::string(c.line) + "\n");
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back().message, c.line);
        EXPECT_EQ(after.back().level, c.level);
        // The clock was read before the call, so a small difference is allowed for a tick in
        // between.
        EXPECT_NEAR(after.back().when, now, 2);
        ASSERT_EQ(called.size(), 1u);
        EXPECT_EQ(called[0].message, c.line);
        EXPECT_EQ(called[0].level, c.level);
    }
}

TEST_F(LoggerTest, FormattedFormsFormatFirst)
{
    // A std::string is passed directly for %s, which plain printf could not take.
    EXPECT_EQ(capturedStdout([] { g_logger.warning("%d-%s", 5, std::string("ab")); }), "WARNING: 5-ab\n");
}

TEST_F(LoggerTest, HistoryKeepsTheLast1000Messages)
{
    capturedStdout([] {
        for(int i = 0; i < 1001; ++i)
            g_logger.info("line " + std::to_string(i));
    });
    const std::vector<LoggedLine> entries = logHistory();
    ASSERT_EQ(entries.size(), 1000u);
    EXPECT_EQ(entries.front().message, "line 1");
    EXPECT_EQ(entries.back().message, "line 1000");
}

TEST_F(LoggerTest, CallbackRunsFromTheDispatcherNeverInsideTheLogCall)
{
    // No callback: nothing is queued.
    g_logger.info("unheard");
    EXPECT_EQ(g_dispatcher.pendingEvents(), 0u);

    std::vector<std::string> heard;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& message, int64_t) {
        heard.push_back(message);
        // Logging from the callback neither blocks nor recurses; the line is logged but not
        // handed back to the callback, which could otherwise feed itself.
        if(message == "first")
            g_logger.info("from callback");
    });
    g_logger.info("first");
    EXPECT_TRUE(heard.empty());
    // The log call queued one delivery instead of calling back, which is why nothing has been
    // heard yet.
    EXPECT_EQ(g_dispatcher.pendingEvents(), 1u);
    g_dispatcher.poll();
    // The first poll delivers "first". The second would deliver "from callback" if that line had
    // been queued as well.
    g_dispatcher.poll();
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));

    // Cleared between the log call and the poll: not called.
    g_logger.info("second");
    g_logger.setOnLog(nullptr);
    g_dispatcher.poll();
    // The delivery of "second" was queued while a callback was still set, so the callback has to
    // be looked up when the event runs, not when the line is logged.
    EXPECT_EQ(heard.size(), 1u);

    std::vector<std::string> history;
    for(const LoggedLine& line : logHistory())
        history.push_back(line.message);
    // Lines withheld from the callback still enter the history, in the order they were logged.
    EXPECT_EQ(history, (std::vector<std::string>{"unheard", "first", "from callback", "second"}));
}

TEST_F(LoggerTest, FailingCallbackDoesNotFeedItself)
{
    // As a held script function does: its failure is logged from inside the call.
    int calls = 0;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string&, int64_t) {
        ++calls;
        // Each call logs an error, so without the guard every delivery would queue the next one.
        g_logger.error("lua function callback failed: boom");
    });
    const std::string out = capturedStdout([] {
        g_logger.info("one line");
        // Twenty polls give a self-feeding callback ample room to show itself, and the fixed count
        // lets the test end even then.
        for(int i = 0; i < 20; ++i)
            g_dispatcher.poll();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out, "one line\nERROR: lua function callback failed: boom\n") << "the failure is logged once";
    EXPECT_EQ(g_dispatcher.pendingEvents(), 0u);

    // Only this thread's lines are held back: a worker logging meanwhile is heard.
    std::vector<std::string> heard;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& message, int64_t) {
        heard.push_back(message);
        // Joining inside the callback would hang if the logger held its lock during the call. The
        // worker's line is queued from there and reaches the callback in a later poll.
        if(message == "main")
            std::thread([] { g_logger.info("worker"); }).join();
    });
    capturedStdout([] {
        g_logger.info("main");
        for(int i = 0; i < 5; ++i)
            g_dispatcher.poll();
    });
    EXPECT_EQ(heard, (std::vector<std::string>{"main", "worker"}));
}

TEST_F(LoggerTest, FireOldMessagesCallsOutsideTheLockOnACopy)
{
    capturedStdout([] {
        g_logger.info("a");
        g_logger.info("b");
    });
    // The job needs a thread of its own, because the main thread sits waiting for it inside the
    // callback.
    AsyncDispatcher worker;
    worker.spawnThread();
    std::vector<std::string> heard;
    bool workerDone = true;
    // Depth is above 1 only when the callback is entered again before it has returned, which is
    // what nestedCalls records.
    int depth = 0;
    int nestedCalls = 0;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& message, int64_t) {
        ++depth;
        heard.push_back(message);
        if(depth > 1) {
            ++nestedCalls;
        } else {
            // A callback that waits for a worker which logs: under the lock the worker never gets in.
            auto job = worker.schedule([] {
                g_logger.info("from worker");
                return true;
            });
            // The time limit turns a worker stuck on the logger's lock into a failed expectation
            // instead of a hung test.
            workerDone &= job.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            // Firing again from inside would call the callback for every message at every level.
            g_logger.fireOldMessages();
        }
        --depth;
    });
    capturedStdout([] { g_logger.fireOldMessages(); });
    worker.stop();
    EXPECT_TRUE(workerDone);
    // The worker adds a line to the history during each of the two calls. They are not visited,
    // because the loop runs over a copy taken before the first call.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(nestedCalls, 0);
    // The worker's lines were queued for this callback too. Clearing it first keeps the polls
    // below from running it again, where it would wait on a stopped worker.
    g_logger.setOnLog(nullptr);
    for(int i = 0; i < 3; ++i)
        g_dispatcher.poll();
    EXPECT_EQ(logHistory().size(), 4u) << "both lines of the worker are in the history";
}

TEST_F(LoggerTest, HistoryIsBoundedByBytesAsWellAsByCount)
{
    const std::string big(300 * 1024, 'x');
    capturedStdout([&] {
        for(int i = 0; i < 10; ++i)
            g_logger.info(std::to_string(i) + big);
    });
    std::vector<LoggedLine> entries = logHistory();
    // Three of 300 KiB fit in 1 MiB, a fourth does not.
    ASSERT_EQ(entries.size(), 3u);
    // The leading digit identifies the message: of 0 to 9, the newest three remain. Three take
    // about 921600 bytes, and a fourth would bring that to about 1228800, over the limit of
    // 1048576.
    EXPECT_EQ(entries.front().message[0], '7');
    EXPECT_EQ(entries.back().message[0], '9');

    // The newest stays whatever its size, and small messages fill up again to the count.
    const std::string huge(2 << 20, 'y');
    // The huge line is 2 MiB, over the limit by itself, and is kept only while it is the newest.
    // "small 0" pushes it out, and the thousand small lines then just fill the count.
    capturedStdout([&] {
        g_logger.info(huge);
        for(int i = 0; i < 1000; ++i)
            g_logger.info("small " + std::to_string(i));
    });
    entries = logHistory();
    ASSERT_EQ(entries.size(), 1000u);
    EXPECT_EQ(entries.front().message, "small 0");
    // Here the byte limit works the other way: one oversized line evicts all thousand small ones
    // and stands alone.
    capturedStdout([&] { g_logger.info(huge); });
    entries = logHistory();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.back().message.size(), huge.size());
}

TEST_F(LoggerTest, LogFileAppendsAndANewFileReplacesTheOld)
{
    const auto first = dir / "first.log";
    // The name holds a non-ASCII character in UTF-8. The literal is split because a hex escape
    // takes every hex digit that follows, so the "c" of "cond" would become part of it.
    const auto second = dir / "s\xc3\xa9"
                              "cond.log";
    {
        // The temporary stream closes at the end of the statement, so its text is on disk before
        // the logger opens the same file.
        std::ofstream(first) << "kept\n";
    }
    g_logger.setLogFile(first.string());
    g_logger.info("one");
    g_logger.error("two");
    // The file is read while the logger still writes to it, so each line must be flushed as it is
    // logged. The line "kept" shows that opening appends rather than truncates.
    EXPECT_EQ(readFile(first), "kept\none\nERROR: two\n");

    g_logger.setLogFile(second.string());
    g_logger.info("three");
    EXPECT_EQ(readFile(first), "kept\none\nERROR: two\n");
    EXPECT_EQ(readFile(second), "three\n");

    // The parent directory does not exist, so the file cannot be opened.
    const std::string bad = (dir / "missing" / "x.log").string();
    const std::string out = capturedStdout([&] {
        g_logger.setLogFile(bad);
        g_logger.info("four");
    });
    // The failed switch is itself logged, but no longer to the second file. Logging carries on to
    // standard output and the history without a file.
    EXPECT_EQ(out, "ERROR: Unable to save log to '" + bad + "'\nfour\n");
    EXPECT_EQ(readFile(second), "three\n");
    EXPECT_EQ(logHistory().back().message, "four");
}

TEST_F(LoggerTest, LocatedMessagesNameTheNativeFunction)
{
    struct Case {
        const char* location;
        const char* line;
    };
    // Return type, static, parameters and a trailing const are cut away, leaving the qualified
    // name. A location without that shape, such as a mangled name, is used whole, and an empty one
    // adds no "at:" block.
    const Case cases[] = {
        {"void ProtocolGame::parseCreatureMove(const InputMessagePtr&)",
         "ERROR: oops\nat:\n\t[C++]: ProtocolGame::parseCreatureMove"},
        {"static std::string Foo::bar() const", "ERROR: oops\nat:\n\t[C++]: Foo::bar"},
        {"_ZN3Foo3barEv", "ERROR: oops\nat:\n\t[C++]: _ZN3Foo3barEv"},
        {"", "ERROR: oops"},
    };
    for(const Case& c : cases) {
        g_logger.logWithLocation(Fw::LogError, "oops", c.location);
        EXPECT_EQ(logHistory().back().message, c.line) << c.location;
    }

    // The script traceback comes between the text and the native location, on the main thread only.
    g_logger.setScriptTraceback([] { return std::string("\nstack traceback:\n\tinit.lua:3"); });
    QV_TRACE_WARNING("scripted");
    const std::string line = logHistory().back().message;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The rest of the line depends on how the compiler spells the function.
    EXPECT_EQ(line.rfind("WARNING: scripted\nstack traceback:\n\tinit.lua:3\nat:\n\t[C++]: ", 0), 0u) << line;
    // The macro takes its location from the enclosing function, whose class name googletest builds
    // from the test's name.
    EXPECT_NE(line.find("LocatedMessagesNameTheNativeFunction"), std::string::npos) << line;

    // The traceback function is still installed, yet the worker's message carries only the native
    // location: the script state belongs to the main thread.
    std::thread([] { g_logger.logWithLocation(Fw::LogError, "worker", "void Job::run()"); }).join();
    g_dispatcher.poll();
    EXPECT_EQ(logHistory().back().message, "ERROR: worker\nat:\n\t[C++]: Job::run");
}

TEST_F(LoggerTest, WorkerLogsWhileTheMainThreadPolls)
{
    constexpr int kLines = 10000;
    int heard = 0;
    int outOfOrder = 0;
    g_logger.setOnLog([&](Fw::LogLevel, const std::string& message, int64_t) {
        // The number of lines heard so far is also the number the next line must carry, so a lost,
        // repeated or swapped line shows up here.
        if(message != "job " + std::to_string(heard))
            ++outOfOrder;
        // The callback runs from poll() on the main thread, so these counters need no atomics
        // although the lines come from the worker.
        ++heard;
    });
    AsyncDispatcher worker;
    worker.spawnThread();
    std::shared_future<int> done;
    const std::string out = capturedStdout([&] {
        done = worker.schedule([] {
            for(int i = 0; i < kLines; ++i)
                g_logger.info("job " + std::to_string(i));
            return kLines;
        });
        const int64_t start = stdext::millis();
        // The limit of 60 seconds ends the loop if a line gets lost, and the counts below then
        // fail.
        while(heard < kLines && stdext::millis() - start < 60000) {
            g_dispatcher.poll();
            // A debug line enters the logger from this thread while the worker is logging, but
            // writes nothing, so the newline count below stays exact.
            g_logger.log(Fw::LogDebug, "main");
        }
    });
    EXPECT_EQ(done.get(), kLines);
    worker.stop();
    EXPECT_EQ(heard, kLines);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), kLines);
}

namespace {

class LoggerScriptTest : public LuaTest {
protected:
    void TearDown() override
    {
        // The callback refers to a script function, so it is dropped and pending deliveries are
        // used up before the base fixture tears down.
        g_logger.setOnLog(nullptr);
        g_dispatcher.poll();
        LuaTest::TearDown();
    }

    // The script function that the chunk returns, held as the logger holds a script callback.
    Logger::OnLogCallback holdReturned(const std::string& chunk)
    {
        // Loading pushes the chunk and the call replaces it with one result. The cast reads that
        // from the top without removing it, so the pop is needed to balance the stack.
        g_lua.loadBuffer(chunk, "=callback");
        g_lua.protectedCall(0, 1);
        Logger::OnLogCallback callback;
        EXPECT_TRUE(castLuaValue(-1, callback));
        g_lua.pop();
        return callback;
    }
};

} // namespace

TEST_F(LoggerScriptTest, ExpiredOrFailingScriptCallbackLogsOneFailurePerMessage)
{
    struct Case {
        const char* chunk;
        const char* failure;
    };
    // Nothing in the script refers to the first function once it is returned, so the collection
    // below frees it: the held callback does not keep it alive. The global "kept" saves the
    // second, which then fails by its own error.
    const Case cases[] = {
        {"return function() end", "attempt to call an expired lua function"},
        {"kept = function() error('boom') end return kept", "boom"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        g_logger.clearHistory();
        g_logger.setOnLog(holdReturned(c.chunk));
        g_lua.collectGarbage();
        capturedStdout([] {
            g_logger.info("one line");
            for(int i = 0; i < 20; ++i)
                g_dispatcher.poll();
        });
        EXPECT_EQ(g_dispatcher.pendingEvents(), 0u);
        const std::vector<LoggedLine> lines = logHistory();
        // Twenty polls leave the original line and a single failure. The failure was logged inside
        // the callback and so was not delivered to it again.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].message, "one line");
        EXPECT_EQ(lines[1].message.rfind("ERROR: lua function callback failed: ", 0), 0u) << lines[1].message;
        EXPECT_NE(lines[1].message.find(c.failure), std::string::npos) << lines[1].message;
    }
}

TEST(LoggerDeathTest, FatalEndsTheProcessWithMinusOne)
{
    // This style starts the test binary afresh for the child process instead of continuing from a
    // fork, which matters once other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An exit status keeps only the low eight bits, so -1 arrives as 255. The text is matched
    // against standard error.
    EXPECT_EXIT(g_logger.fatal("cannot go on"), testing::ExitedWithCode(255), "FATAL ERROR\ncannot go on");
}

TEST(LoggerDeathTest, FatalFromTheWorkerEndsTheProcessWithoutDeadlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_asyncDispatcher.spawnThread();
            g_asyncDispatcher.schedule([] {
                g_logger.fatal("worker gave up");
                // The return gives the job a result type; fatal() ends the process before it is
                // reached.
                return 0;
            });
            // The main thread keeps logging and polling while the worker ends the process.
            for(;;) {
                g_logger.info("main");
                g_dispatcher.poll();
            }
        },
        testing::ExitedWithCode(255), "worker gave up");
}
