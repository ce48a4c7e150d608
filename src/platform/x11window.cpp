// The X11 window: creation with its GLX context, geometry and window-manager state, and the event pump.
#include "platform/x11window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include "core/logger.h"
#include "image/image.h"
#include "stdext/format.h"
#include "stdext/unicode.h"

namespace {

// The properties the window reads back as a list of 32-bit items; empty when absent.
std::vector<unsigned long> readLongs(Display* display, Window window, Atom property, Atom type)
{
    // The request reads up to 64 items from the start of the property. If the property is absent
    // or has another type than the one asked for, no items come back and the list stays empty.
    std::vector<unsigned long> values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if(XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType, &format, &count, &remaining,
                          &data) != Success)
        return values;
    // Xlib hands out format 32 items as C longs, which take eight bytes on a 64-bit system, so the
    // data must be read as unsigned long and not as uint32_t.
    if(data && format == 32) {
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    // The buffer belongs to the caller whether or not its format was the expected one, so it is
    // freed outside the format check.
    if(data)
        XFree(data);
    return values;
}

// Typed text reaches the engine as Latin-1, one event per character; the rest of Unicode is dropped.
template<class Emit>
void forEachLatin1(const char* utf8, int length, Emit emit)
{
    for(int i = 0; i < length;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if(c < 0x80) {
            emit(c);
            ++i;
        } else if((c == 0xc2 || c == 0xc3) && i + 1 < length) {
            // Lead bytes C2 and C3 cover exactly U+0080 to U+00FF. For example C3 A9 gives (03 <<
            // 6) | 29 = E9, which is é in Latin-1.
            emit(static_cast<unsigned char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f)));
            i += 2;
        } else {
            // Skips a whole character: the lead byte, then its continuation bytes, so E2 82 AC is
            // passed over as one unit. A C2 or C3 cut off at the end of the text also lands here,
            // which keeps the read of the next byte within length.
            ++i;
            while(i < length && (static_cast<unsigned char>(utf8[i]) & 0xc0) == 0x80)
                ++i;
        }
    }
}

// These two values serve both as the starting size and as the first minimum, so until
// setMinimumSize is called resize ignores anything smaller.
constexpr int initialWidth = 600;
constexpr int initialHeight = 480;

} // namespace

X11Window::X11Window()
{
    m_size = Size(initialWidth, initialHeight);
    m_minimumSize = Size(initialWidth, initialHeight);
    m_serverSize = m_size;
    X11KeyMap::fill(m_keyMap);
}

// The order matters: the display comes first, then the GLX config, because the window must be
// created with that config's visual and depth. The input context, GL context, clipboard and
// cursors need the display or the window and follow after.
void X11Window::init(const std::string& windowClass)
{
    if(!m_display.open())
        g_logger.fatal(stdext::format("Unable to open the X display '%s'", X11Display::name()));
    Display* display = m_display.get();

    // The window system's own key repeats come as presses without releases.
    Bool supported = False;
    // Set only when the request was made and the server supports it; otherwise processKeyRelease
    // has to recognise repeats itself.
    m_detectableAutoRepeat = XkbSetDetectableAutoRepeat(display, True, &supported) && supported;
    m_x11KeyMap.readModifierMapping(display);

    const Size displaySize = m_display.displaySize();
    // Centres the window: on a 1920 by 1080 display, 600 by 480 starts at (660, 300).
    m_position = Point(static_cast<int>((displaySize.width() - m_size.width()) * 0.5),
                       static_cast<int>((displaySize.height() - m_size.height()) * 0.5));
    updateUnmaximizedCoords();

    if(!m_glContext.chooseConfig(m_display))
        g_logger.fatal("Could not find a suitable pixel format");

    Visual* visual = static_cast<Visual*>(m_glContext.visual());
    // The chosen visual may differ from the root window's. A window with another visual needs a
    // colormap made for it and an explicit border pixel, or the server rejects the creation with
    // BadMatch.
    m_colormap = XCreateColormap(display, m_display.root(), visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = m_colormap;
    attributes.background_pixel = WhitePixel(display, m_display.screen());
    attributes.border_pixel = 0;
    // These masks feed processEvent: StructureNotifyMask brings the configure, map, unmap and
    // reparent events, and PropertyChangeMask the state changes that refreshState reads. Client
    // messages, selection requests and mapping changes arrive without being selected.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            FocusChangeMask | StructureNotifyMask | PropertyChangeMask | ExposureMask;
    m_window =
        XCreateWindow(display, m_display.root(), m_position.x, m_position.y, static_cast<unsigned>(m_size.width()),
                      static_cast<unsigned>(m_size.height()), 0, m_glContext.depth(), InputOutput, visual,
                      CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if(!m_window)
        g_logger.fatal("Unable to create window");

    XClassHint classHint;
    classHint.res_name = const_cast<char*>(windowClass.c_str());
    classHint.res_class = const_cast<char*>(windowClass.c_str());
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMProperties(display, m_window, nullptr, nullptr, nullptr, 0, nullptr, &wmHints, &classHint);
    updateSizeHints();
    // With this protocol a close request arrives as a client message, which processEvent turns
    // into processClose. Without it a window manager would typically cut the connection to the
    // server instead.
    Atom deleteWindow = m_display.atom(X11Display::WmDeleteWindow);
    XSetWMProtocols(display, m_window, &deleteWindow, 1);
    // The process id is widened to long because Xlib reads format 32 data as longs; passing the
    // address of a pid_t would make it read past the variable on a 64-bit system.
    const long pid = getpid();
    XChangeProperty(display, m_window, m_display.atom(X11Display::NetWmPid), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);

    openInputContext();

    if(!m_glContext.create(m_display))
        g_logger.fatal("Unable to create GL context");
    if(!m_glContext.makeCurrent(m_window))
        g_logger.fatal("Unable to make current GLX context");

    m_clipboard.init(m_display, m_window);
    m_cursors.init(m_display, m_window);
    // The window exists but is not mapped yet. While this flag is set, state changes are written
    // to the property rather than sent to a window manager.
    m_hidden = true;
    XSync(display, False);
}

void X11Window::openInputContext()
{
    Display* display = m_display.get();
    // The input method composes by the locale of the environment; the program itself keeps its own.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the first
    // one returned.
    const std::string previous = current ? current : "C";
    if(!std::setlocale(LC_CTYPE, "") || !XSupportsLocale())
        std::setlocale(LC_CTYPE, "C");
    XSetLocaleModifiers("");
    m_inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
    // If the configured input method cannot be opened, the one built into Xlib is tried. If that
    // fails too, both pointers stay null and processKeyPress falls back to XLookupString.
    if(!m_inputMethod) {
        XSetLocaleModifiers("@im=none");
        m_inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    if(m_inputMethod) {
        // This style asks the program to draw neither the text being composed nor a status area,
        // so no callbacks or fonts have to be supplied.
        m_inputContext = XCreateIC(m_inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                   m_window, XNFocusWindow, m_window, nullptr);
    }
    std::setlocale(LC_CTYPE, previous.c_str());

    if(m_inputContext) {
        long filterEvents = 0;
        XGetICValues(m_inputContext, XNFilterEvents, &filterEvents, nullptr);
        XWindowAttributes current{};
        XGetWindowAttributes(display, m_window, &current);
        // XSelectInput replaces the whole mask, so the events the input method needs are added to
        // those already selected; passing them alone would silence the window's own events.
        XSelectInput(display, m_window, current.your_event_mask | filterEvents);
    }
}

// Resources go before what they depend on: the input context before its input method, the window's
// users before the window, and the display last. The handles cleared on the way and the early
// return without a display keep a second call from freeing anything twice.
void X11Window::terminate()
{
    Display* display = m_display.get();
    if(!display)
        return;
    m_cursors.terminate();
    if(m_glContext.isCreated() && !m_glContext.release())
        g_logger.error("Unable to release the GLX context");
    if(m_inputContext) {
        XDestroyIC(m_inputContext);
        m_inputContext = nullptr;
    }
    if(m_inputMethod) {
        XCloseIM(m_inputMethod);
        m_inputMethod = nullptr;
    }
    m_clipboard.terminate();
    if(m_window) {
        XDestroyWindow(display, m_window);
        m_window = 0;
    }
    if(m_colormap) {
        XFreeColormap(display, m_colormap);
        m_colormap = 0;
    }
    m_display.close();
    // Without a window nothing is shown or focused.
    m_mapped = false;
    m_hidden = true;
    m_visible = false;
    m_focused = false;
    m_normalSaved = false;
}

void X11Window::move(const Point& pos)
{
    if(!m_window)
        return;
    // With StaticGravity in the size hints a window manager places the client area, not its frame, at pos.
    XMoveWindow(m_display.get(), m_window, pos.x, pos.y);
    // Requests wait in Xlib's output buffer; flushing sends this one now instead of at the next
    // poll.
    XFlush(m_display.get());
}

void X11Window::resize(const Size& size)
{
    // A size below the minimum in either direction is ignored, not clamped: with a minimum of 600
    // by 480, a request for 500 by 700 changes nothing. The window's stored size is not touched
    // here; it follows from the ConfigureNotify that the server sends back.
    if(!m_window || size.width() < m_minimumSize.width() || size.height() < m_minimumSize.height())
        return;
    XResizeWindow(m_display.get(), m_window, static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()));
    XFlush(m_display.get());
}

void X11Window::show()
{
    if(!m_window)
        return;
    m_hidden = false;
    // Without a manager nobody else applies a recorded maximised or full screen state, so the
    // window is given its full size before it is mapped.
    if(!m_display.hasWindowManager() && (m_maximized || m_fullscreen))
        placeWithoutManager(true);
    XMapRaised(m_display.get(), m_window);
    if(m_display.hasWindowManager()) {
        // A map request on a window the manager is still minimising can be lost; asking the manager
        // to activate the window restores it whichever way the minimising went.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_display.atom(X11Display::NetActiveWindow);
        event.xclient.format = 32;
        // The value 1 marks the request as coming from an ordinary application, as the window
        // manager conventions define it.
        event.xclient.data.l[0] = 1;
        XSendEvent(m_display.get(), m_display.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XFlush(m_display.get());
}

void X11Window::hide()
{
    // Set ahead of the window check, so the flag holds even when there is no window to withdraw.
    m_hidden = true;
    if(!m_window)
        return;
    // Withdrawing also sends the manager a synthetic unmap notice. A minimised window may already
    // be unmapped, and a plain unmap would then produce no event for the manager to act on.
    XWithdrawWindow(m_display.get(), m_window, m_display.screen());
    XFlush(m_display.get());
}

void X11Window::maximize()
{
    if(!m_window)
        return;
    // A hidden window only records it: the next show maximises.
    if(m_hidden)
        m_maximized = true;
    // For a hidden window this also writes the property. That keeps the record consistent, because
    // refreshState takes m_maximized from the property and would otherwise reset it to false.
    changeNetWmState(true, m_display.atom(X11Display::NetWmStateMaximizedVert),
                     m_display.atom(X11Display::NetWmStateMaximizedHorz));
    if(!m_hidden && !m_display.hasWindowManager())
        placeWithoutManager(true);
    XFlush(m_display.get());
}

void X11Window::setFullscreen(bool fullscreen)
{
    if(m_fullscreen == fullscreen)
        return;
    m_fullscreen = fullscreen;
    if(!m_window)
        return;
    changeNetWmState(fullscreen, m_display.atom(X11Display::NetWmStateFullscreen), 0);
    // Leaving full screen while maximised must keep the window filling the display; the normal
    // geometry returns only when both are off.
    if(!m_hidden && !m_display.hasWindowManager())
        placeWithoutManager(fullscreen || m_maximized);
    XFlush(m_display.get());
}

// The state atoms are passed in pairs so that vertical and horizontal maximising change together;
// a second value of 0 means there is only one.
void X11Window::changeNetWmState(bool add, unsigned long first, unsigned long second)
{
    Display* display = m_display.get();
    const Atom netWmState = m_display.atom(X11Display::NetWmState);
    // A manager owns the state of a window it shows, so the change is requested by a message to
    // the root window, where 1 adds and 0 removes. The new state is learned later through
    // PropertyNotify.
    if(!m_hidden && m_display.hasWindowManager()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = add ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(first);
        event.xclient.data.l[2] = static_cast<long>(second);
        event.xclient.data.l[3] = 1;
        XSendEvent(display, m_display.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return;
    }
    // A manager reads the state of a window when it maps it; without one the property is the record.
    std::vector<unsigned long> states = readLongs(display, m_window, netWmState, XA_ATOM);
    // The list is read, changed and written back so that unrelated states survive. Adding an atom
    // already present or removing an absent one leaves the list as it was.
    for(unsigned long atom : {first, second}) {
        if(atom == 0)
            continue;
        const auto it = std::find(states.begin(), states.end(), atom);
        if(add && it == states.end())
            states.push_back(atom);
        else if(!add && it != states.end())
            states.erase(it);
    }
    XChangeProperty(display, m_window, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
}

void X11Window::placeWithoutManager(bool fill)
{
    Display* display = m_display.get();
    if(fill) {
        // The geometry is saved only on the first fill. Going from maximised to full screen fills
        // twice, and saving again would record the display's size as the normal one, leaving
        // nothing to return to.
        if(!m_normalSaved) {
            m_normalPos = m_position;
            m_normalSize = m_serverSize;
            m_normalSaved = true;
        }
        const Size displaySize = m_display.displaySize();
        XMoveResizeWindow(display, m_window, 0, 0, static_cast<unsigned>(displaySize.width()),
                          static_cast<unsigned>(displaySize.height()));
        XRaiseWindow(display, m_window);
    } else if(m_normalSaved) {
        XMoveResizeWindow(display, m_window, m_normalPos.x, m_normalPos.y, static_cast<unsigned>(m_normalSize.width()),
                          static_cast<unsigned>(m_normalSize.height()));
        // Cleared so that the next fill records the geometry of that moment.
        m_normalSaved = false;
    }
}

void X11Window::poll()
{
    fireKeysPress();
    if(Display* display = m_display.get()) {
        // XPending sends buffered requests and counts the waiting events without blocking;
        // XNextEvent would block on an empty queue, so it runs only after a nonzero count.
        while(XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            processEvent(event);
        }
    }
    updateUnmaximizedCoords();
}

void X11Window::processEvent(XEvent& event)
{
    Display* display = m_display.get();
    // Key events skip the general filter below because their handlers call XFilterEvent
    // themselves: the engine must see the key go down or up even when the input method takes the
    // event for composing.
    switch(event.type) {
    case KeyPress:
        processKeyPress(event);
        return;
    case KeyRelease:
        processKeyRelease(event);
        return;
    default:
        break;
    }
    if(XFilterEvent(&event, None))
        return;

    switch(event.type) {
    case ButtonPress:
    case ButtonRelease: {
        const bool pressed = event.type == ButtonPress;
        // The event's state is the one just before the event, so the modifiers match the moment of
        // the click even if the queue is handled late.
        setKeyboardModifiers(m_x11KeyMap.modifiers(event.xbutton.state));
        switch(event.xbutton.button) {
        case Button1:
            processMouseButton(Fw::MouseLeftButton, pressed);
            break;
        case Button2:
            processMouseButton(Fw::MouseMidButton, pressed);
            break;
        case Button3:
            processMouseButton(Fw::MouseRightButton, pressed);
            break;
        case Button4:
        case Button5:
            // A wheel step is one press; its release carries nothing.
            if(pressed)
                processMouseWheel(event.xbutton.button == Button4);
            break;
        default:
            break;
        }
        break;
    }
    case MotionNotify:
        setKeyboardModifiers(m_x11KeyMap.modifiers(event.xmotion.state));
        processMouseMove(Point(event.xmotion.x, event.xmotion.y));
        break;
    case FocusIn:
    case FocusOut:
        // Focus moving within the window, or the pointer's own focus, is no change of the window's focus.
        if(event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior)
            break;
        if(m_inputContext) {
            if(event.type == FocusIn)
                XSetICFocus(m_inputContext);
            else
                XUnsetICFocus(m_inputContext);
        }
        processFocusChange(event.type == FocusIn);
        break;
    case ConfigureNotify:
        processConfigure(event);
        break;
    case MapNotify:
        // The flag must be set before refreshState, which treats an unmapped window as minimised.
        // The position is updated in between, so a change to visible is reported with current
        // geometry.
        m_mapped = true;
        processConfigure(event);
        refreshState();
        break;
    case UnmapNotify:
        m_mapped = false;
        refreshState();
        break;
    // Being put into a manager's frame can shift the window on the screen, so its position is
    // asked for again.
    case ReparentNotify:
        processConfigure(event);
        break;
    case PropertyNotify:
        // Minimising and maximising by the user are learned here. Without a manager, the property
        // written by changeNetWmState comes back the same way, so both cases share one path.
        if(event.xproperty.atom == m_display.atom(X11Display::WmState) ||
           event.xproperty.atom == m_display.atom(X11Display::NetWmState))
            refreshState();
        break;
    case ClientMessage:
        if(event.xclient.message_type == m_display.atom(X11Display::WmProtocols) &&
           static_cast<unsigned long>(event.xclient.data.l[0]) == m_display.atom(X11Display::WmDeleteWindow))
            processClose();
        break;
    case MappingNotify:
        if(event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier) {
            // Xlib's cached key table is refreshed before the modifier bits are read again, so
            // both describe the new layout. Changes to pointer buttons are left out.
            XRefreshKeyboardMapping(&event.xmapping);
            m_x11KeyMap.readModifierMapping(display);
        }
        break;
    case SelectionRequest:
    case SelectionClear:
        m_clipboard.handleEvent(event);
        break;
    default:
        break;
    }
}

void X11Window::processKeyPress(XEvent& event)
{
    XKeyEvent& key = event.xkey;
    setKeyboardModifiers(m_x11KeyMap.modifiers(key.state));
    // An input method hands back composed text as a press without a key.
    if(key.keycode != 0) {
        // Group 0 and level 0 give the symbol of the first layout without Shift, so a key keeps
        // its code when the user switches layouts, while the typed text below follows the active
        // one.
        const KeySym keySym = XkbKeycodeToKeysym(m_display.get(), static_cast<KeyCode>(key.keycode), 0, 0);
        processKeyDown(X11KeyMap::translate(m_keyMap, keySym, m_x11KeyMap.numLock(key.state)));
    }
    // A dead key is swallowed here and comes back with the next key as one character.
    if(XFilterEvent(&event, None))
        return;
    // Alt combinations are commands; AltGr sits on another modifier and still types.
    if(m_x11KeyMap.alt(key.state))
        return;

    char buffer[64];
    KeySym keySym = NoSymbol;
    auto emit = [this](unsigned char c) {
        // Delete types a DEL character on X; the engine takes it as a key only.
        if(c != 0x7f)
            processKeyText(c);
    };
    if(m_inputContext) {
        Status status = 0;
        const int length = Xutf8LookupString(m_inputContext, &key, buffer, sizeof(buffer), &keySym, &status);
        // Only these two statuses mean that the buffer holds text. On XBufferOverflow the returned
        // length is the size needed, which exceeds the buffer, so the status must be checked
        // before the length is used.
        if(status == XLookupChars || status == XLookupBoth)
            forEachLatin1(buffer, length, emit);
    } else {
        // Without an input context the lookup already yields Latin-1, so each byte is one
        // character and needs no decoding.
        const int length = XLookupString(&key, buffer, sizeof(buffer), &keySym, nullptr);
        for(int i = 0; i < length; ++i)
            emit(static_cast<unsigned char>(buffer[i]));
    }
}

void X11Window::processKeyRelease(XEvent& event)
{
    Display* display = m_display.get();
    XKeyEvent& key = event.xkey;
    setKeyboardModifiers(m_x11KeyMap.modifiers(key.state));
    // Without detectable repeats a repeat is a release and a press with the same time stamp.
    if(!m_detectableAutoRepeat && XEventsQueued(display, QueuedAfterReading)) {
        XEvent next;
        XPeekEvent(display, &next);
        // Dropping the release leaves the key held, and the press that follows is then handled as
        // its repeat.
        if(next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time)
            return;
    }
    // The result is ignored on purpose of order: the input method sees the release, but the key up
    // below is still reported, or the engine would think the key was held.
    XFilterEvent(&event, None);
    const KeySym keySym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode), 0, 0);
    processKeyUp(X11KeyMap::translate(m_keyMap, keySym, m_x11KeyMap.numLock(key.state)));
}

void X11Window::processConfigure(XEvent& event)
{
    Display* display = m_display.get();
    // Only ConfigureNotify carries a size in this layout; for map and reparent events the last
    // reported size is used again.
    if(event.type == ConfigureNotify)
        m_serverSize = Size(event.xconfigure.width, event.xconfigure.height);
    // A manager's frame makes the event's own coordinates relative to the frame.
    int x = 0, y = 0;
    Window child = None;
    // Translating the window's own origin to the root gives the client area's place on the screen.
    // With a frame at (100, 100) and a title bar 30 high, the event may say (0, 30) while this
    // yields (100, 130).
    if(XTranslateCoordinates(display, m_window, m_display.root(), 0, 0, &x, &y, &child))
        processMove(Point(x, y));
    processSizeChange(SizeChange::Other, m_serverSize);
}

void X11Window::refreshState()
{
    Display* display = m_display.get();
    bool iconic = false;
    const Atom wmState = m_display.atom(X11Display::WmState);
    // The WM_STATE property uses its own atom as its type, so the same atom is passed twice.
    const std::vector<unsigned long> state = readLongs(display, m_window, wmState, wmState);
    if(!state.empty() && state[0] == IconicState)
        iconic = true;
    bool vertical = false, horizontal = false;
    for(unsigned long atom : readLongs(display, m_window, m_display.atom(X11Display::NetWmState), XA_ATOM)) {
        if(atom == m_display.atom(X11Display::NetWmStateHidden))
            iconic = true;
        else if(atom == m_display.atom(X11Display::NetWmStateMaximizedVert))
            vertical = true;
        else if(atom == m_display.atom(X11Display::NetWmStateMaximizedHorz))
            horizontal = true;
    }
    // A window stretched in only one direction does not count as maximised.
    const bool maximized = vertical && horizontal;

    if(!m_mapped || iconic) {
        // Minimising is reported once, on leaving the visible state. The maximised flag is still
        // updated, so a change made while the window is out of sight is not lost.
        if(m_visible)
            processSizeChange(SizeChange::Minimized, m_serverSize);
        m_maximized = maximized;
        return;
    }
    // Regaining visibility is reported even when the maximised flag is unchanged: a maximised
    // window coming back from minimised reports Maximized again. Property changes that affect
    // neither are ignored.
    if(!m_visible || maximized != m_maximized)
        processSizeChange(maximized ? SizeChange::Maximized : SizeChange::Restored, m_serverSize);
}

void X11Window::updateSizeHints()
{
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PSize | PMinSize | PWinGravity;
    hints->x = m_position.x;
    hints->y = m_position.y;
    hints->width = m_size.width();
    hints->height = m_size.height();
    // X does not allow a window of zero width or height, so a minimum of 0 by 0 is announced as 1
    // by 1.
    hints->min_width = std::max(m_minimumSize.width(), 1);
    hints->min_height = std::max(m_minimumSize.height(), 1);
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(m_display.get(), m_window, hints);
    XFree(hints);
}

void X11Window::swapBuffers()
{
    if(m_window)
        m_glContext.swapBuffers(m_window);
}

void X11Window::showMouse()
{
    m_cursors.show();
}

void X11Window::hideMouse()
{
    m_cursors.hide();
}

void X11Window::displayFatalError(const std::string& message)
{
    // Standard error never blocks, and it works when the X connection is what failed.
    std::fprintf(stderr, "FATAL ERROR\n%s\n", message.c_str());
    std::fflush(stderr);
}

void X11Window::setMouseCursor(int cursorId)
{
    m_cursors.set(cursorId);
}

void X11Window::restoreMouseCursor()
{
    m_cursors.restore();
}

int X11Window::createMouseCursor(const ImagePtr& image, const Point& hotSpot)
{
    // The image must not be null; it is used without a check.
    return m_cursors.create(image->getPixelData(), image->getSize(), hotSpot);
}

void X11Window::setTitle(const std::string& title)
{
    if(!m_window)
        return;
    Display* display = m_display.get();
    // WM_NAME as STRING is Latin-1 by definition; _NET_WM_NAME is UTF-8.
    XChangeProperty(display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // The title is taken as Latin-1, so its UTF-8 form can be longer: the byte E9 becomes C3 A9.
    // The length below therefore comes from the converted string.
    const std::string utf8 = stdext::latin1_to_utf8(title);
    XChangeProperty(display, m_window, m_display.atom(X11Display::NetWmName), m_display.atom(X11Display::Utf8String), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XFlush(display);
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    // Stored even without a window, so that init puts it into the first size hints. A window
    // already smaller is not resized here.
    m_minimumSize = minimumSize;
    if(!m_window)
        return;
    updateSizeHints();
    XFlush(m_display.get());
}

void X11Window::setVerticalSync(bool enable)
{
    if(m_window)
        m_glContext.setVerticalSync(m_window, enable);
}

void X11Window::setIcon(const std::string& iconFile)
{
    const ImagePtr image = Image::load(iconFile);
    if(!image) {
        QV_TRACE_ERROR(stdext::format("unable to load icon file %s", iconFile));
        return;
    }
    // setIconPixels steps through the data four bytes at a time, so an image with fewer channels
    // would be read past its end.
    if(image->getBpp() != 4) {
        QV_TRACE_ERROR("the app icon must have 4 channels");
        return;
    }
    setIconPixels(image->getPixelData(), image->getSize());
}

void X11Window::setIconPixels(const uint8_t* rgba, const Size& size)
{
    if(!m_window)
        return;
    Display* display = m_display.get();
    // The property goes out in one request: width, height, then one item per pixel.
    const size_t items = 2 + static_cast<size_t>(size.area());
    // Request limits are counted in units of four bytes, the size of one item on the wire, and the
    // 8 leaves room for the request's header. The extended limit is 0 when the server lacks large
    // requests, hence the maximum of the two. A 32 by 32 icon needs 1026 items.
    const long maxItems = std::max(XExtendedMaxRequestSize(display), XMaxRequestSize(display)) - 8;
    if(static_cast<long>(items) > maxItems) {
        QV_TRACE_ERROR("the app icon is too large for the X server");
        return;
    }
    std::vector<unsigned long> data(items);
    data[0] = static_cast<unsigned long>(size.width());
    data[1] = static_cast<unsigned long>(size.height());
    for(int i = 0; i < size.area(); ++i) {
        const uint8_t* p = rgba + static_cast<size_t>(i) * 4;
        // Reorders RGBA bytes into one ARGB number: 10 20 30 FF becomes FF102030. Each pixel takes
        // a full unsigned long because Xlib expects that for format 32.
        data[2 + static_cast<size_t>(i)] = (static_cast<unsigned long>(p[3]) << 24) |
                                           (static_cast<unsigned long>(p[0]) << 16) |
                                           (static_cast<unsigned long>(p[1]) << 8) | p[2];
    }
    XChangeProperty(display, m_window, m_display.atom(X11Display::NetWmIcon), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(items));
    XFlush(display);
}

void X11Window::setClipboardText(const std::string& text)
{
    m_clipboard.setText(text);
}

std::string X11Window::getClipboardText()
{
    return m_clipboard.getText();
}

Size X11Window::getDisplaySize()
{
    // Without an open display the result is 0 by 0.
    return m_display.get() ? m_display.displaySize() : Size(0, 0);
}

std::string X11Window::getPlatformType()
{
    return "X11-GLX";
}
