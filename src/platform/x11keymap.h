// From X key symbols and modifier state to the engine's key codes and modifier flags.
#pragma once

#include <cstdint>
#include <map>

#include "platform/inputevent.h"

struct _XDisplay;

class X11KeyMap {
public:
    // The engine's code for every key symbol it knows; keypad keys are decided by translate.
    static void fill(std::map<int, Fw::Key>& keyMap);
    // keySym is the key's unshifted symbol, so Shift+1 is still the 1 key. With Num Lock on the keypad only types.
    static Fw::Key translate(const std::map<int, Fw::Key>& keyMap, unsigned long keySym, bool numLock);

    // Which modifier bits Alt and Num Lock sit on; read again when the server's mapping changes.
    void readModifierMapping(_XDisplay* display);
    uint32_t modifiers(unsigned int state) const;
    bool numLock(unsigned int state) const { return (state & m_numLockMask) != 0; }
    bool alt(unsigned int state) const { return (state & m_altMask) != 0; }

private:
    unsigned int m_altMask = 0;
    unsigned int m_numLockMask = 0;
};
