// The toolkit end to end on Xvfb: a scene built by a script from style and UI files, drawn by the frame in
// both of its modes and read back from the window, then driven by real mouse and keyboard input.
#include "app/graphicalapplication.h"

#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "platform/x11window.h"
#include "support/manualtime.h"
#include "support/xserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

testing::Environment* const xserver = testing::AddGlobalTestEnvironment(new qvtest::XServerEnvironment);

struct Rgb {
    double r, g, b;
};

// a over b at alpha
Rgb blend(const Rgb& a, double alpha, const Rgb& b)
{
    return {a.r * alpha + b.r * (1 - alpha), a.g * alpha + b.g * (1 - alpha), a.b * alpha + b.b * (1 - alpha)};
}

Rgb hex(unsigned rgb)
{
    return {double(rgb >> 16 & 0xff), double(rgb >> 8 & 0xff), double(rgb & 0xff)};
}

// The texels of the generated textures (make-images.py).
Rgb frameTexel(int u, int v)
{
    return {40.0 + 16 * u, 40.0 + 16 * v, 200};
}
Rgb iconTexel(int u, int v)
{
    return {250.0 - 30 * u, 60.0 + 40 * v, 20};
}

// A nine-slice axis: the texel column for destination offset i in an extent of size, borders of 4 in a 12-texel
// source; corners once, the middle 4 texels repeated from the edge's start, the last repeat cut.
int nineSliceTexel(int i, int size)
{
    const int border = 4, source = 12, middle = source - 2 * border;
    if(i < border)
        return i;
    if(i < size - border)
        return border + (i - border) % middle;
    return source - border + (i - (size - border));
}

class SceneTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> args{"/proc/self/exe"};
        g_app.start(args);
        time = std::make_unique<qvtest::ManualTime>();
        ASSERT_TRUE(g_resources.addSearchPath(QV_FIXTURES "/ui"));
        ASSERT_TRUE(g_lua.runScript("/scene.lua"));
        g_window.show();
        ASSERT_TRUE(qvtest::stepUntil([] { g_app.poll(); }, [] { return g_window.isVisible(); }));
    }
    static void TearDownTestSuite()
    {
        g_app.stopScripts();
        g_app.release();
        time.reset();
    }

    // Runs the frame loop for a number of drawn frames, 20 ms of the controlled clock apart, and keeps what the
    // window shows at the end.
    void runFrames(int count)
    {
        int frames = 0;
        g_app.setPaneRenderer([&](Fw::DrawPane pane) {
            if(!(pane & Fw::BackgroundPane))
                return;
            time->advanceMillis(20);
            if(++frames == count)
                g_app.exit();
        });
        g_app.run();
        g_app.setPaneRenderer(nullptr);
        shot =
            qvtest::readWindow(driver.display(), static_cast<X11Window&>(g_window).windowId(), kShotWidth, kShotHeight);
        ASSERT_FALSE(shot.empty());
    }

    void expectPixel(int x, int y, const Rgb& want, const std::string& what)
    {
        const unsigned long p = shot[y * kShotWidth + x];
        const Rgb got{double(p >> 16 & 0xff), double(p >> 8 & 0xff), double(p & 0xff)};
        EXPECT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
            << what << " at (" << x << ", " << y << "): got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
            << want.r << ", " << want.g << ", " << want.b << ")";
    }

    // Every pixel the rules fix in the scene of scene.qvui.
    void expectScene()
    {
        const Rgb black{0, 0, 0}, panel = hex(0x336699), red = hex(0xff0000), green = hex(0x00c000);
        struct Probe {
            const char* what;
            int x, y;
            Rgb want;
        };
        const Rgb veil = blend(hex(0xffffff), 0.5, panel);
        const Probe probes[] = {
            {"outside every widget", 5, 5, black},
            {"outside every widget", 400, 300, black},
            {"panel background", 30, 30, panel},
            // Sides in the order top, right, bottom, left: the later one wins each corner.
            {"top border", 100, 10, hex(0xffcc00)},
            {"top border, inner row", 100, 12, hex(0xffcc00)},
            {"inside the top border", 100, 13, panel},
            {"right border", 207, 60, hex(0x00ffcc)},
            {"inside the right border", 206, 60, panel},
            {"bottom border", 100, 127, hex(0xcc00ff)},
            {"left border", 12, 60, hex(0xffffff)},
            {"top-left corner", 10, 10, hex(0xffffff)},
            {"top-right corner", 209, 10, hex(0x00ffcc)},
            {"bottom-right corner", 209, 129, hex(0xcc00ff)},
            {"bottom-left corner", 10, 129, hex(0xffffff)},
            // The panel clips its children to its padding rect (20, 20)-(199, 119).
            {"child inside the clip", 190, 110, hex(0xcc3333)},
            {"child at the clip corner", 199, 119, hex(0xcc3333)},
            {"child right of the clip", 200, 110, panel},
            {"child below the clip", 190, 120, panel},
            {"child beyond its parent", 220, 110, black},
            {"child below its parent", 190, 140, black},
            // Opacity is the lowest on the path (0.5), never the product (0.4).
            {"half-transparent child", 125, 35, veil},
            {"its more opaque child", 140, 50, blend(red, 0.5, veil)},
            // 60 x 20 turned a quarter about (279, 29): (x, y) -> (279 - (y - 29), 29 + (x - 279)).
            {"rotated child, once left, now above", 279, 14, red},
            {"rotated child, left end", 272, 14, red},
            {"rotated child, right end", 286, 14, red},
            {"rotated widget below its child", 279, 24, green},
            {"rotated widget, far end", 279, 56, green},
            {"where the unturned widget began", 255, 29, black},
            {"where the unturned widget ended", 305, 29, black},
            {"beside the rotated child", 265, 14, black},
            // The particle (345, 160)-(364, 179) cut at the widget's right edge, x 360.
            {"particle", 350, 170, hex(0x30d050)},
            {"particle at the clip edge", 360, 170, hex(0x30d050)},
            {"particle beyond the clip", 361, 170, black},
            {"particles widget background", 340, 170, hex(0x202020)},
            {"particles widget background below the particle", 350, 185, hex(0x202020)},
            // The same in a clipping parent at half opacity: (345, 240)-(364, 259) cut at x 360 and at y 249.
            {"faded particle", 350, 245, blend(hex(0x30d050), 0.5, blend(hex(0x202020), 0.5, black))},
            {"faded particle at the parent's clip edge", 350, 249,
             blend(hex(0x30d050), 0.5, blend(hex(0x202020), 0.5, black))},
            {"faded particle below the parent's clip", 350, 250, black},
            {"faded particle beyond its own clip", 361, 245, black},
            {"faded particles widget background", 340, 245, blend(hex(0x202020), 0.5, black)},
        };
        for(const Probe& p : probes)
            expectPixel(p.x, p.y, p.want, p.what);

        // Nine-slice 30 x 20 at (20, 150): corners once, edges and centre tiled.
        for(int j = 0; j < 20; ++j)
            for(int i = 0; i < 30; ++i)
                expectPixel(20 + i, 150 + j, frameTexel(nineSliceTexel(i, 30), nineSliceTexel(j, 20)), "nine-slice");

        // The 6 x 4 icon centred in the 21 x 15 widget at (60, 150): centre (70, 157), so (68, 156)-(73, 159).
        for(int y = 150; y < 165; ++y)
            for(int x = 60; x < 81; ++x) {
                const bool icon = x >= 68 && x <= 73 && y >= 156 && y <= 159;
                expectPixel(x, y, icon ? iconTexel(x - 68, y - 156) : hex(0x404040), icon ? "icon" : "icon widget");
            }
    }

    static constexpr int kShotWidth = 420, kShotHeight = 320;
    static inline std::unique_ptr<qvtest::ManualTime> time;
    qvtest::XDriver driver;
    std::vector<unsigned long> shot;
};

TEST_F(SceneTest, OnePassDrawsWhatTheRulesGive)
{
    g_app.setForegroundPaneMaxFps(0);
    g_app.setBackgroundPaneMaxFps(0);
    runFrames(6);
    EXPECT_FALSE(g_app.isForegroundCached());
    expectScene();
}

TEST_F(SceneTest, TheCachedForegroundOverTheBackgroundPaneDrawsTheSame)
{
    g_app.setForegroundPaneMaxFps(2);
    g_app.setBackgroundPaneMaxFps(0);
    g_app.repaint();
    runFrames(6);
    EXPECT_TRUE(g_app.isForegroundCached());
    expectScene();
}

TEST_F(SceneTest, ScriptedInputGivesTheCallbacksInOrder)
{
    const Window window = static_cast<X11Window&>(g_window).windowId();
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(driver.display(), window, driver.root(), 0, 0, &left, &top, &child);
    driver.focus(window);
    ASSERT_TRUE(qvtest::stepUntil([] { g_app.poll(); }, [] { return g_window.hasFocus(); }));

    // Each step is an action and the callbacks it gives, in order, once the window has seen it.
    const auto move = [&](int x, int y) { return [this, left, top, x, y] { driver.moveTo(left + x, top + y); }; };
    const auto button = [&](bool press) { return [this, press] { driver.button(Button1, press); }; };
    const auto key = [&](bool press) { return [this, press] { driver.key(XK_a, press); }; };
    const auto later = [] { time->nextFrame(1000); };
    const struct Step {
        const char* what;
        std::function<void()> act;
        std::string calls;
    } steps[] = {
        {"away from every widget", move(400, 300), ""},
        {"onto the source", move(30, 215), "source hover true"},
        // The key widget, the last focusable child styled, had the focus; the newly focused one hears first.
        {"press", button(true), "source focus true\nkeys focus false\nsource press 1"},
        {"release", button(false), "source release 1\nsource click"},
        {"a second quick press", button(true), "source doubleclick"},
        {"its release", button(false), "source release 1\nsource click"},
        {"time passes", later, ""},
        {"press to drag", button(true), "source press 1"},
        {"a move of one pixel", move(31, 215), ""},
        {"ten pixels from the press", move(40, 215), "source dragenter refused"},
        {"asked again further on", move(44, 215), "source dragenter\nsource dragmove"},
        {"over the target", move(120, 215), "source hover false\ntarget hover true\nsource dragmove"},
        {"the drop", button(false), "target drop source at 120 215\nsource dragleave target"},
        {"onto the key widget", move(190, 215), "target hover false\nkeys hover true"},
        {"a click focuses it", button(true), "keys focus true\nsource focus false\nkeys press 1"},
        {"", button(false), "keys release 1\nkeys click"},
        {"a key", key(true), "keys keypress 65\nkeys text a"},
        {"", key(false), ""},
    };
    g_app.poll();
    g_lua.evaluateExpression("takeEvents()");
    g_lua.pop();
    for(const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        std::string calls;
        // The server's events reach the window within a few polls; a few more catch anything extra.
        int quiet = 0;
        qvtest::stepUntil(
            [&] {
                g_app.poll();
                g_lua.evaluateExpression("takeEvents()");
                const std::string more = g_lua.popString();
                calls += (calls.empty() || more.empty() ? "" : "\n") + more;
                quiet = more.empty() ? quiet + 1 : 0;
            },
            [&] { return calls == step.calls ? quiet >= 50 : calls.size() > step.calls.size(); }, 2000);
        EXPECT_EQ(calls, step.calls);
    }
}

} // namespace
