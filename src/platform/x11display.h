// The one connection to the X server that every X11 part shares: its atoms, its screen and its error policy.
#pragma once

#include <string>

#include "stdext/size.h"

struct _XDisplay;

class X11Display {
public:
    // The atoms the window, the clipboard and the window-manager hints use, interned once per connection.
    enum AtomName {
        WmProtocols,
        WmDeleteWindow,
        WmState,
        NetWmState,
        NetWmStateMaximizedVert,
        NetWmStateMaximizedHorz,
        NetWmStateFullscreen,
        NetWmStateHidden,
        NetWmName,
        NetWmPid,
        NetWmIcon,
        NetSupportingWmCheck,
        NetActiveWindow,
        Utf8String,
        Clipboard,
        Targets,
        Incr,
        ClipboardTransfer,
        AtomCount
    };

    X11Display() = default;
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;
    ~X11Display() { close(); }

    // Connects to the display that DISPLAY names; false when there is none.
    bool open();
    void close();

    _XDisplay* get() const { return m_display; }
    int screen() const { return m_screen; }
    unsigned long root() const { return m_root; }
    unsigned long atom(AtomName name) const { return m_atoms[name]; }
    // The display the environment names, for messages.
    static std::string name();

    // An EWMH window manager runs: it announces itself on the root window.
    bool hasWindowManager() const;
    // The primary output's size; the whole screen when the server names no primary output.
    Size displaySize() const;

private:
    _XDisplay* m_display = nullptr;
    int m_screen = 0;
    unsigned long m_root = 0;
    unsigned long m_atoms[AtomCount] = {};
};
