// Crash reports of child processes that fault: their lines, their file and how the child dies.
#include "core/logger.h"
#include "os/crashhandler.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The faults are made on purpose; the sanitizers must not turn them into reports of their own.
#define QV_RAW_FAULT __attribute__((noinline, no_sanitize("address", "undefined")))

// Crashes forked children in chosen ways and checks what the crash handler leaves behind: the
// report file, the log, the notice on stderr and the signal the child dies by. crashIn redirects
// the child's output, installs the handler and then runs one of the fault functions. Once the
// child has ended, its output is read back from files, lines splits the saved report, and
// checkReport compares it with the expected format and returns the exception line for the test to
// match.
QV_RAW_FAULT void writeThroughNull()
{
    // volatile keeps the compiler from dropping the store or replacing it with something else.
    volatile int* p = nullptr;
    *p = 1;
}

QV_RAW_FAULT int recurseForever(int depth)
{
    // The volatile buffer makes each level use at least 512 bytes of stack, and reading it after
    // the call keeps the recursion from being turned into a loop.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // The stack runs out long before depth could wrap.
    return depth >= 0 ? recurseForever(depth + 1) + frame[0] : 0;
}

QV_RAW_FAULT void divideByZero()
{
    // The divisor is volatile so that the division happens at run time and not in the compiler.
    volatile int zero = 0;
    volatile int result = 7 / zero;
    (void)result;
}

QV_RAW_FAULT void illegalInstruction()
{
    __builtin_trap();
}

void raiseFpe()
{
    // The signal is sent rather than caused by an instruction, so the report has no fault to name:
    // it says unknown exception with the signal number, 8, as its code.
    raise(SIGFPE);
}

using qvtest::readFile;
using qvtest::TempDir;

// How a child ended, as waitpid reports it, and all it wrote to its two output streams.
struct Child {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the fault in a child whose current directory is dir and whose output goes to files there.
Child crashIn(const fs::path& dir, const fs::path& outputDir, const std::function<void()>& fault)
{
    pid_t pid = fork();
    if(pid == 0) {
        // The crashes are expected, so a core size limit of zero keeps them from leaving core
        // files.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // The output files are opened before the directory changes and may lie outside dir,
        // because some tests make dir unwritable or remove it.
        int out = open((outputDir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((outputDir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // _exit skips the exit handlers and stream buffers copied from the parent. Codes 3 and 4
        // mean that the directory change failed or that the fault did not kill the child; both
        // make WIFSIGNALED false.
        if(chdir(dir.c_str()) != 0)
            _exit(3);
        // The log path is passed as a function because a fault may set the log file after the
        // handler is installed, as ReportAlsoGoesToTheLogFile does.
        installCrashHandler("Tavirn", "0.6.3", [] { return g_logger.logFilePath(); });
        fault();
        _exit(4);
    }
    Child child;
    // The wait must come before the reads, or the files could still be incomplete.
    waitpid(pid, &child.status, 0);
    child.out = readFile(outputDir / "out.txt");
    child.err = readFile(outputDir / "err.txt");
    return child;
}

// The line break at the end of the text adds no entry, but a blank last line does: "a\n\n" gives
// "a" and "". checkReport relies on this for its last check.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for(std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Checks one report line by line against its format; returns the exception line.
std::string checkReport(const std::vector<std::string>& report)
{
    static const std::regex date(R"(crash date: [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2})");
    static const std::regex exception(R"(exception: [A-Za-z ]+ \(0x[0-9a-f]{8,}\))");
    static const std::regex address(R"(exception address: 0x([0-9a-f]{8,}))");
    // The frame address is group 5 here but group 3 in the form without a symbol, and the loop
    // below picks the group to match. An offset of zero may be written as a plain 0.
    static const std::regex withSymbol(R"(    (\d+): (/\S+)\((.+)\+(0x[0-9a-f]+|0)\) \[0x([0-9A-F]{16})\])");
    static const std::regex withoutSymbol(R"(    (\d+): (/\S+|Unknown) \[0x([0-9A-F]{16})\])");

    // Eleven fixed lines, at least one frame and the blank last line make 13. A shorter report
    // returns an empty string, which keeps the indexes below in range and fails the caller's
    // comparison.
    EXPECT_GE(report.size(), 13u);
    if(report.size() < 13)
        return {};
    EXPECT_EQ(report[0], "== application crashed");
    EXPECT_EQ(report[1], "app name: Tavirn");
    EXPECT_EQ(report[2], "app version: 0.6.3");
    EXPECT_EQ(report[3], std::string("build compiler: ") + QV_BUILD_COMPILER);
    EXPECT_EQ(report[4], std::string("build date: ") + QV_BUILD_DATE);
    EXPECT_EQ(report[5], std::string("build type: ") + QV_BUILD_TYPE);
    EXPECT_EQ(report[6], std::string("build revision: ") + QV_BUILD_REVISION + " (" + QV_BUILD_COMMIT + ")");
    EXPECT_TRUE(std::regex_match(report[7], date)) << report[7];
    EXPECT_TRUE(std::regex_match(report[8], exception)) << report[8];
    std::smatch m;
    EXPECT_TRUE(std::regex_match(report[9], m, address)) << report[9];
    unsigned long faultAddress = std::stoul(m[1].str(), nullptr, 16);
    EXPECT_EQ(report[10], "  backtrace:");
    EXPECT_EQ(report.back(), "");

    size_t frames = 0;
    // frames grows even when a line fails to match, so the number expected of the next frame stays
    // in step with its line.
    for(size_t i = 11; i + 1 < report.size(); ++i, ++frames) {
        std::smatch f;
        bool symbol = std::regex_match(report[i], f, withSymbol);
        bool plain = symbol || std::regex_match(report[i], f, withoutSymbol);
        EXPECT_TRUE(plain) << report[i];
        if(!plain)
            continue;
        EXPECT_EQ(std::stoul(f[1].str()), frames);
        // The backtrace must begin at the fault itself, not inside the handler. The two addresses
        // differ in padding and letter case, so they are compared as numbers.
        if(frames == 0) {
            EXPECT_EQ(std::stoul(f[symbol ? 5 : 3].str(), nullptr, 16), faultAddress) << report[i];
        }
    }
    EXPECT_GE(frames, 2u);
    return report[8];
}

// signal is what the child must die by, and exception is the whole line that checkReport must
// return. fault is a plain function pointer, which a lambda without captures also converts to.
struct FaultCase {
    const char* what;
    void (*fault)();
    int signal;
    const char* exception;
};

// Cases that share a signal must still be told apart: the null write and the stack overflow both
// end in SIGSEGV, the division and the raised signal both in SIGFPE.
const FaultCase faultCases[] = {
    {"null write", writeThroughNull, SIGSEGV, "exception: Access violation (0xc0000005)"},
    {"stack overflow", [] { recurseForever(0); }, SIGSEGV, "exception: Stack overflow (0xc00000fd)"},
    {"integer division", divideByZero, SIGFPE, "exception: Integer divide by zero (0xc0000094)"},
    {"illegal instruction", illegalInstruction, SIGILL, "exception: Illegal instruction (0xc000001d)"},
    {"raised signal", raiseFpe, SIGFPE, "exception: Unknown exception (0x00000008)"},
};

TEST(CrashHandler, ReportsFaultAndDiesByItsSignal)
{
    for(const FaultCase& c : faultCases) {
        SCOPED_TRACE(c.what);
        // Reports are appended, so each case needs a directory of its own to find just one report.
        TempDir dir;
        Child child = crashIn(dir.path, dir.path, c.fault);
        ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status << "\n" << child.out << child.err;
        EXPECT_EQ(WTERMSIG(child.status), c.signal);

        std::string saved = readFile(dir.path / "crashreport.log");
        EXPECT_EQ(checkReport(lines(saved)), c.exception);
        // The path is made canonical because the temporary directory may be reached through a
        // link, while the child shows the resolved path.
        std::string path = (fs::canonical(dir.path) / "crashreport.log").string();
        // The log shows the same report, then where it was saved.
        EXPECT_EQ(child.out, saved + "Crash report saved to file " + path + "\n");
        EXPECT_EQ(child.err, "Application crashed\nThe application has crashed.\n\n"
                             "A crash report has been written to:\n" +
                                 path + "\n");
    }
}

TEST(CrashHandler, ReportAlsoGoesToTheLogFile)
{
    TempDir dir;
    const fs::path logPath = dir.path / "client.log";
    // The log file is set inside the child, so the logger of the test process keeps its own
    // settings.
    Child child = crashIn(dir.path, dir.path, [&] {
        g_logger.setLogFile(logPath.string());
        g_logger.info("before the crash");
        writeThroughNull();
    });
    ASSERT_TRUE(WIFSIGNALED(child.status));
    std::string saved = readFile(dir.path / "crashreport.log");
    std::string path = (fs::canonical(dir.path) / "crashreport.log").string();
    EXPECT_EQ(readFile(logPath), "before the crash\n" + saved + "Crash report saved to file " + path + "\n");
}

TEST(CrashHandler, AppendsOneReportPerCrash)
{
    TempDir dir;
    crashIn(dir.path, dir.path, writeThroughNull);
    std::string first = readFile(dir.path / "crashreport.log");
    crashIn(dir.path, dir.path, divideByZero);
    std::string both = readFile(dir.path / "crashreport.log");
    // This must hold before the cut below: substr throws when the file is shorter than the first
    // report.
    ASSERT_EQ(both.compare(0, first.size(), first), 0);
    std::vector<std::string> second = lines(both.substr(first.size()));
    EXPECT_EQ(checkReport(second), "exception: Integer divide by zero (0xc0000094)");
}

TEST(CrashHandler, UnsavedReportIsLoggedAndStillNamed)
{
    // The child's output goes here because dir is made read-only or removed, and fs::remove
    // deletes only an empty directory.
    TempDir output;
    struct Case {
        const char* what;
        bool removeDir;
        std::string shownPath;
    };
    // A read-only directory stops only other users than root; a removed one stops everyone.
    std::vector<Case> cases = {{"removed directory", true, "crashreport.log"}};
    if(geteuid() != 0)
        cases.push_back({"read-only directory", false, ""});
    for(Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path path = dir.path;
        // An empty path stands for the full one. After a removal there is no directory left to
        // resolve, so that case expects the bare file name.
        if(c.shownPath.empty())
            c.shownPath = (fs::canonical(path) / "crashreport.log").string();
        // Read and execute rights still let the child enter the directory, but not create a file
        // in it.
        if(!c.removeDir)
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec);
        Child child = crashIn(path, output.path, [&] {
            // The removal has to wait until the child is inside the directory, otherwise its chdir
            // would fail and it would exit with 3.
            if(c.removeDir)
                fs::remove(path);
            writeThroughNull();
        });
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGSEGV);
        EXPECT_FALSE(fs::exists(path / "crashreport.log"));
        EXPECT_NE(child.out.find("\nERROR: Failed to save crash report!\n"), std::string::npos) << child.out;
        EXPECT_NE(child.err.find("A crash report has been written to:\n" + c.shownPath + "\n"), std::string::npos)
            << child.err;
    }
}

TEST(CrashHandler, ReportIsNotWrittenThroughALink)
{
    TempDir output;
    struct Case {
        const char* what;
        bool targetExists;
    };
    // An existing target must keep its text, and a dangling link must not cause its target to be
    // created.
    const Case cases[] = {{"link to a file", true}, {"dangling link", false}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        const fs::path target = elsewhere.path / "target.txt";
        if(c.targetExists)
            qvtest::writeFile(target, "someone else's file\n");
        fs::create_symlink(target, dir.path / "crashreport.log");
        Child child = crashIn(dir.path, output.path, writeThroughNull);
        EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGSEGV);
        EXPECT_EQ(fs::exists(target), c.targetExists);
        EXPECT_EQ(readFile(target), c.targetExists ? "someone else's file\n" : "");
        // The link must still be there, so the report has not replaced it with a file either.
        EXPECT_TRUE(fs::is_symlink(dir.path / "crashreport.log"));
        EXPECT_NE(child.out.find("\nERROR: Failed to save crash report!\n"), std::string::npos) << child.out;
    }
}

} // namespace
