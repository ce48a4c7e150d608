// The built qvclient run end to end in temporary work directories.
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qvtest::TempDir;

// Each test writes a script or modules into a temporary directory, runs the real client there as a
// child process and judges it by its exit status and captured output. runClient collects both
// output streams until they close and can call back on each line, which lets a test send signals
// at a known point of the run. The scripts that need this start with printFlushed, since a line
// left in the child's buffer would arrive too late to react to. ClientRun carries the results, and
// describe puts them into the failure messages.
struct ClientRun {
    int status = -1;
    std::string out;
    std::string err;

    // A child ended by a signal gives -1, as does the initial status, so neither can pass for an
    // expected exit code.
    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    // Compares whole lines: "onClose" is not counted in a line "onClose 1".
    int count(const std::string& line) const
    {
        int n = 0;
        std::istringstream in(out);
        for(std::string l; std::getline(in, l);)
            n += l == line;
        return n;
    }
};

// Runs qvclient in dir; onLine sees each line of standard output as it comes, with the child's pid.
ClientRun runClient(const fs::path& dir, const std::vector<std::string>& args = {},
                    const std::function<void(const std::string&, pid_t)>& onLine = {}, bool leakCheck = true)
{
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    pid_t pid = fork();
    if(pid == 0) {
        // The crash test kills the client on purpose, and no core file should be left by it.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        // Codes 120 and 121 tell a failed chdir from a failed exec. _exit leaves without running
        // the exit handlers and flushing the buffers that fork copied from the test process.
        if(chdir(dir.c_str()) != 0)
            _exit(120);
        // These runs hear nothing: the silent device keeps the audio back end out of their timing.
        setenv("ALSOFT_DRIVERS", "null", 1);
        if(!leakCheck) {
            const char* options = getenv("ASAN_OPTIONS");
            // Appended to the present value, so options already set for the test run stay in
            // force.
            setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(QV_CLIENT)};
        for(const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execv(QV_CLIENT, argv.data());
        _exit(121);
    }
    // The parent must give up its own write ends: while one is open, the pipe never reports its
    // end and the loop below would run into the deadline.
    close(outPipe[1]);
    close(errPipe[1]);

    ClientRun run;
    std::string pending;
    auto deadline = std::chrono::steady_clock::now() + 120s;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while(open > 0) {
        if(std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "qvclient did not end in time";
            kill(pid, SIGKILL);
            break;
        }
        // The wait is at most 100 ms, so a silent client still gets its deadline checked. A
        // timeout and an interrupted call both just start the next round.
        if(::poll(fds, 2, 100) <= 0)
            continue;
        for(int i = 0; i < 2; ++i) {
            // A finished stream has descriptor -1, which poll passes over. A hangup can come
            // without readable data and must still lead to a read, because the read returning 0 is
            // what counts the stream as closed.
            if(fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof(buf));
            if(n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            // Standard error is only collected; lines for onLine come from standard output alone.
            if(i == 1) {
                run.err.append(buf, n);
                continue;
            }
            run.out.append(buf, n);
            pending.append(buf, n);
            // A read can end in the middle of a line, so the rest waits in pending: "onR" followed
            // by "un\n" makes one call with "onRun". Text after the last newline is never passed
            // to onLine, but it is in run.out.
            for(size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
                if(onLine)
                    onLine(pending.substr(0, eol), pid);
        }
    }
    // Only the deadline leaves streams open here; those that ended were closed in the loop.
    for(pollfd& f : fds)
        if(f.fd >= 0)
            close(f.fd);
    // Comes after the streams were read to their end, so a client with much output cannot hang on
    // a full pipe while this waits for it.
    waitpid(pid, &run.status, 0);
    return run;
}

std::string describe(const ClientRun& run)
{
    return "status " + std::to_string(run.status) + "\nstdout:\n" + run.out + "\nstderr:\n" + run.err;
}

// The client has written to standard output before init.lua runs, so a buffering mode set then may not hold.
const char* const printFlushed = "local rawPrint = print\nprint = function(...) rawPrint(...) io.stdout:flush() end\n";

// Runs the client with no, one and two arguments. The script prints the options between brackets,
// so that an empty string and leading spaces show in the comparison.
TEST(Client, StartupOptionsAreLoggedOnlyWithArguments)
{
    struct Case {
        std::vector<std::string> args;
        std::string options;
    };
    // Every argument is expected with a space before it, the first one too, and an argument with a
    // space inside is not quoted.
    const Case cases[] = {{{}, ""}, {{"a"}, " a"}, {{"-x", "b c"}, " -x b c"}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        dir.write("init.lua", std::string(printFlushed) +
                                  "print('options=[' .. g_app.getStartupOptions() .. ']')\n"
                                  "print(g_app.getName(), g_app.getCompactName(), g_app.getVersion(), g_app.getOs())\n"
                                  "g_app.exit()\n");
        ClientRun run = runClient(dir.path, c.args);
        ASSERT_EQ(run.exitCode(), 0) << describe(run);
        EXPECT_EQ(run.count("options=[" + c.options + "]"), 1) << describe(run);
        // Lua's print puts tabs between its values.
        EXPECT_EQ(run.count("Tavirn\tqvclient\t0.6.3\tlinux"), 1) << describe(run);
        bool logged = run.out.find("Startup options:") != std::string::npos;
        EXPECT_EQ(logged, !c.options.empty()) << describe(run);
        if(logged) {
            // The options bring their own leading space, so for the argument "a" the line has two
            // spaces after the colon.
            EXPECT_EQ(run.count("Startup options: " + c.options), 1) << describe(run);
        }
    }
}

// Checks that a missing init.lua and a failing one both end the process with code 255, after the
// expected messages in order.
TEST(Client, StartFailuresAreFatal)
{
    struct Case {
        const char* what;
        const char* init; // nullptr: no init.lua at all
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no work directory",
         nullptr,
         {"FATAL ERROR: Unable to find work directory, the application cannot be initialized."}},
        {"init.lua fails",
         "error('bad start')",
         {"ERROR: Failed to load script 'init.lua': ", "bad start", "FATAL ERROR: Unable to run script init.lua!"}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if(c.init)
            dir.write("init.lua", c.init);
        // A fatal error ends the process without closing the Lua state, whose heap the leak
        // checker does not search for the pointers it holds.
        ClientRun run = runClient(dir.path, {}, {}, false);
        EXPECT_EQ(run.exitCode(), 255) << describe(run);
        // The window and its GL context are up by then; what the exit tears down must not touch them.
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << describe(run);
        size_t at = 0;
        for(const std::string& text : c.lines) {
            // Each search starts where the last text was found, which keeps the order while
            // allowing several texts on one line. After a miss the position stays, so the
            // remaining texts are still checked.
            size_t found = run.out.find(text, at);
            EXPECT_NE(found, std::string::npos) << "missing '" << text << "'\n" << describe(run);
            at = found == std::string::npos ? at : found;
        }
    }
}

// Prints every application callback, so the order of the run shows in the output.
const char* const callbacks = R"(
g_app.onRun = function() print('onRun') end
g_app.onExit = function() print('onExit') end
g_app.onTerminate = function() print('onTerminate') end
)";

// Sends three termination signals in a row as soon as the loop runs; they must lead to a single
// onClose and an orderly exit.
TEST(Client, TerminationSignalClosesOnce)
{
    TempDir dir;
    dir.write("init.lua", std::string(printFlushed) + callbacks +
                              "g_app.setBackgroundPaneMaxFps(100)\n"
                              "g_app.onClose = function() print('onClose') end\n");
    // Called from the read loop of runClient while the client is still running, which is why the
    // script has to flush each line.
    ClientRun run = runClient(dir.path, {}, [](const std::string& line, pid_t pid) {
        if(line == "onRun") {
            kill(pid, SIGINT);
            kill(pid, SIGINT);
            kill(pid, SIGTERM);
        }
    });
    ASSERT_EQ(run.exitCode(), 0) << describe(run);
    // The callbacks are searched as one piece of text, so no other output may come between them.
    EXPECT_NE(run.out.find("onRun\nonClose\nonExit\nonTerminate\n"), std::string::npos) << describe(run);
    EXPECT_EQ(run.count("onClose"), 1) << describe(run);
}

// Two close handlers are set as a list. The second returns true, which must keep the client
// running until the next onFps ends it through g_app.exit.
TEST(Client, CloseHandlerReturningTrueKeepsRunning)
{
    TempDir dir;
    dir.write("init.lua", std::string(printFlushed) + callbacks + R"(
g_app.setBackgroundPaneMaxFps(100)
g_app.onClose = {
  function() print('onClose 1') end,
  function() print('onClose 2') kept = true return true end
}
g_app.onFps = function()
  if kept then print('still running') g_app.exit() end
end
)");
    ClientRun run = runClient(dir.path, {}, [](const std::string& line, pid_t pid) {
        if(line == "onRun")
            kill(pid, SIGTERM);
        // This signal arrives after the close was refused. The expected text goes from "onClose 2"
        // straight to "still running", so it must not call the handlers again before that.
        if(line == "onClose 2")
            kill(pid, SIGINT);
    });
    ASSERT_EQ(run.exitCode(), 0) << describe(run);
    EXPECT_NE(run.out.find("onRun\nonClose 1\nonClose 2\nstill running\nonExit\nonTerminate\n"), std::string::npos)
        << describe(run);
}

// The script reports each rate with the clock's milliseconds and exits at the fourth report, so
// both the rate and the distance between reports can be checked.
TEST(Client, FpsIsReportedOncePerSecondAtTheBackgroundRate)
{
    TempDir dir;
    dir.write("init.lua", std::string(printFlushed) + R"(
g_app.setBackgroundPaneMaxFps(50)
local reports = 0
g_app.onFps = function(fps)
  reports = reports + 1
  print('fps ' .. fps .. ' at ' .. g_clock.millis())
  if reports == 4 then g_app.exit() end
end
)");
    ClientRun run = runClient(dir.path);
    ASSERT_EQ(run.exitCode(), 0) << describe(run);
    std::regex fpsLine(R"(fps (\d+) at (\d+))");
    // Pairs of the reported rate and the time of the report in milliseconds.
    std::vector<std::pair<int, long>> reported;
    for(auto it = std::sregex_iterator(run.out.begin(), run.out.end(), fpsLine); it != std::sregex_iterator(); ++it)
        reported.emplace_back(std::stoi((*it)[1].str()), std::stol((*it)[2].str()));
    ASSERT_EQ(reported.size(), 4u) << describe(run);
    // The first second began before the loop did; the later ones are whole seconds of the loop.
    for(size_t i = 1; i < reported.size(); ++i) {
        // One frame above the limit of 50 is allowed, as a frame may fall on either side of a
        // second's edge. The lower bound of 20 is wide, to hold on a slow machine.
        EXPECT_LE(reported[i].first, 51) << describe(run);
        EXPECT_GE(reported[i].first, 20) << "the loop sleeps towards the limit, not far past it\n" << describe(run);
        // A report may come late but never early: at least 1000 ms must lie between two of them.
        EXPECT_GE(reported[i].second - reported[i - 1].second, 1000) << describe(run);
    }
}

// Runs a copy of the module fixtures and compares the output with a list of expected lines, in
// order but with other output allowed in between.
TEST(Client, ModulesLoadByPriorityWithDependencies)
{
    TempDir dir;
    fs::copy(fs::path(QV_FIXTURES) / "app" / "modules", dir.path, fs::copy_options::recursive);
    ClientRun run = runClient(dir.path);
    ASSERT_EQ(run.exitCode(), 0) << describe(run);
    std::ifstream expectedFile(fs::path(QV_FIXTURES) / "app" / "modules.expected");
    std::vector<std::string> expected;
    for(std::string line; std::getline(expectedFile, line);)
        if(!line.empty())
            expected.push_back(line);
    // An unreadable or empty list would otherwise let the test pass without checking a line.
    ASSERT_FALSE(expected.empty());
    size_t at = 0;
    for(const std::string& line : expected) {
        size_t found = run.out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing, in this order: '" << line << "'\n" << describe(run);
        // Goes on after the match, so a line listed twice must also be printed twice.
        at = found == std::string::npos ? at : found + line.size();
    }
}

// The script writes through a null pointer with LuaJIT's ffi. The client must save its report and
// still die of the segmentation fault, so that its parent sees a crash and not an exit code.
TEST(Client, CrashWritesReportWithNamedFramesAndDiesBySignal)
{
    TempDir dir;
    dir.write("init.lua", "local ffi = require('ffi')\nffi.cast('int*', 0)[0] = 1\n");
    ClientRun run = runClient(dir.path);
    // The signal number below has a meaning only if a signal ended the process.
    ASSERT_TRUE(WIFSIGNALED(run.status)) << describe(run);
    EXPECT_EQ(WTERMSIG(run.status), SIGSEGV);

    const std::string report = dir.read("crashreport.log");
    EXPECT_NE(report.find("== application crashed\napp name: Tavirn\napp version: 0.6.3\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\nexception: Access violation (0xc0000005)\n"), std::string::npos) << report;
    // The executable exports its symbols, so its frames carry demangled C++ names.
    std::regex namedFrame(
        R"(\n    \d+: /\S+/qvclient\(LuaInterface::runScript\(.*\)\+0x[0-9a-f]+\) \[0x[0-9A-F]{16}\]\n)");
    EXPECT_TRUE(std::regex_search(report, namedFrame)) << report;
    // The temporary directory may be reached through a symbolic link; the message is compared with
    // the resolved path.
    EXPECT_NE(run.out.find("Crash report saved to file " + fs::canonical(dir.path).string() + "/crashreport.log"),
              std::string::npos)
        << describe(run);
}

} // namespace
