// The X server connection: atoms, display size, window-manager detection and what happens on an X error.
#include "platform/x11display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>

#include "core/logger.h"
#include "stdext/format.h"

namespace {

// Opens the connection to the X server, interns the atoms and answers questions about the screen.
// The names stand in the order of X11Display::AtomName, because open() fills m_atoms by position
// and atom() reads it by enumerator: UTF8_STRING and Utf8String are both at 13, so a new atom goes
// to the same place in both lists. Failed requests are logged and survived, while a lost
// connection ends the process. hasWindowManager and displaySize use the connection unchecked and
// need a successful open() first.
const char* const atomNames[X11Display::AtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_ACTIVE_WINDOW",
    "UTF8_STRING",
    "CLIPBOARD",
    "TARGETS",
    "INCR",
    "QVCLIENT_CLIPBOARD",
};

// A failed request (a window that vanished, a requestor that went away) costs that request only.
int logXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    g_logger.error(stdext::format("X error: %s (request %d.%d, resource 0x%lx)", text,
                                  static_cast<int>(error->request_code), static_cast<int>(error->minor_code),
                                  static_cast<unsigned long>(error->resourceid)));
    // Xlib ignores the value. That the handler returns at all is what keeps the program running,
    // where Xlib's default handler would exit.
    return 0;
}

// Set once the connection broke: closing it then would call this handler again.
bool connectionLost = false;

// Xlib cannot go on after its connection broke.
int fatalXIOError(Display*)
{
    // Set first, so a close() reached from here on leaves the broken connection alone.
    connectionLost = true;
    g_logger.fatal("the connection to the X display was lost");
    // _Exit runs no destructors and no exit handlers, which could still use the display. Returning
    // would not help: Xlib ends the process after this handler.
    std::_Exit(-1);
}

} // namespace

bool X11Display::open()
{
    if(m_display)
        return true;
    // Both handlers hold for the whole process, not for one connection.
    XSetErrorHandler(logXError);
    XSetIOErrorHandler(fatalXIOError);
    m_display = XOpenDisplay(nullptr);
    if(!m_display)
        return false;
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);
    // False creates the atoms the server does not know yet instead of returning None for them.
    XInternAtoms(m_display, const_cast<char**>(atomNames), AtomCount, False, m_atoms);
    return true;
}

void X11Display::close()
{
    if(!m_display)
        return;
    if(!connectionLost)
        XCloseDisplay(m_display);
    // Lets the destructor call close() again after an explicit one, and open() connect anew.
    m_display = nullptr;
}

std::string X11Display::name()
{
    return XDisplayName(nullptr);
}

bool X11Display::hasWindowManager() const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if(XGetWindowProperty(m_display, m_root, m_atoms[NetSupportingWmCheck], 0, 1, False, XA_WINDOW, &type, &format,
                          &count, &remaining, &data) != Success)
        return false;
    // A missing property is no error: the call succeeds with type None and count 0, so the answer
    // lies in these values.
    const bool found = type == XA_WINDOW && format == 32 && count == 1;
    if(data)
        XFree(data);
    return found;
}

Size X11Display::displaySize() const
{
    // The size of the whole screen is the answer whenever one of the steps below finds nothing
    // better.
    Size size(DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen));
    int eventBase = 0, errorBase = 0;
    if(!XRRQueryExtension(m_display, &eventBase, &errorBase))
        return size;
    // The Current variant returns what the server already knows and does not probe the outputs
    // again, which can be slow.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
    if(!resources)
        return size;
    const RROutput primary = XRRGetOutputPrimary(m_display, m_root);
    if(primary != None) {
        if(XRROutputInfo* output = XRRGetOutputInfo(m_display, resources, primary)) {
            // An output that is switched off has no CRTC and so no size of its own.
            if(output->crtc != None) {
                if(XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, output->crtc)) {
                    if(crtc->width > 0 && crtc->height > 0)
                        size = Size(static_cast<int>(crtc->width), static_cast<int>(crtc->height));
                    XRRFreeCrtcInfo(crtc);
                }
            }
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(resources);
    return size;
}
