// The one top-level window as the rest of the program sees it: geometry, flags, key and mouse state, callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/timer.h"
#include "image/declarations.h"
#include "platform/inputevent.h"
#include "stdext/point.h"
#include "stdext/size.h"

class PlatformWindow {
public:
    using OnCloseCallback = std::function<void()>;
    using OnResizeCallback = std::function<void(const Size&)>;
    using OnInputEventCallback = std::function<void(const InputEvent&)>;

    // A monochrome cursor with a mask: a set bit of the AND plane is transparent, of the XOR plane white,
    // neither is black. Pixel i is bit (0x80 >> i % 8) of byte i / 8.
    struct CursorPlanes {
        std::vector<uint8_t> andPlane;
        std::vector<uint8_t> xorPlane;
    };

    PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;
    virtual ~PlatformWindow() = default;

    // windowClass names the window to the window system (the application's compact name).
    virtual void init(const std::string& windowClass) = 0;
    virtual void terminate() = 0;
    virtual void move(const Point& pos) = 0;
    virtual void resize(const Size& size) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void maximize() = 0;
    virtual void poll() = 0;
    virtual void swapBuffers() = 0;
    virtual void showMouse() = 0;
    virtual void hideMouse() = 0;
    virtual void displayFatalError(const std::string&) {}
    virtual void setMouseCursor(int cursorId) = 0;
    virtual void restoreMouseCursor() = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setMinimumSize(const Size& minimumSize) = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setVerticalSync(bool enable) = 0;
    virtual void setIcon(const std::string& iconFile) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    virtual Size getDisplaySize() = 0;
    virtual std::string getClipboardText() = 0;
    virtual std::string getPlatformType() = 0;
    // The image has four channels; returns the new cursor's id.
    virtual int createMouseCursor(const ImagePtr& image, const Point& hotSpot) = 0;

    // The new cursor's id, or -1 when the image is missing, has not 4 channels or is not 32 x 32 (each logged).
    int loadMouseCursor(const std::string& file, const Point& hotSpot);
    int loadMouseCursor(const ImagePtr& image, const Point& hotSpot);

    void setOnClose(OnCloseCallback onClose) { m_onClose = std::move(onClose); }
    void setOnResize(OnResizeCallback onResize) { m_onResize = std::move(onResize); }
    void setOnInputEvent(OnInputEventCallback onInputEvent) { m_onInputEvent = std::move(onInputEvent); }

    void processKeyDown(Fw::Key keyCode);
    void processKeyUp(Fw::Key keyCode);
    void releaseAllKeys();
    void fireKeysPress();
    void updateUnmaximizedCoords();

    static CursorPlanes cursorPlanes(const uint8_t* rgba, const Size& size);

    Size getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    Point getPosition() const { return m_position; }
    int getX() const { return m_position.x; }
    int getY() const { return m_position.y; }
    Size getUnmaximizedSize() const { return m_unmaximizedSize; }
    Point getUnmaximizedPos() const { return m_unmaximizedPos; }
    Size getMinimumSize() const { return m_minimumSize; }
    Point getMousePosition() const { return m_inputEvent.mousePos; }
    int getKeyboardModifiers() const { return static_cast<int>(m_inputEvent.keyboardModifiers); }
    // A key never seen reads released, and from then on has its entry.
    bool isKeyPressed(Fw::Key keyCode) { return m_keyStates[keyCode]; }
    bool isMouseButtonPressed(Fw::MouseButton button) const { return button < 4 && m_mouseButtonStates[button]; }
    bool isVisible() const { return m_visible; }
    bool isFullscreen() const { return m_fullscreen; }
    bool isMaximized() const { return m_maximized; }
    bool hasFocus() const { return m_focused; }
    int getDisplayWidth() { return getDisplaySize().width(); }
    int getDisplayHeight() { return getDisplaySize().height(); }

protected:
    // How the window system reports a new client size.
    enum class SizeChange {
        Restored,
        Minimized,
        Maximized,
        Other
    };

    // The window system's part of the event handling; each delivers its event to the input callback.
    void processSizeChange(SizeChange change, const Size& size);
    void processMove(const Point& pos) { m_position = pos; }
    void processFocusChange(bool focused);
    void processClose();
    void processMouseMove(const Point& pos);
    void processMouseButton(Fw::MouseButton button, bool pressed);
    void processMouseWheel(bool up);
    void processKeyText(uint8_t character);
    void setKeyboardModifiers(uint32_t modifiers) { m_inputEvent.keyboardModifiers = modifiers; }

    std::map<int, Fw::Key> m_keyMap;
    std::map<Fw::Key, bool> m_keyStates;
    std::map<Fw::Key, int64_t> m_firstKeysPress;
    std::map<Fw::Key, int64_t> m_lastKeysPress;
    Timer m_keyPressTimer;

    Size m_size{-1, -1};
    Size m_minimumSize{-1, -1};
    Point m_position;
    Size m_unmaximizedSize{-1, -1};
    Point m_unmaximizedPos;
    InputEvent m_inputEvent;
    bool m_mouseButtonStates[4] = {};

    bool m_visible = false;
    bool m_focused = false;
    bool m_fullscreen = false;
    bool m_maximized = false;

    OnCloseCallback m_onClose;
    OnResizeCallback m_onResize;
    OnInputEventCallback m_onInputEvent;

private:
    void deliver()
    {
        if(m_onInputEvent)
            m_onInputEvent(m_inputEvent);
    }
};

extern PlatformWindow& g_window;
