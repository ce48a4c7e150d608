// Finding and ending the process behind a top-level window, by its window class, through the X server.
#include "os/platform.h"

#include <csignal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Windows may vanish while they are looked at; such errors must not end the program.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// Compares the text exactly, case included, with both the class and the instance name; either one
// is enough. A window without a class hint does not match.
bool hasClass(Display* display, Window window, const std::string& windowClass)
{
    XClassHint hint{};
    if(!XGetClassHint(display, window, &hint))
        return false;
    const bool match =
        (hint.res_class && windowClass == hint.res_class) || (hint.res_name && windowClass == hint.res_name);
    // Xlib allocated both names for the caller, so they are freed once the comparison is done.
    if(hint.res_name)
        XFree(hint.res_name);
    if(hint.res_class)
        XFree(hint.res_class);
    return match;
}

// Window managers wrap each client window in a frame, so the client may sit one or
// two levels below the root; the topmost match wins.
Window findWindow(Display* display, Window parent, const std::string& windowClass, int depth)
{
    Window root, parentOut;
    Window* children = nullptr;
    unsigned int count = 0;
    if(!XQueryTree(display, parent, &root, &parentOut, &children, &count))
        return None;
    Window found = None;
    // XQueryTree lists children from bottom to top, so counting down visits the topmost first. A
    // child's own subtree is searched before the sibling below it.
    for(unsigned int i = count; i-- > 0 && found == None;) {
        if(hasClass(display, children[i], windowClass))
            found = children[i];
        else if(depth > 1)
            found = findWindow(display, children[i], windowClass, depth - 1);
    }
    if(children)
        XFree(children);
    return found;
}

// Opens the default display and installs the tolerant error handler for as long as the object
// lives. That handler is process-wide, so the previous one has to be put back. Copies are barred
// because each would close the same display again.
class Connection {
public:
    Connection() : m_display(XOpenDisplay(nullptr)) { m_previous = XSetErrorHandler(ignoreXError); }
    ~Connection()
    {
        // Closing flushes pending requests and may still raise errors, so it comes before the old
        // handler returns.
        if(m_display)
            XCloseDisplay(m_display);
        XSetErrorHandler(m_previous);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return m_display; }

private:
    Display* m_display;
    XErrorHandler m_previous;
};

// Counts levels below the root: its children are searched with 3, the next level with 2, and the
// last with 1, where the descent stops.
constexpr int kSearchDepth = 3;

} // namespace

bool Platform::isProcessRunning(const std::string& windowClass)
{
    Connection connection;
    Display* display = connection.display();
    if(!display)
        return false;
    return findWindow(display, DefaultRootWindow(display), windowClass, kSearchDepth) != None;
}

bool Platform::killProcess(const std::string& windowClass)
{
    Connection connection;
    Display* display = connection.display();
    if(!display)
        return false;
    const Window window = findWindow(display, DefaultRootWindow(display), windowClass, kSearchDepth);
    if(window == None)
        return false;

    // True asks for the atom only if it already exists; if it does not, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if(pidAtom == None)
        return false;
    Atom type;
    int format;
    unsigned long items, remaining;
    unsigned char* data = nullptr;
    if(XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining,
                          &data) != Success)
        return false;
    long pid = 0;
    // Xlib hands out format 32 items as C longs, even where a long has 64 bits, hence the cast to
    // long.
    if(data && type == XA_CARDINAL && format == 32 && items == 1)
        pid = *reinterpret_cast<long*>(data);
    if(data)
        XFree(data);
    // kill takes zero and negative numbers as process groups, so only a positive pid may reach it.
    if(pid <= 0)
        return false;
    // True means the signal was sent; the process may take a moment to disappear.
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}
