// X keys as the engine's key codes and typed text: the whole key table, the keypad rule, modifiers and repeats.
#include "platform/x11keymap.h"

#include "support/windowfixture.h"

#include <X11/XKBlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One key event as the tests compare it; text events carry their text, key events their code.
struct Seen {
    Fw::InputEventType type;
    int key;
    std::string text;
    uint32_t modifiers;

    bool operator==(const Seen& o) const
    {
        return type == o.type && key == o.key && text == o.text && modifiers == o.modifiers;
    }
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{" << s.type << " " << s.key << " '" << s.text << "' " << s.modifiers << "}";
}

std::vector<Seen> pressed(int key, const std::string& text = "", uint32_t modifiers = 0)
{
    std::vector<Seen> seen;
    if(key != 0) {
        seen.push_back({Fw::KeyDownInputEvent, key, "", modifiers});
        seen.push_back({Fw::KeyPressInputEvent, key, "", modifiers});
    }
    if(!text.empty())
        seen.push_back({Fw::KeyTextInputEvent, 0, text, modifiers});
    if(key != 0)
        seen.push_back({Fw::KeyUpInputEvent, key, "", modifiers});
    return seen;
}

class X11KeyMapTest : public qvtest::X11WindowTest {
protected:
    // Taps the key with the held ones around it; returns the key events it gave, up to a marker wheel step.
    std::vector<Seen> tap(KeySym sym, std::initializer_list<KeySym> held = {})
    {
        events.clear();
        for(KeySym h : held)
            driver.key(h, true);
        driver.key(sym, true);
        driver.key(sym, false);
        for(auto it = std::rbegin(held); it != std::rend(held); ++it)
            driver.key(*it, false);
        driver.button(4, true);
        driver.button(4, false);
        EXPECT_TRUE(frameUntil([this] { return !events.empty() && events.back().type == Fw::MouseWheelInputEvent; }))
            << XKeysymToString(sym);
        std::vector<Seen> seen;
        for(const InputEvent& e : events) {
            if(e.type >= Fw::KeyTextInputEvent && e.type <= Fw::KeyUpInputEvent)
                seen.push_back({e.type, e.keyCode, e.keyText, e.keyboardModifiers});
        }
        return seen;
    }
};

TEST_F(X11KeyMapTest, EveryKeyOfTheTable)
{
    showFocused();
    struct Case {
        KeySym sym;
        int key;
        std::string text;
    };
    std::vector<Case> cases = {
        {XK_Escape, 1, ""},       {XK_Tab, 2, ""},           {XK_BackSpace, 3, ""},    {XK_Return, 5, ""},
        {XK_KP_Enter, 5, ""},     {XK_Insert, 6, ""},        {XK_Delete, 7, ""},       {XK_Pause, 8, ""},
        {XK_Print, 9, ""},        {XK_Home, 10, ""},         {XK_End, 11, ""},         {XK_Prior, 12, ""},
        {XK_Next, 13, ""},        {XK_Up, 14, ""},           {XK_Down, 15, ""},        {XK_Left, 16, ""},
        {XK_Right, 17, ""},       {XK_Scroll_Lock, 19, ""},  {XK_Super_L, 25, ""},     {XK_Super_R, 25, ""},
        {XK_Menu, 26, ""},        {XK_space, 32, " "},       {XK_semicolon, 59, ";"},  {XK_equal, 61, "="},
        {XK_comma, 44, ","},      {XK_minus, 45, "-"},       {XK_period, 46, "."},     {XK_slash, 47, "/"},
        {XK_grave, 96, "`"},      {XK_bracketleft, 91, "["}, {XK_backslash, 92, "\\"}, {XK_bracketright, 93, "]"},
        {XK_apostrophe, 39, "'"},
    };
    for(int i = 0; i < 10; ++i)
        cases.push_back({static_cast<KeySym>(XK_0 + i), '0' + i, std::string(1, static_cast<char>('0' + i))});
    for(int i = 0; i < 26; ++i)
        cases.push_back({static_cast<KeySym>(XK_a + i), 'A' + i, std::string(1, static_cast<char>('a' + i))});
    for(int i = 0; i < 5; ++i)
        cases.push_back({static_cast<KeySym>(XK_F1 + i), 128 + i, ""});
    for(int i = 0; i < 7; ++i)
        cases.push_back({static_cast<KeySym>(XK_F6 + i), 134 + i, ""});
    for(const Case& c : cases)
        EXPECT_EQ(tap(c.sym), pressed(c.key, c.text)) << XKeysymToString(c.sym);

    // Caps Lock is a key of its own and changes only the text.
    EXPECT_EQ(tap(XK_Caps_Lock), pressed(20));
    EXPECT_EQ(tap(XK_q), pressed('Q', "Q"));
    EXPECT_EQ(tap(XK_Caps_Lock), pressed(20));
    EXPECT_EQ(tap(XK_q), pressed('Q', "q"));
}

TEST_F(X11KeyMapTest, ModifiersMarkEveryEventAndChangeOnlyTheText)
{
    showFocused();
    // The unshifted symbol names the key: Shift+1 is still 49.
    EXPECT_EQ(tap(XK_1, {XK_Shift_L}), pressed('1', "!", Fw::KeyboardShiftModifier));
    EXPECT_EQ(tap(XK_slash, {XK_Shift_R}), pressed('/', "?", Fw::KeyboardShiftModifier));
    // Control characters are no text; Alt combinations are commands and type nothing.
    EXPECT_EQ(tap(XK_a, {XK_Control_L}), pressed('A', "", Fw::KeyboardCtrlModifier));
    EXPECT_EQ(tap(XK_a, {XK_Alt_L}), pressed('A', "", Fw::KeyboardAltModifier));
    EXPECT_EQ(tap(XK_F4, {XK_Control_R, XK_Alt_R, XK_Shift_L}),
              pressed(131, "", Fw::KeyboardCtrlModifier | Fw::KeyboardAltModifier | Fw::KeyboardShiftModifier));
    // Modifier keys alone give nothing.
    EXPECT_TRUE(tap(XK_Shift_L).empty());
    EXPECT_TRUE(tap(XK_Control_R).empty());
    EXPECT_TRUE(tap(XK_Alt_L).empty());
    EXPECT_EQ(window.getKeyboardModifiers(), 0);
}

TEST_F(X11KeyMapTest, KeypadFollowsNumLock)
{
    showFocused();
    const KeySym navigation[] = {XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next, XK_KP_Left,
                                 XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,   XK_KP_Prior};
    // Num Lock off: the navigation keys are keypad codes 141..150, Shift or not; the decimal key is Delete.
    for(int i = 0; i < 10; ++i) {
        EXPECT_EQ(tap(navigation[i]), pressed(141 + i)) << i;
        const std::vector<Seen> shifted = tap(navigation[i], {XK_Shift_L});
        ASSERT_GE(shifted.size(), 3u);
        EXPECT_EQ(shifted.front(), (Seen{Fw::KeyDownInputEvent, 141 + i, "", Fw::KeyboardShiftModifier}));
        EXPECT_EQ(shifted.back(), (Seen{Fw::KeyUpInputEvent, 141 + i, "", Fw::KeyboardShiftModifier}));
    }
    EXPECT_EQ(tap(XK_KP_Delete), pressed(7));

    // Num Lock on: the keypad types digits and gives no key, with Shift it gives nothing.
    EXPECT_EQ(tap(XK_Num_Lock), pressed(18));
    for(int i = 0; i < 10; ++i) {
        EXPECT_EQ(tap(navigation[i]), pressed(0, std::to_string(i))) << i;
        EXPECT_TRUE(tap(navigation[i], {XK_Shift_L}).empty()) << i;
    }
    EXPECT_EQ(tap(XK_KP_Delete), pressed(0, "."));
    EXPECT_EQ(tap(XK_KP_Enter), pressed(5));

    // The operator keys never are keys of their own.
    for(auto [sym, text] :
        {std::pair{XK_KP_Add, "+"}, {XK_KP_Subtract, "-"}, {XK_KP_Multiply, "*"}, {XK_KP_Divide, "/"}})
        EXPECT_EQ(tap(sym), pressed(0, text));
    EXPECT_EQ(tap(XK_Num_Lock), pressed(18));
}

TEST_F(X11KeyMapTest, NumLockReleaseLetsGoOfHeldKeypadKeys)
{
    showFocused();
    driver.key(XK_KP_Up, true);
    driver.key(XK_Num_Lock, true);
    ASSERT_TRUE(frameUntil([this] { return window.isKeyPressed(Fw::KeyNumLock); }));
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyNumpad8));
    events.clear();
    driver.key(XK_Num_Lock, false);
    ASSERT_TRUE(frameUntil([this] { return !window.isKeyPressed(Fw::KeyNumLock); }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, Fw::KeyUpInputEvent);
    EXPECT_EQ(events[0].keyCode, Fw::KeyNumpad8);
    EXPECT_EQ(events[1].keyCode, Fw::KeyNumLock);
    // Its own release, now under Num Lock, is no key any more.
    events.clear();
    driver.key(XK_KP_Up, false);
    driver.button(4, true);
    driver.button(4, false);
    ASSERT_TRUE(frameUntil([this] { return !events.empty(); }));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, Fw::MouseWheelInputEvent);
    driver.key(XK_Num_Lock, true);
    driver.key(XK_Num_Lock, false);
}

TEST_F(X11KeyMapTest, ServerRepeatsTypeButNeverReleaseOrPressTheKeyAgain)
{
    showFocused();
    XkbSetAutoRepeatRate(driver.display(), XkbUseCoreKbd, 100, 20);
    XSync(driver.display(), False);
    driver.key(XK_x, true);
    driver.key(XK_Shift_L, true);
    // Long enough for the server to repeat and for the engine's own repetition.
    int texts = 0;
    frameUntil(
        [&] {
            texts = 0;
            for(const InputEvent& e : events)
                texts += e.type == Fw::KeyTextInputEvent;
            return texts >= 4;
        },
        3000);
    driver.key(XK_x, false);
    driver.key(XK_Shift_L, false);
    ASSERT_TRUE(frameUntil([this] { return !window.isKeyPressed(Fw::KeyX); }));

    int downs = 0, ups = 0, presses = 0;
    uint32_t lastTicks = 0;
    for(const InputEvent& e : events) {
        downs += e.type == Fw::KeyDownInputEvent;
        ups += e.type == Fw::KeyUpInputEvent;
        if(e.type == Fw::KeyPressInputEvent) {
            ++presses;
            EXPECT_TRUE(presses == 1 || e.autoRepeatTicks > lastTicks);
            lastTicks = e.autoRepeatTicks;
        }
        if(e.type == Fw::KeyTextInputEvent) {
            EXPECT_TRUE(e.keyText == "x" || e.keyText == "X") << e.keyText;
        }
    }
    EXPECT_GE(texts, 4) << "the server repeated the key";
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_GE(presses, 3);
    EXPECT_EQ(events.back().type, Fw::KeyUpInputEvent);
}

// A layout with dead keys and AltGr, composed through the input method of a UTF-8 locale.
class X11KeyMapComposeTest : public X11KeyMapTest {
protected:
    void SetUp() override
    {
        qvtest::runToEnd({"setxkbmap", "-layout", "us", "-variant", "intl"});
        setenv("LC_ALL", "C.UTF-8", 1);
        X11KeyMapTest::SetUp();
    }
    void TearDown() override
    {
        X11KeyMapTest::TearDown();
        unsetenv("LC_ALL");
    }
};

TEST_F(X11KeyMapComposeTest, DeadKeysAndAltGrTypeLatin1)
{
    showFocused();
    // The dead key itself is a key; its text comes with the next key.
    EXPECT_EQ(tap(XK_dead_acute), pressed('\''));
    EXPECT_EQ(tap(XK_e), pressed('E', "\xe9"));
    // AltGr is no Alt: it still types.
    EXPECT_EQ(tap(XK_q, {XK_ISO_Level3_Shift}), pressed('Q', "\xe4"));
    // A character beyond Latin-1 types nothing.
    tap(XK_6, {XK_Shift_L});
    EXPECT_EQ(tap(XK_w, {XK_Shift_L}), pressed('W', "", Fw::KeyboardShiftModifier));
}

} // namespace
