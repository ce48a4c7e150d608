// The key-symbol table, the keypad rule and the modifier masks of the X keyboard.
#include "platform/x11keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <utility>

// Translates X key symbols and modifier state into the framework's keys and flags. fill() writes
// the fixed table into the caller's map, and translate() searches that map once it has ruled out
// the keypad, whose meaning depends on Num Lock. readModifierMapping() finds out which state bits
// this keyboard uses for Alt and Num Lock, and modifiers() relies on its result for Alt, so it has
// to run first and again after the mapping changes.
void X11KeyMap::fill(std::map<int, Fw::Key>& keyMap)
{
    static const std::pair<KeySym, Fw::Key> named[] = {
        {XK_Escape, Fw::KeyEscape},
        {XK_Tab, Fw::KeyTab},
        {XK_BackSpace, Fw::KeyBackspace},
        {XK_Return, Fw::KeyEnter},
        {XK_KP_Enter, Fw::KeyEnter},
        {XK_Insert, Fw::KeyInsert},
        {XK_Delete, Fw::KeyDelete},
        {XK_Pause, Fw::KeyPause},
        {XK_Print, Fw::KeyPrintScreen},
        {XK_Home, Fw::KeyHome},
        {XK_End, Fw::KeyEnd},
        {XK_Prior, Fw::KeyPageUp},
        {XK_Next, Fw::KeyPageDown},
        {XK_Up, Fw::KeyUp},
        {XK_Down, Fw::KeyDown},
        {XK_Left, Fw::KeyLeft},
        {XK_Right, Fw::KeyRight},
        {XK_Num_Lock, Fw::KeyNumLock},
        {XK_Scroll_Lock, Fw::KeyScrollLock},
        {XK_Caps_Lock, Fw::KeyCapsLock},
        {XK_Control_L, Fw::KeyCtrl},
        {XK_Control_R, Fw::KeyCtrl},
        {XK_Shift_L, Fw::KeyShift},
        {XK_Shift_R, Fw::KeyShift},
        {XK_Alt_L, Fw::KeyAlt},
        {XK_Alt_R, Fw::KeyAlt},
        {XK_Super_L, Fw::KeyMeta},
        {XK_Super_R, Fw::KeyMeta},
        {XK_Menu, Fw::KeyMenu},
        {XK_space, Fw::KeySpace},
        {XK_semicolon, Fw::KeySemicolon},
        {XK_equal, Fw::KeyEqual},
        {XK_comma, Fw::KeyComma},
        {XK_minus, Fw::KeyMinus},
        {XK_period, Fw::KeyPeriod},
        {XK_slash, Fw::KeySlash},
        {XK_grave, Fw::KeyGrave},
        {XK_bracketleft, Fw::KeyLeftBracket},
        {XK_backslash, Fw::KeyBackslash},
        {XK_bracketright, Fw::KeyRightBracket},
        {XK_apostrophe, Fw::KeyApostrophe},
        // Layouts with dead keys carry them unshifted on these two keys.
        {XK_dead_grave, Fw::KeyGrave},
        {XK_dead_acute, Fw::KeyApostrophe},
    };
    // Several symbols may lead to one key, as left and right Shift do. An entry the map already
    // has for a symbol is replaced.
    for(const auto& [sym, key] : named)
        keyMap[static_cast<int>(sym)] = key;
    for(int i = 0; i < 10; ++i)
        keyMap[XK_0 + i] = static_cast<Fw::Key>(Fw::Key0 + i);
    // Letters are consecutive on both sides: XK_a + 2 is XK_c and becomes KeyA + 2. Capitals are
    // not entered, so translate() needs the unshifted symbol.
    for(int i = 0; i < 26; ++i)
        keyMap[XK_a + i] = static_cast<Fw::Key>(Fw::KeyA + i);
    for(int i = 0; i < 5; ++i)
        keyMap[XK_F1 + i] = static_cast<Fw::Key>(Fw::KeyF1 + i);
    // XK_F6 + 6 is XK_F12. With two loops the framework's keys need to be consecutive only within
    // F1 to F5 and within F6 to F12.
    for(int i = 0; i < 7; ++i)
        keyMap[XK_F6 + i] = static_cast<Fw::Key>(Fw::KeyF6 + i);
}

Fw::Key X11KeyMap::translate(const std::map<int, Fw::Key>& keyMap, unsigned long keySym, bool numLock)
{
    // The keypad's navigation keys in the order of the digits they carry.
    static const KeySym keypad[] = {XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next, XK_KP_Left,
                                    XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,   XK_KP_Prior};
    // The index is the digit: XK_KP_Left at 4 gives KeyNumpad0 + 4. These are the symbols the keys
    // carry without Num Lock, so the caller passes them whatever the lock's state and reports that
    // in numLock.
    for(int i = 0; i < 10; ++i) {
        if(keySym == keypad[i])
            return numLock ? Fw::KeyUnknown : static_cast<Fw::Key>(Fw::KeyNumpad0 + i);
    }
    // The keypad's decimal key counts as the ordinary Delete while Num Lock is off.
    if(keySym == XK_KP_Delete)
        return numLock ? Fw::KeyUnknown : Fw::KeyDelete;
    const auto it = keyMap.find(static_cast<int>(keySym));
    return it == keyMap.end() ? Fw::KeyUnknown : it->second;
}

void X11KeyMap::readModifierMapping(Display* display)
{
    m_altMask = 0;
    m_numLockMask = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if(!map)
        return;
    for(int modifier = 0; modifier < 8; ++modifier) {
        for(int i = 0; i < map->max_keypermod; ++i) {
            // The map has eight rows of max_keypermod codes, for Shift, Lock, Control and Mod1 to
            // Mod5, with 0 in unused places. At 4 codes a row, Mod1 takes entries 12 to 15.
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if(code == 0)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
            // The row number is also the bit in an event's state: Num Lock in row 4 gives 1 << 4 =
            // 16, which is Mod2Mask.
            if(sym == XK_Num_Lock)
                m_numLockMask |= 1u << modifier;
            else if(sym == XK_Alt_L || sym == XK_Alt_R)
                m_altMask |= 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    // Alt is the first modifier bank on nearly every keyboard.
    if(m_altMask == 0)
        m_altMask = Mod1Mask;
}

// Each bit is tested on its own, so Control and Shift together (4 | 1 = 5) set both flags. Lock
// bits are not reported.
uint32_t X11KeyMap::modifiers(unsigned int state) const
{
    uint32_t flags = Fw::KeyboardNoModifier;
    if(state & ControlMask)
        flags |= Fw::KeyboardCtrlModifier;
    if(state & m_altMask)
        flags |= Fw::KeyboardAltModifier;
    if(state & ShiftMask)
        flags |= Fw::KeyboardShiftModifier;
    return flags;
}
