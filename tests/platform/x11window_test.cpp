// The X11 window on its own Xvfb: properties read back by other clients, geometry, mouse, focus, window managers.
#include "platform/x11window.h"

#include "core/clock.h"
#include "support/logcapture.h"
#include "support/windowfixture.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

using qvtest::X11WindowTest;

TEST_F(X11WindowTest, PropertiesAsOtherClientsReadThem)
{
    EXPECT_EQ(window.getPlatformType(), "X11-GLX");
    // The engine's text is Latin-1. The single byte e9 has to leave as the two bytes c3 a9 in
    // _NET_WM_NAME and unchanged in WM_NAME, so the two checks together catch a missing conversion
    // as well as a doubled one.
    window.setTitle("Tavirn caf\xe9");
    EXPECT_EQ(xprop("WM_CLASS"), "WM_CLASS(STRING) = \"qvclient\", \"qvclient\"\n");
    EXPECT_EQ(xprop("_NET_WM_PID"), "_NET_WM_PID(CARDINAL) = " + std::to_string(getpid()) + "\n");
    EXPECT_EQ(xprop("_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"Tavirn caf\xc3\xa9\"\n");

    // WM_NAME is Latin-1 on the wire.
    XTextProperty name;
    ASSERT_TRUE(XGetWMName(driver.display(), window.windowId(), &name));
    EXPECT_EQ(name.encoding, XA_STRING);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name.value), name.nitems), "Tavirn caf\xe9");
    // Xlib allocates the value and the caller frees it. The string above has already copied its
    // nitems bytes.
    XFree(name.value);

    XSizeHints hints;
    long supplied = 0;
    // The hints start uninitialised and are filled in when the property exists, so the result has
    // to be asserted before a field is read.
    ASSERT_TRUE(XGetWMNormalHints(driver.display(), window.windowId(), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 600);
    EXPECT_EQ(hints.min_height, 480);
    // Static gravity makes a requested position mean the client area rather than the manager's
    // frame. The move through the window manager further down relies on it.
    EXPECT_EQ(hints.win_gravity, StaticGravity);
    const std::vector<std::string> protocols = driver.atomNames(window.windowId(), "WM_PROTOCOLS");
    // The whole list is compared, so supporting another protocol means extending this expectation.
    EXPECT_EQ(protocols, std::vector<std::string>{"WM_DELETE_WINDOW"});
}

TEST_F(X11WindowTest, StartsHiddenCentredAndShowsWithOneResize)
{
    EXPECT_EQ(window.getSize(), Size(600, 480));
    // Half of the free space on each axis: (1280 - 600) / 2 = 340 and (1024 - 480) / 2 = 272.
    // Later tests write 340 and 272 as the window's origin, so another screen size or default size
    // changes them too.
    EXPECT_EQ(window.getPosition(), Point((1280 - 600) / 2, (1024 - 480) / 2));
    EXPECT_EQ(window.getDisplaySize(), Size(1280, 1024));
    EXPECT_EQ(window.getDisplayWidth(), 1280);
    EXPECT_EQ(window.getDisplayHeight(), 1024);
    // That nothing happens cannot be waited for, so a fixed number of frames gives a stray map or
    // draw the chance to show up.
    for(int i = 0; i < 20; ++i)
        frame();
    EXPECT_FALSE(window.isVisible()) << "a hidden window is not drawn into";
    XWindowAttributes attributes;
    XGetWindowAttributes(driver.display(), window.windowId(), &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    EXPECT_EQ(attributes.depth, 24) << "the alpha bits never reach the desktop";

    window.show();
    ASSERT_TRUE(frameUntil([this] { return window.isVisible(); }));
    // Comparing the full list proves that showing reports the size, although it did not change,
    // and reports it once.
    EXPECT_EQ(resized, std::vector<Size>{Size(600, 480)});
    EXPECT_EQ(window.getPosition(), serverPosition());
    EXPECT_EQ(window.getPosition(), Point(340, 272));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(600, 480));

    window.hide();
    ASSERT_TRUE(frameUntil([this] { return !window.isVisible(); }));
    EXPECT_EQ(resized.size(), 1u);
}

TEST_F(X11WindowTest, GeometryChangesArriveAtALaterPoll)
{
    showFocused();
    window.move(Point(100, 50));
    // No frame may run between the move and this check: the request is out, but its answer has not
    // been read yet.
    EXPECT_EQ(window.getPosition(), Point(340, 272)) << "stored when the server answers";
    ASSERT_TRUE(frameUntil([this] { return window.getPosition() == Point(100, 50); }));
    EXPECT_EQ(serverPosition(), Point(100, 50));
    EXPECT_EQ(window.getSize(), Size(600, 480)) << "a move keeps the size";

    window.resize(Size(800, 600));
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(800, 600); }));
    EXPECT_EQ(window.getPosition(), Point(100, 50)) << "a resize keeps the top-left corner";
    // The exact list needs the recorded sizes to be empty when showFocused returns. It also proves
    // that the move before it reported no resize.
    EXPECT_EQ(resized, std::vector<Size>{Size(800, 600)});
    EXPECT_EQ(window.getUnmaximizedSize(), Size(800, 600));
    EXPECT_EQ(window.getUnmaximizedPos(), Point(100, 50));

    // Below the minimum size a resize is ignored; a smaller minimum lets it through.
    window.resize(Size(500, 600));
    // Each request is too small on one axis: 500 is below 600 in width, 400 below 480 in height.
    // Both are dropped whole; raising the short side instead would have given 600x600 and then
    // 800x480.
    window.resize(Size(800, 400));
    for(int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(window.getSize(), Size(800, 600));
    window.setMinimumSize(Size(300, 200));
    window.resize(Size(500, 400));
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(500, 400); }));
    XSizeHints hints;
    long supplied = 0;
    XGetWMNormalHints(driver.display(), window.windowId(), &hints, &supplied);
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.min_height, 200);

    // The server's size beyond the engine's limit is clamped.
    window.setMinimumSize(Size(1, 1));
    // The minimum had to go down to 1x1 first, or the width of 20 would be ignored like the
    // requests above. Each axis is then clamped by itself: 20 is raised to 32 and 8000 is cut to
    // 4320.
    window.resize(Size(20, 8000));
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(32, 4320); }));
}

TEST_F(X11WindowTest, MouseButtonsWheelAndMoves)
{
    showFocused();
    // The driver moves the pointer in screen coordinates and the window reports its own: 350 - 340
    // = 10 and 292 - 272 = 20.
    driver.moveTo(340 + 10, 272 + 20);
    ASSERT_TRUE(frameUntil([this] { return !events.empty(); }));
    EXPECT_EQ(events.back().type, Fw::MouseMoveInputEvent);
    EXPECT_EQ(window.getMousePosition(), Point(10, 20));

    const struct {
        unsigned int xButton;
        Fw::MouseButton button;
    } buttons[] = {{Button1, Fw::MouseLeftButton}, {Button2, Fw::MouseMidButton}, {Button3, Fw::MouseRightButton}};
    for(const auto& b : buttons) {
        SCOPED_TRACE(b.xButton);
        // Clearing for each button lets the press be event 0 and the release event 1, and makes
        // the count below show any extra event.
        events.clear();
        driver.button(b.xButton, true);
        ASSERT_TRUE(frameUntil([this] { return !events.empty(); }));
        EXPECT_TRUE(window.isMouseButtonPressed(b.button));
        driver.button(b.xButton, false);
        ASSERT_TRUE(frameUntil([this] { return events.size() >= 2; }));
        EXPECT_FALSE(window.isMouseButtonPressed(b.button));
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].type, Fw::MousePressInputEvent);
        EXPECT_EQ(events[1].type, Fw::MouseReleaseInputEvent);
        EXPECT_EQ(events[0].mouseButton, b.button);
        EXPECT_EQ(events[1].mouseButton, b.button);
        EXPECT_EQ(events[0].mousePos, Point(10, 20));
    }

    // Wheel steps are presses of buttons 4 and 5; their releases and buttons 6 to 9 give nothing.
    events.clear();
    for(unsigned int b : {4u, 5u, 6u, 7u, 8u, 9u}) {
        driver.button(b, true);
        driver.button(b, false);
    }
    // A lone Shift gives no input event, so it can follow the buttons without disturbing the
    // count.
    driver.key(XK_Shift_L, true);
    driver.key(XK_Shift_L, false);
    ASSERT_TRUE(frameUntil([this] { return window.getKeyboardModifiers() == 0 && !events.empty(); }));
    // The wait above can end at the first wheel step, when no modifier is down. These frames let
    // the rest of the queue arrive, so that both missing and surplus events show in the count.
    for(int i = 0; i < 10; ++i)
        frame();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].wheelDirection, Fw::MouseWheelUp);
    EXPECT_EQ(events[1].wheelDirection, Fw::MouseWheelDown);
    for(const InputEvent& e : events) {
        EXPECT_EQ(e.type, Fw::MouseWheelInputEvent);
        // A wheel step carries the middle button as its button, and its direction is in
        // wheelDirection.
        EXPECT_EQ(e.mouseButton, Fw::MouseMidButton);
    }

    // With a button held the window keeps hearing the pointer outside, clamped to its edges.
    driver.button(Button1, true);
    // The window covers x 340 to 940 and y 272 to 752. The point 300,250 lies left of and above it
    // and becomes 0,0; x 1040 is 700 inside coordinates and becomes 600; the last one is below it
    // and becomes y 480. The far edge is the full width or height, not one less.
    const struct {
        int x, y;
        Point pos;
    } moves[] = {{300, 250, Point(0, 0)}, {340 + 700, 272 + 30, Point(600, 30)}, {340 + 5, 272 + 900, Point(5, 480)}};
    for(const auto& m : moves) {
        events.clear();
        driver.moveTo(m.x, m.y);
        ASSERT_TRUE(frameUntil([&] { return !events.empty() && events.back().mousePos == m.pos; }))
            << m.pos.x << "," << m.pos.y;
        EXPECT_EQ(events.back().type, Fw::MouseMoveInputEvent);
    }
    driver.moveTo(340 + 7, 272 + 9);
    ASSERT_TRUE(frameUntil([this] { return window.getMousePosition() == Point(7, 9); }));
    // The movement is measured from the last clamped position, not from where the pointer really
    // was: 7 - 5 = 2 and 9 - 480 = -471.
    EXPECT_EQ(events.back().mouseMoved, Point(2, -471));
    driver.button(Button1, false);
    ASSERT_TRUE(frameUntil([this] { return !window.isMouseButtonPressed(Fw::MouseLeftButton); }));
}

TEST_F(X11WindowTest, ModifiersRideOnMouseEvents)
{
    showFocused();
    driver.moveTo(340 + 1, 272 + 1);
    driver.key(XK_Control_L, true);
    driver.key(XK_Alt_L, true);
    // A second position, different from the first, guarantees a move made after both keys went
    // down. Waiting for it makes the last event the one that must carry the modifiers.
    driver.moveTo(340 + 2, 272 + 2);
    ASSERT_TRUE(frameUntil([this] { return window.getMousePosition() == Point(2, 2); }));
    EXPECT_EQ(events.back().keyboardModifiers, Fw::KeyboardCtrlModifier | Fw::KeyboardAltModifier);
    driver.key(XK_Shift_R, true);
    driver.button(Button3, true);
    ASSERT_TRUE(frameUntil([this] { return window.isMouseButtonPressed(Fw::MouseRightButton); }));
    EXPECT_EQ(events.back().keyboardModifiers,
              Fw::KeyboardCtrlModifier | Fw::KeyboardAltModifier | Fw::KeyboardShiftModifier);
    // The keys go up before the button so that the button's release is the event showing zero. In
    // the other order it would still carry Ctrl, Alt and Shift.
    for(KeySym sym : {XK_Control_L, XK_Alt_L, XK_Shift_R})
        driver.key(sym, false);
    driver.button(Button3, false);
    ASSERT_TRUE(frameUntil([this] { return !window.isMouseButtonPressed(Fw::MouseRightButton); }));
    EXPECT_EQ(events.back().keyboardModifiers, 0u);
    for(const InputEvent& e : events)
        EXPECT_NE(e.type, Fw::KeyDownInputEvent) << "modifier keys alone give no key event";
}

TEST_F(X11WindowTest, FocusLossReleasesHeldKeys)
{
    showFocused();
    driver.key(XK_z, true);
    driver.key(XK_Escape, true);
    driver.button(Button1, true);
    // All three have to be seen as held before the events are cleared; otherwise a late press
    // could land among the releases collected below.
    ASSERT_TRUE(frameUntil([this] {
        return window.isKeyPressed(Fw::KeyZ) && window.isKeyPressed(Fw::KeyEscape) &&
               window.isMouseButtonPressed(Fw::MouseLeftButton);
    }));
    events.clear();

    driver.focus(PointerRoot);
    ASSERT_TRUE(frameUntil([this] { return !window.hasFocus(); }));
    std::vector<int> released;
    for(const InputEvent& e : events) {
        if(e.type == Fw::KeyUpInputEvent)
            released.push_back(e.keyCode);
    }
    // The order is part of the expectation: Escape went down second and has the lower code, and it
    // is released before Z.
    EXPECT_EQ(released, (std::vector<int>{Fw::KeyEscape, Fw::KeyZ}));
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyZ));
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseLeftButton));
    // The server still holds the button and the keys, since the window released them in its own
    // state alone. They are let go before the focus returns so that it comes back with nothing
    // held.
    driver.button(Button1, false);
    driver.key(XK_z, false);
    driver.key(XK_Escape, false);

    driver.focus(window.windowId());
    ASSERT_TRUE(frameUntil([this] { return window.hasFocus(); }));
}

TEST_F(X11WindowTest, CloseRequestCallsTheCloseCallback)
{
    int closed = 0;
    window.setOnClose([&] { ++closed; });
    showFocused();
    XEvent event{};
    // This is the message a window manager sends for its close button: the protocol atom goes into
    // the first data item and a time into the second. Xlib takes format 32 items as longs,
    // whatever the width of long.
    event.xclient.type = ClientMessage;
    event.xclient.window = window.windowId();
    event.xclient.message_type = XInternAtom(driver.display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(driver.display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, so the window need not have selected anything for it.
    XSendEvent(driver.display(), window.windowId(), False, NoEventMask, &event);
    // The request may still sit in the driver's output buffer, and running frames serves the
    // window rather than the driver. The sync gets it to the server before the wait starts.
    XSync(driver.display(), False);
    ASSERT_TRUE(frameUntil([&] { return closed == 1; }));
    EXPECT_TRUE(window.isVisible()) << "the window is not destroyed by the request";
}

TEST_F(X11WindowTest, OpenGLContextDrawsIntoTheWindow)
{
    showFocused();
    // Each start value differs from the expected one, so a query that writes nothing fails. Depth
    // and stencil start at -1 because 0 is their right answer.
    GLint alpha = 0, doubleBuffer = 0, depth = -1, stencil = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffer);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(alpha, 8);
    EXPECT_TRUE(doubleBuffer);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(stencil, 0);

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    window.swapBuffers();
    // The pixel is read back outside OpenGL, so the drawing commands have to be complete before
    // the image is fetched.
    glFinish();
    XImage* image = XGetImage(driver.display(), window.windowId(), 10, 10, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The mask drops everything above the 24 colour bits, leaving full red as 0xff0000.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xffffff, 0xff0000u);
    XDestroyImage(image);

    // Vertical sync through whichever swap-control extension the driver names.
    const char* extensions = glXQueryExtensionsString(driver.display(), DefaultScreen(driver.display()));
    window.setVerticalSync(true);
    // The interval is read back through the EXT extension's drawable attribute. Where the driver
    // does not offer it, the test still makes the call above but has no value to compare.
    if(extensions && std::strstr(extensions, "GLX_EXT_swap_control")) {
        unsigned int interval = 0;
        glXQueryDrawable(glXGetCurrentDisplay(), window.windowId(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(interval, 1u);
        window.setVerticalSync(false);
        glXQueryDrawable(glXGetCurrentDisplay(), window.windowId(), GLX_SWAP_INTERVAL_EXT, &interval);
        EXPECT_EQ(interval, 0u);
    }
}

TEST_F(X11WindowTest, IconGoesOutAsArgbItemsAndTooLargeIsRefused)
{
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4};
    window.setIconPixels(rgba, Size(2, 2));
    // Width and height come first, then one item per pixel with alpha on top. The bytes 1, 2, 3, 4
    // become 0x04010203, which exposes swapped channels, and the half-transparent green keeps its
    // ff, so colours are not multiplied by alpha.
    EXPECT_EQ(driver.longs(window.windowId(), "_NET_WM_ICON"),
              (std::vector<unsigned long>{2, 2, 0xffff0000, 0x8000ff00, 0x000000ff, 0x04010203}));

    // The size is 2048 * 2048 * 4 = 16777216 bytes of pixels. A request beyond the server's limit
    // has no return value to report it, so the refusal has to come before anything is sent.
    std::vector<uint8_t> huge(2048u * 2048u * 4u, 255);
    window.setIconPixels(huge.data(), Size(2048, 2048));
    bool logged = false;
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        logged |= line.message.find("the app icon is too large for the X server") != std::string::npos;
    EXPECT_TRUE(logged);
    // Six items are the two sizes and four pixels of the first icon.
    EXPECT_EQ(driver.longs(window.windowId(), "_NET_WM_ICON").size(), 6u) << "the icon stays as it was";
}

// Without a window manager the window takes the display itself and records the state in _NET_WM_STATE.
TEST_F(X11WindowTest, MaximizeAndFullscreenWithoutAWindowManager)
{
    showFocused();
    window.maximize();
    // Flag and size are awaited together, because the flag alone does not show that the new
    // geometry has arrived.
    ASSERT_TRUE(frameUntil([this] { return window.isMaximized() && window.getSize() == Size(1280, 1024); }));
    EXPECT_EQ(window.getPosition(), Point(0, 0));
    // The geometry from before stays stored while the window fills the display; it is what a
    // restore goes back to.
    EXPECT_EQ(window.getUnmaximizedSize(), Size(600, 480));
    EXPECT_EQ(window.getUnmaximizedPos(), Point(340, 272));
    const std::vector<std::string> state = driver.atomNames(window.windowId(), "_NET_WM_STATE");
    EXPECT_EQ(state, (std::vector<std::string>{"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}));
    EXPECT_FALSE(resized.empty());
    EXPECT_EQ(resized.back(), Size(1280, 1024));
}

TEST_F(X11WindowTest, FullscreenWithoutAWindowManagerComesBack)
{
    showFocused();
    window.setFullscreen(true);
    // The flag changes with the call itself, while the size follows at a later poll and has to be
    // awaited.
    EXPECT_TRUE(window.isFullscreen());
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(1280, 1024); }));
    EXPECT_EQ(window.getPosition(), Point(0, 0));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(600, 480));
    EXPECT_EQ(driver.atomNames(window.windowId(), "_NET_WM_STATE"),
              std::vector<std::string>{"_NET_WM_STATE_FULLSCREEN"});
    window.setFullscreen(false);
    EXPECT_FALSE(window.isFullscreen());
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(600, 480); }));
    // Size and position are awaited separately, so they may come back in different frames.
    ASSERT_TRUE(frameUntil([this] { return window.getPosition() == Point(340, 272); }));
    EXPECT_TRUE(driver.atomNames(window.windowId(), "_NET_WM_STATE").empty());
}

TEST_F(X11WindowTest, MaximizeWhileHiddenWaitsForShow)
{
    window.maximize();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(driver.atomNames(window.windowId(), "_NET_WM_STATE"),
              (std::vector<std::string>{"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}));
    // Polling while hidden must not reset the requested state, although no geometry has confirmed
    // it yet.
    for(int i = 0; i < 10; ++i)
        frame();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_FALSE(window.isVisible());
    window.show();
    ASSERT_TRUE(frameUntil([this] { return window.isVisible() && window.getSize() == Size(1280, 1024); }));
    EXPECT_TRUE(window.isMaximized());
}

// Sizing a window before it shows, with a window manager in between or without one.
class X11WindowSizingTest : public X11WindowTest {
protected:
    // Expects a window that has not been shown yet, at its default size and minimum of 600x480.
    // Both fixtures run this same sequence, so a window manager must make no visible difference to
    // it.
    void showsAtTheSizeSetWhileHidden()
    {
        // Below the minimum size a resize is ignored, hidden or not.
        window.resize(Size(400, 300));
        window.show();
        ASSERT_TRUE(frameUntil([this] { return window.isVisible(); }));
        EXPECT_EQ(resized, std::vector<Size>{Size(600, 480)});
        window.hide();
        ASSERT_TRUE(frameUntil([this] { return !window.isVisible(); }));

        // Above it the size and the position set while hidden are what the window shows with.
        resized.clear();
        // The minimum goes down first, as the same 400x300 was ignored above while it was 600x480.
        window.setMinimumSize(Size(300, 200));
        window.resize(Size(400, 300));
        window.move(Point(10, 20));
        for(int i = 0; i < 10; ++i)
            frame();
        EXPECT_TRUE(resized.empty()) << "no resize is reported while hidden";
        window.show();
        ASSERT_TRUE(frameUntil([this] { return window.isVisible() && window.getPosition() == Point(10, 20); }));
        EXPECT_EQ(window.getSize(), Size(400, 300));
        EXPECT_EQ(resized, std::vector<Size>{Size(400, 300)});
        XWindowAttributes attributes;
        XGetWindowAttributes(driver.display(), window.windowId(), &attributes);
        // The engine's own size could be a stored request, so the server is asked as well.
        EXPECT_EQ(Size(attributes.width, attributes.height), Size(400, 300));
    }
};

TEST_F(X11WindowSizingTest, ShowsAtTheSizeSetWhileHidden)
{
    showsAtTheSizeSetWhileHidden();
}

class X11WindowManagedTest : public X11WindowSizingTest {
protected:
    // The manager has to run before the window is set up, so that it manages the window from the
    // first show. If it did not start, the fatal assertion skips the test body.
    void SetUp() override
    {
        manager = std::make_unique<qvtest::WindowManager>();
        ASSERT_TRUE(manager->running()) << "openbox did not start";
        X11WindowSizingTest::SetUp();
    }
    // Takes things down in reverse, so the window goes while its manager is still running.
    void TearDown() override
    {
        X11WindowSizingTest::TearDown();
        manager.reset();
    }
    std::unique_ptr<qvtest::WindowManager> manager;
};

TEST_F(X11WindowManagedTest, MaximizeMinimizeAndRestoreThroughTheManager)
{
    showFocused();
    window.maximize();
    ASSERT_TRUE(frameUntil([this] { return window.isMaximized(); }));
    // The manager keeps room for its frame, so the test asks for clearly more than the 600 before
    // and not for an exact size.
    ASSERT_TRUE(frameUntil([this] { return window.getSize().width() > 1000; }));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(600, 480));
    EXPECT_TRUE(frameUntil([this] { return window.getPosition() == serverPosition(); }));

    // Minimising hides the window from the frame loop without a resize; restoring reports the size again.
    resized.clear();
    // Iconifying is a request to the window manager, which is why this is tested with one running.
    XIconifyWindow(driver.display(), window.windowId(), DefaultScreen(driver.display()));
    XSync(driver.display(), False);
    ASSERT_TRUE(frameUntil([this] { return !window.isVisible(); }));
    EXPECT_TRUE(resized.empty());
    window.show();
    ASSERT_TRUE(frameUntil([this] { return window.isVisible(); }));
    ASSERT_FALSE(resized.empty());
    EXPECT_TRUE(window.isMaximized());
}

TEST_F(X11WindowManagedTest, FullscreenAndMoveThroughTheManager)
{
    showFocused();
    // The manager's frame sits around the client area; a move still places the client area.
    window.move(Point(200, 150));
    ASSERT_TRUE(frameUntil([this] { return window.getPosition() == Point(200, 150); }));
    EXPECT_EQ(serverPosition(), Point(200, 150));

    window.setFullscreen(true);
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(1280, 1024); }));
    EXPECT_EQ(serverPosition(), Point(0, 0));
    EXPECT_EQ(driver.atomNames(window.windowId(), "_NET_WM_STATE"),
              std::vector<std::string>{"_NET_WM_STATE_FULLSCREEN"});
    // Entering fullscreen moves the client area to 0,0, but the position to return to stays
    // 200,150.
    EXPECT_EQ(window.getUnmaximizedPos(), Point(200, 150));
    window.setFullscreen(false);
    ASSERT_TRUE(frameUntil([this] { return window.getSize() == Size(600, 480); }));
    ASSERT_TRUE(frameUntil([this] { return window.getPosition() == Point(200, 150); }));
}

TEST_F(X11WindowManagedTest, ShowsAtTheSizeSetWhileHidden)
{
    showsAtTheSizeSetWhileHidden();
}

TEST_F(X11WindowManagedTest, MaximizeWhileHiddenIsHonouredAtShow)
{
    // No frame runs between the two calls, so the request to maximise has to survive until the
    // manager takes the window over.
    window.maximize();
    window.show();
    ASSERT_TRUE(frameUntil([this] { return window.isVisible() && window.isMaximized(); }));
    ASSERT_TRUE(frameUntil([this] { return window.getSize().width() > 1000; }));
}

TEST(X11WindowFatal, NoDisplayEndsWithAFatalMessage)
{
    // The statement runs in a child process, so the changed DISPLAY and the exit do not reach the
    // other tests. The text is matched against the child's standard error.
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":9999", 1);
            X11Window window;
            window.init("qvclient");
        },
        testing::ExitedWithCode(255), "Unable to open the X display ':9999'");
}

TEST(X11WindowFatal, ALostConnectionIsOneFatalMessage)
{
    // The child starts a server of its own and stops it under the window. The loop has no end of
    // its own: the fatal exit is what finishes it, so a lost connection that goes unnoticed shows
    // as a hang.
    EXPECT_EXIT(
        {
            qvtest::XServerEnvironment server;
            server.SetUp();
            X11Window window;
            window.init("qvclient");
            server.TearDown();
            for(;;)
                window.poll();
        },
        testing::ExitedWithCode(255), "the connection to the X display was lost");
}

TEST(X11WindowFatal, FatalErrorGoesToStandardError)
{
    // The window is deliberately not initialised: a fatal error must be reportable before there is
    // a display.
    X11Window window;
    testing::internal::CaptureStderr();
    window.displayFatalError("it broke");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "FATAL ERROR\nit broke\n");
}

} // namespace
