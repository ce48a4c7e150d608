// OS services: spawning with intact arguments, opening addresses, real files, machine facts and window lookup.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/platform.h"
#include "support/tempdir.h"

// Runs the OS services against the real system and checks the results by independent means. Small
// shell scripts stand in for the programs to be started and record their arguments in a file, for
// which the tests wait. File times are set with touch, machine facts are compared with what the
// system itself reports, and the window lookup gets a real X window tied to a child process. Two
// tests change environment variables of the whole process and must put them back.
extern char** environ;

namespace {

using qvtest::readFile;

// The helpers write their output under a temporary name and rename it, so it appears whole.
bool waitForFile(const std::filesystem::path& path)
{
    // Waits up to 500 * 10 ms, about 5 seconds, since a started helper runs on its own and may be
    // slow.
    for(int i = 0; i < 500; ++i) {
        if(std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void writeScript(const std::filesystem::path& path, const std::string& body)
{
    // The unnamed stream closes at the end of this statement, so the script is complete before it
    // is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class PlatformTest : public testing::Test {
protected:
    qvtest::TempDir m_tmp{"qv-platform"};
    // Refers into m_tmp and so has to be declared after it.
    const std::filesystem::path& dir = m_tmp.path;
};

} // namespace

TEST_F(PlatformTest, SpawnedProgramGetsEveryArgumentIntact)
{
    // The space in the name checks that the program path, like the arguments, is not split.
    const auto helper = dir / "record args";
    const auto out = dir / "args.txt";
    // The first argument names the output file and is shifted away; each other one is printed in
    // brackets, so that an empty argument and inner spaces show up.
    writeScript(helper, "out=$1; shift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\" && mv "
                        "\"$out.tmp\" \"$out\"\n");
    // After the output path come eight arguments that a shell would split, expand, run or drop.
    // They must come back as eight lines, with [$HOME] unexpanded and [] for the empty one.
    const std::vector<std::string> args = {out.string(),    "a", "b c", "\"quoted\"", "it's", "$HOME",
                                           "; touch pwned", "",  "-x"};
    ASSERT_TRUE(g_platform.spawnProcess(helper.string(), args));
    ASSERT_TRUE(waitForFile(out));
    EXPECT_EQ(readFile(out), "[a]\n[b c]\n[\"quoted\"]\n[it's]\n[$HOME]\n[; touch pwned]\n[]\n[-x]\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // A program that does not exist must be reported by the call itself, not just by a child that
    // fails later.
    EXPECT_FALSE(g_platform.spawnProcess((dir / "missing").string(), {}));
}

TEST_F(PlatformTest, UrlsOpenThroughXdgOpenAsOneArgument)
{
    const auto bin = dir / "bin";
    std::filesystem::create_directories(bin);
    const auto out = dir / "opened.txt";
    // This xdg-open records its argument count and first argument, so "1|" proves that an address
    // with spaces arrived whole. Two calls for one address could add a second line, because the
    // temporary file is appended to.
    writeScript(bin / "xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> \"" + out.string() + ".tmp\" && mv \"" +
                                      out.string() + ".tmp\" \"" + out.string() + "\"\n");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    struct Case {
        const char* url;
        const char* opened;
    };
    const Case cases[] = {
        {"example.com/a b", "1|http://example.com/a b"},
        {"http://example.com/?q=1&r=$(id)", "1|http://example.com/?q=1&r=$(id)"},
        {"see http://example.com", "1|see http://example.com"},
        {"https://example.com/x", "1|https://example.com/x"},
        {"-n", "1|http://-n"},
        {"--help http://example.com", nullptr},
    };
    for(const Case& c : cases) {
        // Without this, waitForFile would find the file of the case before.
        std::filesystem::remove(out);
        g_platform.openUrl(c.url);
        if(c.opened) {
            ASSERT_TRUE(waitForFile(out)) << c.url;
            EXPECT_EQ(readFile(out), std::string(c.opened) + "\n");
        } else {
            // There is nothing to wait for when no program should start, so the test gives a wrong
            // start 200 ms to show itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(std::filesystem::exists(out)) << c.url;
        }
    }
    setenv("PATH", path.c_str(), 1);
}

TEST_F(PlatformTest, RealFileServices)
{
    const auto file = dir / "file.txt";
    std::ofstream(file) << "content";
    ASSERT_EQ(std::system(("touch -d '2020-01-02 03:04:05.5 UTC' '" + file.string() + "'").c_str()), 0);
    // 100-nanosecond intervals since 1601.
    EXPECT_EQ(g_platform.getFileModificationTime(file.string()),
              (1577934245ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
    // One second before 1970 the Unix time is -1, so the offset must be added before the value is
    // treated as unsigned: 11644473600 - 1 seconds.
    ASSERT_EQ(std::system(("touch -d '1969-12-31 23:59:59 UTC' '" + file.string() + "'").c_str()), 0);
    EXPECT_EQ(g_platform.getFileModificationTime(file.string()), (11644473600ULL - 1) * 10000000ULL);
    // 0 is the result for a file that cannot be read.
    EXPECT_EQ(g_platform.getFileModificationTime((dir / "missing").string()), 0u);

    EXPECT_TRUE(g_platform.fileExists(file.string()));
    EXPECT_FALSE(g_platform.fileExists(dir.string()));
    EXPECT_FALSE(g_platform.fileExists((dir / "missing").string()));

    const auto copy = dir / "copy.txt";
    // The old text is longer than "content", so a copy that did not cut the file would leave a
    // tail behind.
    std::ofstream(copy) << "old and longer";
    EXPECT_TRUE(g_platform.copyFile(file.string(), copy.string()));
    EXPECT_EQ(readFile(copy), "content");
    EXPECT_FALSE(g_platform.copyFile((dir / "missing").string(), copy.string()));

    EXPECT_TRUE(g_platform.removeFile(copy.string()));
    EXPECT_FALSE(g_platform.removeFile(copy.string()));
    // removeFile must refuse a directory, just as fileExists does not count one as a file.
    EXPECT_FALSE(g_platform.removeFile(dir.string()));
    EXPECT_TRUE(std::filesystem::exists(dir));
}

TEST_F(PlatformTest, DirectoriesAndMachineFacts)
{
    const std::string current = g_platform.getCurrentDir();
    EXPECT_EQ(current, std::filesystem::current_path().string() + "/");
    const std::string temp = g_platform.getTempPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(temp));

    std::string expectedCpu;
    std::ifstream cpuinfo("/proc/cpuinfo");
    for(std::string line; std::getline(cpuinfo, line);) {
        if(line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. On a machine whose list has no such line
            // expectedCpu stays empty, and getCPUName has to return an empty string too.
            expectedCpu = line.substr(line.find(':') + 2);
            break;
        }
    }
    EXPECT_EQ(g_platform.getCPUName(), expectedCpu);
    EXPECT_GT(g_platform.getTotalSystemMemory(), 64.0 * 1024 * 1024);
    EXPECT_EQ(g_platform.getOSName(), "");
    EXPECT_EQ(g_platform.getProcessId(), getpid());
    EXPECT_EQ(g_platform.traceback("f"), "\nat:\n\t[C++]: f");

    std::vector<std::string> args = {"unchanged"};
    // The list passed in is replaced by the arguments of the running process, so the first entry
    // becomes the name of the test program.
    g_platform.processArgs(args);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("os_platform_test"), std::string::npos);
}

TEST_F(PlatformTest, WindowClassFindsAndEndsItsProcess)
{
    Display* display = XOpenDisplay(nullptr);
    if(!display)
        GTEST_SKIP() << "no X display";

    pid_t child;
    // argv takes pointers to writable characters, so the words are arrays and not literals.
    char sleepName[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleepName, seconds, nullptr};
    // The child to be killed. If the test stops early, it ends by itself after 30 seconds.
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);

    // The window is never mapped, so the lookup has to find windows that are not shown.
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    char name[] = "qvtest";
    char windowClass[] = "QvKillTest";
    // The hint holds an instance name and a class name, and the lookups below must match either
    // one.
    XClassHint hint{name, windowClass};
    XSetClassHint(display, window, &hint);
    // Xlib reads 32-bit property data as an array of long, so the pid is widened first. It is the
    // child's pid: with the test's own, killProcess would end the test.
    const long pid = child;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // The server must have handled the properties before the lookups ask for them.
    XSync(display, False);

    EXPECT_TRUE(g_platform.isProcessRunning("QvKillTest"));
    EXPECT_TRUE(g_platform.isProcessRunning("qvtest"));
    EXPECT_FALSE(g_platform.isProcessRunning("QvNoSuchClass"));
    EXPECT_FALSE(g_platform.killProcess("QvNoSuchClass"));

    const std::string displayName = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    // With no display to connect to, both calls must fail and leave the child alive for the kill
    // that follows.
    unsetenv("DISPLAY");
    EXPECT_FALSE(g_platform.isProcessRunning("QvKillTest"));
    EXPECT_FALSE(g_platform.killProcess("QvKillTest"));
    setenv("DISPLAY", displayName.c_str(), 1);

    EXPECT_TRUE(g_platform.killProcess("QvKillTest"));
    int status = 0;
    // Blocks until the child has died and collects it, so that its end by SIGKILL can be read from
    // the status.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
