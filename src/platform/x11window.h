// The window on X11 with a GLX context: geometry, window-manager state, event translation, title and icon.
#pragma once

#include "platform/platformwindow.h"
#include "platform/x11clipboard.h"
#include "platform/x11cursors.h"
#include "platform/x11display.h"
#include "platform/x11glcontext.h"
#include "platform/x11keymap.h"

union _XEvent;
struct _XIM;
struct _XIC;

class X11Window : public PlatformWindow {
public:
    X11Window();

    void init(const std::string& windowClass) override;
    void terminate() override;
    void move(const Point& pos) override;
    void resize(const Size& size) override;
    void show() override;
    void hide() override;
    void maximize() override;
    void poll() override;
    void swapBuffers() override;
    void showMouse() override;
    void hideMouse() override;
    void displayFatalError(const std::string& message) override;
    void setMouseCursor(int cursorId) override;
    void restoreMouseCursor() override;
    void setTitle(const std::string& title) override;
    void setMinimumSize(const Size& minimumSize) override;
    void setFullscreen(bool fullscreen) override;
    void setVerticalSync(bool enable) override;
    void setIcon(const std::string& iconFile) override;
    void setClipboardText(const std::string& text) override;
    Size getDisplaySize() override;
    std::string getClipboardText() override;
    std::string getPlatformType() override;
    int createMouseCursor(const ImagePtr& image, const Point& hotSpot) override;

    // rgba holds size.area() pixels of four bytes.
    void setIconPixels(const uint8_t* rgba, const Size& size);
    // The X window, 0 before init and after terminate.
    unsigned long windowId() const { return m_window; }

private:
    void processEvent(_XEvent& event);
    void processKeyPress(_XEvent& event);
    void processKeyRelease(_XEvent& event);
    void processConfigure(_XEvent& event);
    // Visible, minimised and maximised follow the mapping, WM_STATE and _NET_WM_STATE.
    void refreshState();
    void updateSizeHints();
    // Asks the window manager, or writes the state itself on an unmapped window or without a manager.
    void changeNetWmState(bool add, unsigned long first, unsigned long second);
    void openInputContext();
    // Without a window manager the window takes the whole display itself (fill), or its normal geometry back.
    void placeWithoutManager(bool fill);

    X11Display m_display;
    X11GLContext m_glContext;
    X11KeyMap m_x11KeyMap;
    X11Clipboard m_clipboard;
    X11Cursors m_cursors;
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
    _XIM* m_inputMethod = nullptr;
    _XIC* m_inputContext = nullptr;
    bool m_hidden = true;
    bool m_mapped = false;
    bool m_detectableAutoRepeat = false;
    // The size the server last reported; stored as the window's size only while visible.
    Size m_serverSize;
    // The normal geometry to return to when the window leaves full screen or maximised without a manager.
    Point m_normalPos;
    Size m_normalSize;
    bool m_normalSaved = false;
};

// The window behind g_window, for the script tables, which bind to the object itself.
extern X11Window g_x11Window;
