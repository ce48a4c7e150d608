// One input event as the window hands it to the application, and the key, button and modifier codes it carries.
#pragma once

#include <cstdint>
#include <string>

#include "stdext/point.h"

namespace Fw {

// Defines the record that carries keyboard and mouse input, together with the codes used in it.
// The event type tells which fields matter, such as the key code for a key event or the movement
// for a mouse move. One record can serve successive events: reset clears what belongs to a single
// event, so a producer resets first and fills in the fields afterwards.
enum InputEventType : uint32_t {
    NoInputEvent = 0,
    KeyTextInputEvent,
    KeyDownInputEvent,
    KeyPressInputEvent,
    KeyUpInputEvent,
    MousePressInputEvent,
    MouseReleaseInputEvent,
    MouseMoveInputEvent,
    MouseWheelInputEvent
};

// Consecutive from 0 to 3, so a button can index an array of four states.
enum MouseButton : uint32_t {
    MouseNoButton = 0,
    MouseLeftButton,
    MouseRightButton,
    MouseMidButton
};

enum MouseWheelDirection : uint32_t {
    MouseNoWheel = 0,
    MouseWheelUp,
    MouseWheelDown
};

// Single bits, combined with a bitwise or: Ctrl with Shift is 1 | 4 = 5.
enum KeyboardModifier : uint32_t {
    KeyboardNoModifier = 0,
    KeyboardCtrlModifier = 1,
    KeyboardAltModifier = 2,
    KeyboardShiftModifier = 4
};

// Letters and digits are their upper-case ASCII codes, punctuation the code of its unshifted character.
enum Key : uint8_t {
    KeyUnknown = 0,
    KeyEscape = 1,
    KeyTab = 2,
    KeyBackspace = 3,
    KeyEnter = 5,
    KeyInsert = 6,
    KeyDelete = 7,
    KeyPause = 8,
    KeyPrintScreen = 9,
    KeyHome = 10,
    KeyEnd = 11,
    KeyPageUp = 12,
    KeyPageDown = 13,
    KeyUp = 14,
    KeyDown = 15,
    KeyLeft = 16,
    KeyRight = 17,
    KeyNumLock = 18,
    KeyScrollLock = 19,
    KeyCapsLock = 20,
    KeyCtrl = 21,
    KeyShift = 22,
    KeyAlt = 23,
    KeyMeta = 25,
    KeyMenu = 26,
    KeySpace = 32,
    KeyApostrophe = 39,
    KeyComma = 44,
    KeyMinus = 45,
    KeyPeriod = 46,
    KeySlash = 47,
    Key0 = 48,
    Key1,
    Key2,
    Key3,
    Key4,
    Key5,
    Key6,
    Key7,
    Key8,
    Key9,
    KeySemicolon = 59,
    KeyEqual = 61,
    KeyA = 65,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    KeyLeftBracket = 91,
    KeyBackslash = 92,
    KeyRightBracket = 93,
    KeyGrave = 96,
    KeyF1 = 128,
    KeyF2,
    KeyF3,
    KeyF4,
    KeyF5,
    // The numbering skips 133, so KeyF1 + n - 1 holds only up to F5; for F6 it would give 133,
    // which names no key.
    KeyF6 = 134,
    KeyF7,
    KeyF8,
    KeyF9,
    KeyF10,
    KeyF11,
    KeyF12,
    // The keypad digits stay consecutive, 141 to 150, so that code can loop over them.
    KeyNumpad0 = 141,
    KeyNumpad1,
    KeyNumpad2,
    KeyNumpad3,
    KeyNumpad4,
    KeyNumpad5,
    KeyNumpad6,
    KeyNumpad7,
    KeyNumpad8,
    KeyNumpad9
};

} // namespace Fw

struct InputEvent {
    // Keeps the modifiers and the cursor position, so every event carries the current ones.
    void reset(Fw::InputEventType eventType = Fw::NoInputEvent)
    {
        type = eventType;
        wheelDirection = Fw::MouseNoWheel;
        mouseButton = Fw::MouseNoButton;
        keyCode = Fw::KeyUnknown;
        keyText.clear();
        mouseMoved = Point();
        autoRepeatTicks = 0;
    }

    Fw::InputEventType type = Fw::NoInputEvent;
    Fw::MouseWheelDirection wheelDirection = Fw::MouseNoWheel;
    Fw::MouseButton mouseButton = Fw::MouseNoButton;
    Fw::Key keyCode = Fw::KeyUnknown;
    std::string keyText;
    // A set of KeyboardModifier bits, kept as an integer because a combination such as 5 has no
    // enumerator of its own.
    uint32_t keyboardModifiers = Fw::KeyboardNoModifier;
    Point mousePos;
    // Distance from the previous mousePos; zero unless the event is a move.
    Point mouseMoved;
    // Milliseconds a held key has been down when its press is repeated; 0 for the first press.
    uint32_t autoRepeatTicks = 0;
};
