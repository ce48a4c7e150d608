// The window-system-neutral half of the window: key states and repetition, size rules, input delivery.
#include "platform/platformwindow.h"

#include <algorithm>
#include <array>

#include "core/clock.h"
#include "core/logger.h"
#include "image/image.h"
#include "stdext/format.h"

namespace {

// Keys are eight bits wide, so a copy of the held ones fits on the stack.
struct HeldKeys {
    // Only the first count entries are set; the rest are uninitialized.
    std::array<Fw::Key, 256> keys;
    size_t count = 0;
};

// Copies the keys now down, in ascending code order. Callers walk the copy while handlers change
// the map, so they must check each key's state again before acting on it.
HeldKeys heldKeys(const std::map<Fw::Key, bool>& states)
{
    HeldKeys held;
    for(const auto& [key, down] : states) {
        if(down)
            held.keys[held.count++] = key;
    }
    return held;
}

// Milliseconds between two presses of a held key.
constexpr int64_t repeatInterval = 30;
// Milliseconds between two scans of the held keys; being shorter than the repeat interval, it
// bounds how late a repeat is noticed.
constexpr int64_t repeatScanInterval = 10;

} // namespace

PlatformWindow::PlatformWindow()
{
    m_keyPressTimer.restart();
}

// A key going down yields a key-down event and then its first key-press event. Ctrl, Shift and Alt
// only set the bit that later events carry: they get neither an event nor a key state.
void PlatformWindow::processKeyDown(Fw::Key keyCode)
{
    switch(keyCode) {
    case Fw::KeyUnknown:
        return;
    case Fw::KeyCtrl:
        m_inputEvent.keyboardModifiers |= Fw::KeyboardCtrlModifier;
        return;
    case Fw::KeyShift:
        m_inputEvent.keyboardModifiers |= Fw::KeyboardShiftModifier;
        return;
    case Fw::KeyAlt:
        m_inputEvent.keyboardModifiers |= Fw::KeyboardAltModifier;
        return;
    default:
        break;
    }

    bool& down = m_keyStates[keyCode];
    // The window system's own repeats are ignored: fireKeysPress paces the presses.
    if(down)
        return;
    down = true;
    m_lastKeysPress[keyCode] = -1;

    m_inputEvent.reset(Fw::KeyDownInputEvent);
    m_inputEvent.keyCode = keyCode;
    // Without a callback the key still counts as held, but the first press is not timed.
    if(!m_onInputEvent)
        return;
    deliver();

    m_inputEvent.reset(Fw::KeyPressInputEvent);
    m_inputEvent.keyCode = keyCode;
    // Both times start here, so the first repeat is due 30 ms after this press and its ticks count
    // from it.
    m_firstKeysPress[keyCode] = m_lastKeysPress[keyCode] = g_clock.millis();
    deliver();
}

void PlatformWindow::processKeyUp(Fw::Key keyCode)
{
    switch(keyCode) {
    case Fw::KeyUnknown:
        return;
    case Fw::KeyCtrl:
        m_inputEvent.keyboardModifiers &= ~Fw::KeyboardCtrlModifier;
        return;
    case Fw::KeyShift:
        m_inputEvent.keyboardModifiers &= ~Fw::KeyboardShiftModifier;
        return;
    case Fw::KeyAlt:
        m_inputEvent.keyboardModifiers &= ~Fw::KeyboardAltModifier;
        return;
    case Fw::KeyNumLock:
        // Held keypad keys change their meaning with Num Lock, so they are let go first.
        for(int key = Fw::KeyNumpad0; key <= Fw::KeyNumpad9; ++key) {
            auto it = m_keyStates.find(static_cast<Fw::Key>(key));
            if(it != m_keyStates.end() && it->second)
                processKeyUp(static_cast<Fw::Key>(key));
        }
        break;
    default:
        break;
    }

    // A key not known to be down gives no key-up event, so a second release of the same key is
    // harmless.
    auto it = m_keyStates.find(keyCode);
    if(it == m_keyStates.end() || !it->second)
        return;
    it->second = false;
    m_inputEvent.reset(Fw::KeyUpInputEvent);
    m_inputEvent.keyCode = keyCode;
    deliver();
}

void PlatformWindow::releaseAllKeys()
{
    // A key-up handler may poll or query keys, which changes the key states under a live walk.
    const HeldKeys held = heldKeys(m_keyStates);
    // Releasing Num Lock also releases held keypad digits. Their turn in this copy comes later,
    // and processKeyUp then finds them up and does nothing.
    for(size_t i = 0; i < held.count; ++i)
        processKeyUp(held.keys[i]);
    // Cleared after the loop, so the key-up events still carry the modifiers that were held. The
    // mouse buttons are reset without release events.
    m_inputEvent.keyboardModifiers = Fw::KeyboardNoModifier;
    std::fill(std::begin(m_mouseButtonStates), std::end(m_mouseButtonStates), false);
}

// Meant to be called often: it paces itself and sends at most one press per held key and scan. For
// a key pressed at 1000 ms, a call at 1020 sends nothing and one at 1030 sends a press with
// autoRepeatTicks 30.
void PlatformWindow::fireKeysPress()
{
    if(m_keyPressTimer.elapsedMillis() < repeatScanInterval)
        return;
    m_keyPressTimer.restart();

    const HeldKeys held = heldKeys(m_keyStates);
    for(size_t i = 0; i < held.count; ++i) {
        const Fw::Key key = held.keys[i];
        // An earlier handler in this loop may have released the key.
        if(!m_keyStates[key])
            continue;
        const int64_t now = g_clock.millis();
        int64_t& lastPress = m_lastKeysPress[key];
        if(now - lastPress < repeatInterval)
            continue;
        // Stored before delivery, so a nested call from the handler does not repeat the key again
        // at once.
        lastPress = now;
        if(m_onInputEvent) {
            m_inputEvent.reset(Fw::KeyPressInputEvent);
            m_inputEvent.keyCode = key;
            m_inputEvent.autoRepeatTicks = static_cast<uint32_t>(now - m_firstKeysPress[key]);
            deliver();
        }
    }
}

// Keeps the last normal geometry: while the window is maximized or fullscreen the stored values
// stay as they were.
void PlatformWindow::updateUnmaximizedCoords()
{
    if(m_maximized || m_fullscreen)
        return;
    m_unmaximizedSize = m_size;
    m_unmaximizedPos = m_position;
}

int PlatformWindow::loadMouseCursor(const std::string& file, const Point& hotSpot)
{
    const ImagePtr image = Image::load(file);
    if(!image) {
        QV_TRACE_ERROR(stdext::format("unable to load cursor image file %s", file));
        return -1;
    }
    return loadMouseCursor(image, hotSpot);
}

// The image must not be null; the overload that takes a file checks this before calling.
int PlatformWindow::loadMouseCursor(const ImagePtr& image, const Point& hotSpot)
{
    if(image->getBpp() != 4) {
        QV_TRACE_ERROR("the cursor image must have 4 channels");
        return -1;
    }
    if(image->getSize() != Size(32, 32)) {
        QV_TRACE_ERROR("the cursor image must have 32x32 dimension");
        return -1;
    }
    return createMouseCursor(image, hotSpot);
}

// Turns four-byte pixels into two one-bit planes. Only opaque white and all-zero pixels set a bit;
// other values leave both clear. The area must be a multiple of 8: 32 x 32 pixels give 128 bytes
// per plane.
PlatformWindow::CursorPlanes PlatformWindow::cursorPlanes(const uint8_t* rgba, const Size& size)
{
    const int pixels = size.area();
    CursorPlanes planes;
    planes.andPlane.assign(static_cast<size_t>(pixels / 8), 0);
    planes.xorPlane.assign(static_cast<size_t>(pixels / 8), 0);
    for(int i = 0; i < pixels; ++i) {
        const uint8_t* p = rgba + static_cast<size_t>(i) * 4;
        // The leftmost pixel is the highest bit: pixel 10 falls in byte 1 with 0x80 >> 2 = 0x20.
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (i % 8));
        if(p[0] == 0xff && p[1] == 0xff && p[2] == 0xff && p[3] == 0xff)
            planes.xorPlane[i / 8] |= bit;
        else if(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0)
            planes.andPlane[i / 8] |= bit;
    }
    return planes;
}

// Updates the flags first, because they decide whether the size is taken. Minimizing hides the
// window and so keeps the old size. Restoring and maximizing report the size even when it is
// unchanged; other changes only when it differs.
void PlatformWindow::processSizeChange(SizeChange change, const Size& size)
{
    bool forced = false;
    switch(change) {
    case SizeChange::Restored:
        m_maximized = false;
        m_visible = true;
        forced = true;
        break;
    case SizeChange::Minimized:
        m_visible = false;
        break;
    case SizeChange::Maximized:
        m_maximized = true;
        m_visible = true;
        forced = true;
        break;
    case SizeChange::Other:
        break;
    }

    // Keeps the stored size within 32 x 32 and 7680 x 4320: a report of 10 x 5000 becomes 32 x
    // 4320.
    const Size clamped(std::clamp(size.width(), 32, 7680), std::clamp(size.height(), 32, 4320));
    if(m_visible && (forced || clamped != m_size)) {
        m_size = clamped;
        if(m_onResize)
            m_onResize(m_size);
    }
}

// Keys are let go on gaining focus as well as on losing it, since their releases may have gone to
// another window. The flag is set first, so key-up handlers already see the new focus.
void PlatformWindow::processFocusChange(bool focused)
{
    m_focused = focused;
    releaseAllKeys();
}

// Only notifies; closing the window is left to the callback.
void PlatformWindow::processClose()
{
    if(m_onClose)
        m_onClose();
}

void PlatformWindow::processMouseMove(const Point& pos)
{
    // The size is -1 x -1 until first set, and std::clamp needs an upper bound not below the lower
    // one, hence the max with 0.
    const Point clamped(std::clamp(pos.x, 0, std::max(m_size.width(), 0)),
                        std::clamp(pos.y, 0, std::max(m_size.height(), 0)));
    m_inputEvent.reset(Fw::MouseMoveInputEvent);
    // Taken before mousePos is overwritten. From (5, 10), a report of (-3, 20) is clamped to (0,
    // 20) and gives a movement of (-5, 10).
    m_inputEvent.mouseMoved = clamped - m_inputEvent.mousePos;
    m_inputEvent.mousePos = clamped;
    deliver();
}

void PlatformWindow::processMouseButton(Fw::MouseButton button, bool pressed)
{
    m_inputEvent.reset(pressed ? Fw::MousePressInputEvent : Fw::MouseReleaseInputEvent);
    m_inputEvent.mouseButton = button;
    // The button indexes an array of four, so it must be below 4. The state changes before
    // delivery, so a handler that queries the button sees the new one.
    m_mouseButtonStates[button] = pressed;
    deliver();
}

void PlatformWindow::processMouseWheel(bool up)
{
    m_inputEvent.reset(Fw::MouseWheelInputEvent);
    // Wheel events name the middle button, but its pressed state is left alone.
    m_inputEvent.mouseButton = Fw::MouseMidButton;
    m_inputEvent.wheelDirection = up ? Fw::MouseWheelUp : Fw::MouseWheelDown;
    deliver();
}

void PlatformWindow::processKeyText(uint8_t character)
{
    // Control characters such as tab and enter are not text and produce no event here.
    if(character < 32)
        return;
    m_inputEvent.reset(Fw::KeyTextInputEvent);
    m_inputEvent.keyText.assign(1, static_cast<char>(character));
    deliver();
}
