// The window's neutral logic without a window system: key repetition on a hand-stepped clock, size rules, input.
#include "platform/platformwindow.h"

#include "core/clock.h"
#include "support/manualtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The window-system half does nothing; the tests play the window system through the process calls.
class HeadlessWindow : public PlatformWindow {
public:
    void init(const std::string&) override {}
    void terminate() override {}
    void move(const Point&) override {}
    void resize(const Size&) override {}
    void show() override {}
    void hide() override {}
    void maximize() override {}
    void poll() override
    {
        // Key repeats and the unmaximized geometry are brought up to date only here, so a test
        // that changes either must poll before it checks.
        fireKeysPress();
        updateUnmaximizedCoords();
    }
    void swapBuffers() override {}
    void showMouse() override {}
    void hideMouse() override {}
    void setMouseCursor(int) override {}
    void restoreMouseCursor() override {}
    void setTitle(const std::string&) override {}
    void setMinimumSize(const Size&) override {}
    // Sets only the flag that the geometry tracking looks at; the size has to be changed by a
    // separate processSizeChange.
    void setFullscreen(bool fullscreen) override { m_fullscreen = fullscreen; }
    void setVerticalSync(bool) override {}
    void setIcon(const std::string&) override {}
    void setClipboardText(const std::string&) override {}
    Size getDisplaySize() override { return Size(1920, 1080); }
    std::string getClipboardText() override { return ""; }
    std::string getPlatformType() override { return "headless"; }
    int createMouseCursor(const ImagePtr&, const Point&) override { return -1; }

    using PlatformWindow::processFocusChange;
    using PlatformWindow::processKeyText;
    using PlatformWindow::processMouseButton;
    using PlatformWindow::processMouseMove;
    using PlatformWindow::processMouseWheel;
    using PlatformWindow::processMove;
    using PlatformWindow::processSizeChange;
    using PlatformWindow::SizeChange;
};

// The parts of an event that the key tests compare, with the clock reading at the moment of
// delivery.
struct Seen {
    Fw::InputEventType type;
    int key;
    uint32_t ticks;
    int64_t at;
};

class PlatformWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Takes a snapshot of the hand-stepped clock first, so that start and the times of later
        // events are on the same scale.
        time.nextFrame(0);
        start = g_clock.millis();
        window = std::make_unique<HeadlessWindow>();
        // Each event is stored twice: in seen with its time, for order and repetition, and in
        // events as a whole, for the remaining fields.
        window->setOnInputEvent([this](const InputEvent& event) {
            seen.push_back({event.type, event.keyCode, event.autoRepeatTicks, g_clock.millis()});
            events.push_back(event);
        });
    }

    void frame(int64_t millis)
    {
        // The clock moves before the poll, so the repeats fired in the poll already see the new
        // time.
        time.nextFrame(millis);
        window->poll();
    }
    std::vector<Fw::InputEventType> types() const
    {
        std::vector<Fw::InputEventType> out;
        for(const Seen& s : seen)
            out.push_back(s.type);
        return out;
    }

    // Declared before the window and so destroyed after it.
    qvtest::ManualTime time;
    int64_t start = 0;
    std::unique_ptr<HeadlessWindow> window;
    std::vector<Seen> seen;
    std::vector<InputEvent> events;
};

TEST_F(PlatformWindowTest, HeldKeyRepeatsOnFramesAtLeastThirtyMillisApart)
{
    window->processKeyDown(Fw::KeyA);
    // One key press gives two events, the second of which is the first of the repeating kind and
    // has 0 ticks.
    ASSERT_EQ(types(), (std::vector<Fw::InputEventType>{Fw::KeyDownInputEvent, Fw::KeyPressInputEvent}));
    EXPECT_EQ(seen[1].ticks, 0u);
    EXPECT_TRUE(window->isKeyPressed(Fw::KeyA));

    // The window system's own repeats add nothing.
    window->processKeyDown(Fw::KeyA);
    EXPECT_EQ(seen.size(), 2u);

    // Frames of 7 ms: the scan runs every 10 ms and a key repeats 30 ms after its last press.
    for(int i = 0; i < 60; ++i)
        frame(7);
    window->processKeyUp(Fw::KeyA);

    // 60 frames of 7 ms are 420 ms, and gaps of at most 42 ms leave room for nine repeats or more
    // besides the down, the first press and the up.
    ASSERT_GT(seen.size(), 8u);
    EXPECT_EQ(seen.back().type, Fw::KeyUpInputEvent);
    EXPECT_EQ(seen.back().key, Fw::KeyA);
    int64_t last = seen[1].at;
    uint32_t lastTicks = 0;
    // Starts after the down and the first press and stops before the last entry, which is the
    // key-up.
    for(size_t i = 2; i + 1 < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].type, Fw::KeyPressInputEvent);
        EXPECT_EQ(seen[i].key, Fw::KeyA);
        EXPECT_GE(seen[i].at - last, 30);
        // Times here are multiples of 7: the first frame past 30 ms is at 35, the one at 42 is
        // still allowed for the scan interval, and 49 would be a missed frame.
        EXPECT_LT(seen[i].at - last, 30 + 14) << "one repeat per due frame, not later";
        EXPECT_GT(seen[i].ticks, lastTicks);
        // Ticks count from the first press, not from the last repeat; no frame passed between
        // start and that press.
        EXPECT_EQ(seen[i].ticks, static_cast<uint32_t>(seen[i].at - start));
        last = seen[i].at;
        lastTicks = seen[i].ticks;
    }
    EXPECT_FALSE(window->isKeyPressed(Fw::KeyA));

    // Released keys stay quiet; a second release gives nothing.
    const size_t count = seen.size();
    // 100 ms is well past the repeat delay, so a key still tracked as held would show up here.
    frame(100);
    window->processKeyUp(Fw::KeyA);
    EXPECT_EQ(seen.size(), count);
}

TEST_F(PlatformWindowTest, ClockDoesNotMoveWithoutASnapshot)
{
    window->processKeyDown(Fw::KeyB);
    for(int i = 0; i < 5; ++i)
        window->poll();
    EXPECT_EQ(seen.size(), 2u) << "time advances only with the snapshot";
    frame(30);
    EXPECT_EQ(seen.size(), 3u);
    // A gap of exactly 30 ms is enough for a repeat.
    EXPECT_EQ(seen[2].ticks, 30u);
}

TEST_F(PlatformWindowTest, ModifierKeysAloneGiveNoKeyEventButMarkEveryEvent)
{
    const struct {
        Fw::Key key;
        uint32_t bit;
    } cases[] = {{Fw::KeyCtrl, Fw::KeyboardCtrlModifier},
                 {Fw::KeyAlt, Fw::KeyboardAltModifier},
                 {Fw::KeyShift, Fw::KeyboardShiftModifier}};
    // Collects the bits of the modifiers held so far, so each step checks that a new one is added
    // without losing the others.
    uint32_t all = 0;
    for(const auto& c : cases) {
        window->processKeyDown(c.key);
        all |= c.bit;
        EXPECT_EQ(window->getKeyboardModifiers(), static_cast<int>(all));
    }
    // Long enough for a repeat, if a modifier were tracked like an ordinary key.
    frame(100);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(window->isKeyPressed(Fw::KeyCtrl)) << "modifiers are not keys that repeat";

    window->processKeyDown(Fw::Key1);
    window->processMouseWheel(true);
    window->processKeyText('!');
    window->processKeyUp(Fw::Key1);
    // The down and press of Key1, the wheel, the text and the up make five.
    ASSERT_EQ(events.size(), 5u);
    for(const InputEvent& e : events)
        EXPECT_EQ(e.keyboardModifiers, all);

    for(const auto& c : cases) {
        window->processKeyUp(c.key);
        all &= ~c.bit;
        EXPECT_EQ(window->getKeyboardModifiers(), static_cast<int>(all));
    }
    // Letting go of the modifiers must not add an event either.
    EXPECT_EQ(events.size(), 5u);
}

TEST_F(PlatformWindowTest, NumLockReleaseLetsGoOfKeypadKeysFirst)
{
    // Numpad8 goes down before Numpad2, yet Numpad2 must be released first: the order of release
    // does not follow the order of the presses.
    window->processKeyDown(Fw::KeyNumpad8);
    window->processKeyDown(Fw::KeyNumpad2);
    window->processKeyDown(Fw::KeyA);
    // Num Lock is held here, so its own key-up has to come last, after those of the keypad keys.
    window->processKeyDown(Fw::KeyNumLock);
    seen.clear();

    window->processKeyUp(Fw::KeyNumLock);
    ASSERT_EQ(seen.size(), 3u);
    const int order[] = {Fw::KeyNumpad2, Fw::KeyNumpad8, Fw::KeyNumLock};
    for(size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].type, Fw::KeyUpInputEvent);
        EXPECT_EQ(seen[i].key, order[i]);
    }
    EXPECT_TRUE(window->isKeyPressed(Fw::KeyA));

    // Num Lock released while not held still lets go of the keypad.
    window->processKeyDown(Fw::KeyNumpad0);
    seen.clear();
    window->processKeyUp(Fw::KeyNumLock);
    // Num Lock was not down this time, so it gets no key-up of its own.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].key, Fw::KeyNumpad0);
}

TEST_F(PlatformWindowTest, FocusLossReleasesHeldKeysInAscendingOrder)
{
    for(Fw::Key key : {Fw::KeyZ, Fw::KeyEscape, Fw::KeyF6, Fw::Key5})
        window->processKeyDown(key);
    // The modifier and the mouse buttons are held to show that a focus change gives no event for
    // them.
    window->processKeyDown(Fw::KeyShift);
    window->processMouseButton(Fw::MouseLeftButton, true);
    window->processMouseButton(Fw::MouseMidButton, true);
    seen.clear();
    window->processFocusChange(true);
    EXPECT_TRUE(window->hasFocus());
    std::vector<int> released;
    // Anything other than a key-up is stored as -1, so a stray event would break the comparison
    // below.
    for(const Seen& s : seen)
        released.push_back(s.type == Fw::KeyUpInputEvent ? s.key : -1);
    EXPECT_EQ(released, (std::vector<int>{Fw::KeyEscape, Fw::Key5, Fw::KeyZ, Fw::KeyF6}));
    // Focus gain releases too.
    for(Fw::Key key : {Fw::KeyZ, Fw::KeyEscape, Fw::KeyF6, Fw::Key5})
        window->processKeyDown(key);
    window->processKeyDown(Fw::KeyShift);
    window->processMouseButton(Fw::MouseLeftButton, true);
    seen.clear();

    // A key-up handler that polls may release a later key itself; every key still gets one key-up.
    window->setOnInputEvent([this](const InputEvent& event) {
        seen.push_back({event.type, event.keyCode, 0, 0});
        // F6 is released from inside the key-up of Escape. It therefore comes second, before Key5
        // and KeyZ, and the running release must find it already up and skip it when its turn
        // comes.
        if(event.keyCode == Fw::KeyEscape)
            window->processKeyUp(Fw::KeyF6);
        // Asking for a key that is not held, in the middle of the release, must not change the
        // order or number of events.
        window->isKeyPressed(Fw::KeyPause);
    });
    window->processFocusChange(false);
    EXPECT_FALSE(window->hasFocus());
    ASSERT_EQ(seen.size(), 4u);
    const int order[] = {Fw::KeyEscape, Fw::KeyF6, Fw::Key5, Fw::KeyZ};
    for(size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].type, Fw::KeyUpInputEvent);
        EXPECT_EQ(seen[i].key, order[i]);
    }
    // The modifier and the buttons gave no events but must be cleared all the same, or they would
    // seem stuck when the focus returns.
    EXPECT_EQ(window->getKeyboardModifiers(), 0);
    for(int b = 0; b < 4; ++b)
        EXPECT_FALSE(window->isMouseButtonPressed(static_cast<Fw::MouseButton>(b)));
}

TEST_F(PlatformWindowTest, WithoutInputCallbackStatesAreTrackedAndNothingIsDelivered)
{
    window->setOnInputEvent(nullptr);
    window->processKeyDown(Fw::KeyQ);
    window->processMouseButton(Fw::MouseRightButton, true);
    // A repeat falls due in this frame with no callback set, so the missing receiver must be
    // tolerated there as well as on the direct events.
    frame(100);
    EXPECT_TRUE(window->isKeyPressed(Fw::KeyQ));
    EXPECT_TRUE(window->isMouseButtonPressed(Fw::MouseRightButton));
    window->processKeyUp(Fw::KeyQ);
    EXPECT_FALSE(window->isKeyPressed(Fw::KeyQ));
}

TEST_F(PlatformWindowTest, SizeIsClampedAndReportedWhenVisible)
{
    std::vector<Size> resized;
    window->setOnResize([&](const Size& size) { resized.push_back(size); });
    using Change = HeadlessWindow::SizeChange;

    // Before the first restore the window is not visible: nothing is stored.
    window->processSizeChange(Change::Other, Size(800, 600));
    // (-1, -1) is the size before one has been stored.
    EXPECT_EQ(window->getSize(), Size(-1, -1));
    EXPECT_TRUE(resized.empty());

    // The width is kept within 32 to 7680 and the height within 32 to 4320, so 10000 by 20 becomes
    // 7680 by 32.
    window->processSizeChange(Change::Restored, Size(10000, 20));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getSize(), Size(7680, 32));
    // 9000 by 10 is a different request but clamps to the same 7680 by 32. The comparison with the
    // old size is made after clamping, so nothing is reported.
    window->processSizeChange(Change::Other, Size(9000, 10));
    EXPECT_EQ(resized, (std::vector<Size>{Size(7680, 32)})) << "the same clamped size is reported once";

    const struct {
        Size given;
        Size stored;
    } cases[] = {{Size(31, 4321), Size(32, 4320)}, {Size(0, -5), Size(32, 32)}, {Size(640, 480), Size(640, 480)}};
    // The stored size goes from 7680x32 to 32x4320, 32x32 and 640x480. It changes each time, so
    // each case must report once.
    for(const auto& c : cases) {
        resized.clear();
        window->processSizeChange(Change::Other, c.given);
        EXPECT_EQ(window->getSize(), c.stored);
        EXPECT_EQ(resized, (std::vector<Size>{c.stored}));
    }
}

TEST_F(PlatformWindowTest, MinimiseAndRestore)
{
    std::vector<Size> resized;
    window->setOnResize([&](const Size& size) { resized.push_back(size); });
    using Change = HeadlessWindow::SizeChange;
    window->processSizeChange(Change::Restored, Size(640, 480));
    resized.clear();

    // The zero size that comes with minimising must not be stored or clamped to 32 by 32; the old
    // size stays for the restore.
    window->processSizeChange(Change::Minimized, Size(0, 0));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(resized.empty());
    EXPECT_EQ(window->getSize(), Size(640, 480));

    window->processSizeChange(Change::Restored, Size(640, 480));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(resized, (std::vector<Size>{Size(640, 480)})) << "restoring reports even an unchanged size";

    // Maximising and restoring at the same size are reported too: a change of state counts even
    // when the size does not change.
    window->processSizeChange(Change::Maximized, Size(640, 480));
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(resized.size(), 2u);
    window->processSizeChange(Change::Restored, Size(640, 480));
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(resized.size(), 3u);
}

TEST_F(PlatformWindowTest, UnmaximizedGeometryFollowsOnlyANormalWindow)
{
    using Change = HeadlessWindow::SizeChange;
    window->processSizeChange(Change::Restored, Size(640, 480));
    window->processMove(Point(10, 20));
    // The geometry is copied on a poll, not when the size or position changes.
    window->poll();
    EXPECT_EQ(window->getUnmaximizedSize(), Size(640, 480));
    EXPECT_EQ(window->getUnmaximizedPos(), Point(10, 20));

    window->processSizeChange(Change::Maximized, Size(1920, 1050));
    window->processMove(Point(0, 0));
    window->poll();
    EXPECT_EQ(window->getUnmaximizedSize(), Size(640, 480));
    // There is no poll between this restore and the switch to fullscreen. The position (0, 0) is
    // thus never seen in a normal window, and (10, 20) stays recorded.
    window->processSizeChange(Change::Restored, Size(640, 480));
    window->setFullscreen(true);
    window->processSizeChange(Change::Other, Size(1920, 1080));
    window->poll();
    EXPECT_EQ(window->getUnmaximizedSize(), Size(640, 480));
    EXPECT_EQ(window->getUnmaximizedPos(), Point(10, 20)) << "kept from before";
    // Leaving fullscreen does not bring the old geometry back: the next poll records the size and
    // position the window has at that moment.
    window->setFullscreen(false);
    window->poll();
    EXPECT_EQ(window->getUnmaximizedSize(), Size(1920, 1080));
    EXPECT_EQ(window->getUnmaximizedPos(), Point(0, 0));
}

TEST_F(PlatformWindowTest, MouseMovesAreClampedToTheClientArea)
{
    // The limits come from the window size, so it has to be set before any move.
    window->processSizeChange(HeadlessWindow::SizeChange::Restored, Size(640, 480));
    // moved is the difference between clamped positions, and each case starts where the one before
    // ended. From (10, 20) to (-5, 30) the pointer stops at (0, 30) and has moved (-10, 10), not
    // (-15, 10). The far edge belongs to the area, so x may be 640.
    const struct {
        Point given;
        Point pos;
        Point moved;
    } cases[] = {
        {Point(10, 20), Point(10, 20), Point(10, 20)},    {Point(-5, 30), Point(0, 30), Point(-10, 10)},
        {Point(700, -1), Point(640, 0), Point(640, -30)}, {Point(639, 500), Point(639, 480), Point(-1, 480)},
        {Point(640, 480), Point(640, 480), Point(1, 0)},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.given.x);
        events.clear();
        window->processMouseMove(c.given);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, Fw::MouseMoveInputEvent);
        EXPECT_EQ(events[0].mousePos, c.pos);
        EXPECT_EQ(events[0].mouseMoved, c.moved);
        EXPECT_EQ(window->getMousePosition(), c.pos);
    }
    // Other events carry the last position and no movement.
    events.clear();
    // The button event must not repeat the movement (1, 0) of the last case.
    window->processMouseButton(Fw::MouseLeftButton, true);
    EXPECT_EQ(events[0].mousePos, Point(640, 480));
    EXPECT_EQ(events[0].mouseMoved, Point(0, 0));
}

TEST_F(PlatformWindowTest, ButtonsWheelAndText)
{
    const struct {
        Fw::MouseButton button;
    } buttons[] = {{Fw::MouseLeftButton}, {Fw::MouseRightButton}, {Fw::MouseMidButton}};
    for(const auto& b : buttons) {
        events.clear();
        window->processMouseButton(b.button, true);
        EXPECT_TRUE(window->isMouseButtonPressed(b.button));
        window->processMouseButton(b.button, false);
        EXPECT_FALSE(window->isMouseButtonPressed(b.button));
        // Exactly one press and one release, each naming its button, with the state already
        // changed when the call returns.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].type, Fw::MousePressInputEvent);
        EXPECT_EQ(events[1].type, Fw::MouseReleaseInputEvent);
        EXPECT_EQ(events[0].mouseButton, b.button);
        EXPECT_EQ(events[1].mouseButton, b.button);
    }
    // Buttons outside the four states read released.
    for(int b : {0, 4, 7, 255})
        EXPECT_FALSE(window->isMouseButtonPressed(static_cast<Fw::MouseButton>(b)));

    events.clear();
    window->processMouseWheel(true);
    window->processMouseWheel(false);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].wheelDirection, Fw::MouseWheelUp);
    EXPECT_EQ(events[1].wheelDirection, Fw::MouseWheelDown);
    for(const InputEvent& e : events) {
        EXPECT_EQ(e.type, Fw::MouseWheelInputEvent);
        // Wheel events name the middle button although no button is pressed.
        EXPECT_EQ(e.mouseButton, Fw::MouseMidButton);
    }

    events.clear();
    // Codes below 32 are dropped, so 0x1b and 31 give nothing and four events remain. Codes above
    // 127 pass through as the single byte they are, without being turned into UTF-8.
    for(int c : {0x1b, 31, 32, int('a'), 0xe9, 0xff})
        window->processKeyText(static_cast<uint8_t>(c));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].keyText, " ");
    EXPECT_EQ(events[1].keyText, "a");
    EXPECT_EQ(events[2].keyText, "\xe9");
    EXPECT_EQ(events[3].keyText, "\xff");
    EXPECT_EQ(events[3].type, Fw::KeyTextInputEvent);
    EXPECT_EQ(events[3].keyCode, Fw::KeyUnknown);
}

TEST(PlatformWindowCursor, PlanesKeepWhiteTransparentAndBlack)
{
    // All bytes start at zero, which the planes treat as transparent, so only the pixels set below
    // stand out.
    std::vector<uint8_t> rgba(32 * 32 * 4, 0);
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        // Each pixel takes four bytes, in the order red, green, blue, alpha.
        uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    };
    // Pixel 0 opaque white, 1 all zero, 2 opaque red, 3 half-transparent white, 9 opaque black,
    // 10 transparent white; every other pixel all zero.
    set(0, 255, 255, 255, 255);
    set(2, 255, 0, 0, 255);
    set(3, 255, 255, 255, 128);
    set(9, 0, 0, 0, 255);
    set(10, 255, 255, 255, 0);
    const PlatformWindow::CursorPlanes planes = PlatformWindow::cursorPlanes(rgba.data(), Size(32, 32));
    // One bit for each of the 32 * 32 pixels makes 1024 / 8 = 128 bytes.
    ASSERT_EQ(planes.andPlane.size(), 128u);
    ASSERT_EQ(planes.xorPlane.size(), 128u);
    // The first pixel is the highest bit of its byte. Only the opaque white pixel 0 sets a bit
    // here; the half-transparent white pixel 3 does not.
    EXPECT_EQ(planes.xorPlane[0], 0x80);
    // The bits of pixels 1 and 4 to 7 are set: 0100 1111 = 0x4f. Pixels 2 (red) and 3 have no bit
    // in either plane and so end up black.
    EXPECT_EQ(planes.andPlane[0], 0x4f) << "pixels 1 and 4-7 are transparent";
    EXPECT_EQ(planes.xorPlane[1], 0x00);
    // Pixels 8 to 15 without 9 and 10 give 1001 1111 = 0x9f. Pixel 10 has an alpha of 0 but is not
    // transparent here, because its colour bytes are not zero.
    EXPECT_EQ(planes.andPlane[1], 0x9f) << "pixels 9 (black) and 10 (not all zero) are black";
    // All pixels from 16 on are untouched and must be transparent: AND bits set, XOR bits clear.
    for(size_t i = 2; i < 128; ++i) {
        EXPECT_EQ(planes.andPlane[i], 0xff);
        EXPECT_EQ(planes.xorPlane[i], 0x00);
    }
}

} // namespace
