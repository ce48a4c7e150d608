// A private X server per test process, helper X programs run beside it, and an XTest driver for real input.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// A window's pixels from its top-left corner, row by row, as 0xRRGGBB; empty when the server gives none.
inline std::vector<unsigned long> readWindow(Display* display, Window window, int width, int height)
{
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if(!image)
        return {};
    std::vector<unsigned long> pixels(size_t(width) * size_t(height));
    for(int y = 0; y < height; ++y)
        for(int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = XGetPixel(image, x, y);
    XDestroyImage(image);
    return pixels;
}

// Asks a child to end and waits for it; one that is still there after five seconds is killed, so a
// stuck server or client never holds a test past its end.
inline void endChild(pid_t pid, int* status = nullptr)
{
    kill(pid, SIGTERM);
    for(int i = 0; i < 500; ++i) {
        if(waitpid(pid, status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
}

// A program run beside the test: its standard input is given, its standard output collected.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& input = "")
    {
        int in[2], out[2];
        if(pipe(in) != 0 || pipe(out) != 0)
            return;
        m_pid = fork();
        if(m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            for(int fd : {in[0], in[1], out[0], out[1], null})
                close(fd);
            std::vector<char*> args;
            for(const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if(!input.empty() && write(in[1], input.data(), input.size()) < 0)
            ADD_FAILURE() << "cannot feed " << argv[0];
        close(in[1]);
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess()
    {
        stop();
        if(m_out >= 0)
            close(m_out);
    }

    pid_t pid() const { return m_pid; }
    // Reads what is there without waiting; true once the program has ended and its output is drained.
    bool finished()
    {
        drain();
        if(m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_pid = -1;
        if(m_pid < 0)
            drain();
        return m_pid < 0;
    }
    const std::string& output() const { return m_output; }
    int status() const { return m_status; }
    void stop()
    {
        if(m_pid <= 0)
            return;
        endChild(m_pid, &m_status);
        m_pid = -1;
    }

private:
    void drain()
    {
        char buffer[4096];
        ssize_t n;
        while(m_out >= 0 && (n = read(m_out, buffer, sizeof(buffer))) > 0)
            m_output.append(buffer, static_cast<size_t>(n));
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = 0;
    std::string m_output;
};

// The program's whole standard output.
inline std::string runToEnd(const std::vector<std::string>& argv)
{
    ChildProcess child(argv);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while(!child.finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return child.output();
}

// Xvfb on a display number it picks itself, so parallel test processes never share a server.
class XServerEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_pid = fork();
        if(m_pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd fd{fds[0], POLLIN, 0};
        char c;
        while(poll(&fd, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    void TearDown() override
    {
        if(m_pid <= 0)
            return;
        endChild(m_pid);
    }

private:
    pid_t m_pid = -1;
};

// A second client on the test's server that fakes the user's keyboard and mouse.
class XDriver {
public:
    XDriver() : m_display(XOpenDisplay(nullptr)) {}
    ~XDriver()
    {
        if(m_display)
            XCloseDisplay(m_display);
    }
    XDriver(const XDriver&) = delete;
    XDriver& operator=(const XDriver&) = delete;

    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }

    void key(KeySym sym, bool press)
    {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        EXPECT_NE(code, 0) << "no key carries " << XKeysymToString(sym);
        XTestFakeKeyEvent(m_display, code, press, CurrentTime);
        XSync(m_display, False);
    }
    void button(unsigned int button, bool press)
    {
        XTestFakeButtonEvent(m_display, button, press, CurrentTime);
        XSync(m_display, False);
    }
    // Screen coordinates.
    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
        XSync(m_display, False);
    }
    void focus(Window window)
    {
        XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
    }

    // A property of the window as raw 32-bit items, or as text for 8-bit formats.
    std::vector<unsigned long> longs(Window window, const char* name)
    {
        std::vector<unsigned long> values;
        unsigned char* data = nullptr;
        Atom type;
        int format;
        unsigned long count, remaining;
        if(XGetWindowProperty(m_display, window, XInternAtom(m_display, name, False), 0, 1 << 20, False,
                              AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
           data && format == 32) {
            // Xlib hands 32-bit items out as longs, sign-extended.
            const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
            for(unsigned long i = 0; i < count; ++i)
                values.push_back(items[i] & 0xffffffffu);
        }
        if(data)
            XFree(data);
        return values;
    }
    std::vector<std::string> atomNames(Window window, const char* name)
    {
        std::vector<std::string> names;
        for(unsigned long atom : longs(window, name)) {
            char* text = XGetAtomName(m_display, atom);
            names.push_back(text ? text : "");
            if(text)
                XFree(text);
        }
        return names;
    }

private:
    Display* m_display;
};

// An EWMH window manager on the test's server for as long as the object lives.
class WindowManager {
public:
    WindowManager() : m_process({"openbox", "--sm-disable"})
    {
        XDriver driver;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while(driver.longs(driver.root(), "_NET_SUPPORTING_WM_CHECK").empty() &&
              std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_running = !driver.longs(driver.root(), "_NET_SUPPORTING_WM_CHECK").empty();
    }
    bool running() const { return m_running; }

private:
    ChildProcess m_process;
    bool m_running = false;
};

// Runs step (one frame: a poll) until done holds or the time is up; true when it held.
inline bool stepUntil(const std::function<void()>& step, const std::function<bool()>& done, int millis = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while(std::chrono::steady_clock::now() < deadline) {
        step();
        if(done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace qvtest
