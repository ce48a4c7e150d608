// Serving and fetching the CLIPBOARD selection, with its targets, the incremental protocol and a time limit.
#include "platform/x11clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

#include "platform/x11display.h"
#include "stdext/time.h"
#include "stdext/unicode.h"

namespace {

// An owner that does not answer, or send its next piece, within this time is taken as no owner.
constexpr long answerLimitMillis = 1000;
// The whole fetch, however its owner paces the pieces: the client waits inside it.
constexpr long fetchLimitMillis = 3000;
// A paste larger than this is refused: nothing in the game takes that much text.
constexpr size_t maxTextBytes = 1 << 20;

// Filter passed through Xlib's untyped argument to matches(). The property counts only for
// PropertyNotify; a wait for SelectionNotify carries it unused.
struct Wanted {
    Window window;
    int type;
    Atom property;
};

// XCheckIfEvent takes an event off the queue only where this returns True; the others stay queued,
// in order, for whoever reads them next. Xlib runs it in the middle of its queue search, so it
// must not call Xlib itself.
Bool matches(Display*, XEvent* event, XPointer arg)
{
    const Wanted* wanted = reinterpret_cast<const Wanted*>(arg);
    if(event->type != wanted->type || event->xany.window != wanted->window)
        return False;
    // Deleting a property raises PropertyNotify too, and the fetch deletes this one itself after
    // reading. Only PropertyNewValue means that the owner wrote something.
    if(event->type == PropertyNotify)
        return event->xproperty.atom == wanted->property && event->xproperty.state == PropertyNewValue;
    return True;
}

} // namespace

void X11Clipboard::init(X11Display& display, unsigned long window)
{
    m_display = &display;
    m_window = window;
}

void X11Clipboard::terminate()
{
    // With the window at zero, setText and getText return at once.
    m_window = 0;
    m_text.clear();
}

void X11Clipboard::setText(const std::string& text)
{
    if(!m_window)
        return;
    // X stores no clipboard contents: the owner keeps the text and hands it out on each request,
    // here through handleEvent.
    m_text = text;
    XSetSelectionOwner(m_display->get(), m_display->atom(X11Display::Clipboard), m_window, CurrentTime);
    // The claim is only queued so far; without the flush other clients could go on seeing the
    // previous owner.
    XFlush(m_display->get());
}

std::string X11Clipboard::getText()
{
    if(!m_window)
        return "";
    Display* display = m_display->get();
    const Window owner = XGetSelectionOwner(display, m_display->atom(X11Display::Clipboard));
    if(owner == None)
        return "";
    // Asking ourselves would fail: the request would sit in the queue while waitForEvent, which
    // looks for other events, ran out of time.
    if(owner == m_window)
        return m_text;

    // Both attempts share one deadline. A first one that runs into the 1000 ms answer limit leaves
    // 2000 ms for the second.
    const long deadline = stdext::millis() + fetchLimitMillis;
    bool refused = false;
    unsigned long type = None;
    std::string text = fetch(m_display->atom(X11Display::Utf8String), deadline, refused, type);
    // Silence counts as refusal too, so STRING is also tried after a timeout. A conversion that
    // was accepted but gave no text is not repeated.
    if(refused) {
        text = fetch(XA_STRING, deadline, refused, type);
        if(refused)
            return "";
    }
    // Some owners answer any text request in the one form they hold; STRING is Latin-1 already.
    return type == XA_STRING ? text : stdext::utf8_to_latin1(text);
}

// Has the owner write the converted text to a property of our window, waits for its
// SelectionNotify, then reads and deletes the property in one call. refused stays true until an
// answer names a property, so a timeout and a denial look alike to the caller.
std::string X11Clipboard::fetch(unsigned long target, long deadline, bool& refused, unsigned long& type)
{
    Display* display = m_display->get();
    const Atom property = m_display->atom(X11Display::ClipboardTransfer);
    refused = true;
    // What an earlier fetch left behind must not be read as this answer.
    XDeleteProperty(display, m_window, property);
    XConvertSelection(display, m_display->atom(X11Display::Clipboard), target, property, m_window, CurrentTime);

    XEvent event;
    if(!waitForEvent(event, SelectionNotify, deadline))
        return "";
    if(event.xselection.property == None)
        return "";
    refused = false;
    // The owner's write of the property announced itself before its answer; a later piece must not match that.
    Wanted stale{m_window, PropertyNotify, property};
    // XCheckIfEvent removes each match itself, so the body is empty. This must come before the
    // read below: that read deletes the property, after which an incremental owner may write a
    // piece whose event has to be kept.
    while(XCheckIfEvent(display, &event, matches, reinterpret_cast<XPointer>(&stale))) {
    }

    int format = 0;
    // The length asked for below counts 32-bit units: 1048576 / 4 + 1 = 262145 units, or 1048580
    // bytes. A text at the limit arrives whole, and a longer one shows in count or remaining.
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Deleting the property tells an incremental owner to send the first piece.
    if(XGetWindowProperty(display, m_window, property, 0, static_cast<long>(maxTextBytes / 4 + 1), True,
                          AnyPropertyType, &type, &format, &count, &remaining, &data) != Success)
        return "";
    std::string text;
    if(type == m_display->atom(X11Display::Incr)) {
        if(data)
            XFree(data);
        return readIncremental(deadline, type);
    }
    // Only format 8 makes count a number of bytes; Xlib hands out the wider formats as arrays of
    // short or long.
    if(data && format == 8 && remaining == 0 && count <= maxTextBytes)
        text.assign(reinterpret_cast<const char*>(data), count);
    if(data)
        XFree(data);
    return text;
}

// Each new value of the property is one piece, reading it with deletion asks for the next, and an
// empty one ends the transfer. pieceType takes the type of the non-empty pieces, replacing INCR,
// so getText knows the encoding. A transfer that breaks off yields "" and not the part received.
std::string X11Clipboard::readIncremental(long deadline, unsigned long& pieceType)
{
    Display* display = m_display->get();
    const Atom property = m_display->atom(X11Display::ClipboardTransfer);
    std::string text;
    for(;;) {
        XEvent event;
        if(!waitForEvent(event, PropertyNotify, deadline)) {
            XDeleteProperty(display, m_window, property);
            return "";
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if(XGetWindowProperty(display, m_window, property, 0, static_cast<long>(maxTextBytes / 4 + 1), True,
                              AnyPropertyType, &type, &format, &count, &remaining, &data) != Success)
            return "";
        const bool last = count == 0;
        if(!last)
            pieceType = type;
        // Adding remaining counts what this read left behind: 1000000 bytes collected and a piece
        // of 60000 make 1060000, over the limit of 1048576.
        const bool tooLarge = text.size() + count + remaining > maxTextBytes;
        if(data && format == 8 && !tooLarge)
            text.append(reinterpret_cast<const char*>(data), count);
        if(data)
            XFree(data);
        // The rest of a paste too large to take is not worth waiting for.
        if(tooLarge) {
            XDeleteProperty(display, m_window, property);
            return "";
        }
        if(last)
            return text;
    }
}

bool X11Clipboard::waitForEvent(XEvent& event, int type, long deadline)
{
    Display* display = m_display->get();
    // The nearer limit wins: with 2500 ms of the fetch left an answer may take 1000 ms, with 300
    // ms left only 300.
    deadline = std::min(deadline, stdext::millis() + answerLimitMillis);
    Wanted wanted{m_window, type, m_display->atom(X11Display::ClipboardTransfer)};
    for(;;) {
        if(XCheckIfEvent(display, &event, matches, reinterpret_cast<XPointer>(&wanted)))
            return true;
        const long left = deadline - stdext::millis();
        if(left <= 0)
            return false;
        XFlush(display);
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        // Sleeps 10 ms at most. The result is not needed, since the loop looks at the queue and
        // the clock again either way.
        poll(&fd, 1, static_cast<int>(std::min(left, 10L)));
    }
}

bool X11Clipboard::handleEvent(XEvent& event)
{
    Display* display = m_display->get();
    const Atom clipboard = m_display->atom(X11Display::Clipboard);
    if(event.type == SelectionClear) {
        if(event.xselectionclear.selection == clipboard)
            m_text.clear();
        return true;
    }
    if(event.type != SelectionRequest)
        return false;

    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // None tells the requestor no. It is replaced only after the property was written, so an
    // unknown target or a text too large still gets an answer.
    reply.xselection.property = None;

    // Clients older than the conventions name no property: the target is the property then.
    const Atom property = request.property == None ? request.target : request.property;
    const Atom utf8 = m_display->atom(X11Display::Utf8String);
    const Atom targets = m_display->atom(X11Display::Targets);
    // Both sizes count units of 4 bytes, and the extended one is 0 where the server lacks big
    // requests. 256 bytes stay free for the request itself: 65535 units give 262140 - 256 = 261884
    // bytes of text.
    const long maxBytes = std::max(XExtendedMaxRequestSize(display), XMaxRequestSize(display)) * 4 - 256;
    if(request.selection == clipboard && request.owner == m_window) {
        if(request.target == targets) {
            const Atom offered[] = {targets, utf8, XA_STRING};
            // Xlib expects format 32 data as an array of longs, even where a long has 64 bits;
            // Atom has that size.
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            reply.xselection.property = property;
        } else if(request.target == utf8 || request.target == XA_STRING) {
            const std::string data = request.target == utf8 ? stdext::latin1_to_utf8(m_text) : m_text;
            // Measured after the conversion, because a Latin-1 character above 127 takes two bytes
            // in UTF-8.
            if(static_cast<long>(data.size()) <= maxBytes) {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    return true;
}
