// The drawn frame of the application on Xvfb: the foreground pane cached in a texture between its own redraws,
// redrawn at once on a repaint request, drawn with the background in one pass when it cannot be cached.
#include "app/graphicalapplication.h"

#include "core/resourcemanager.h"
#include "graphics/animatedtexture.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/particleeffect.h"
#include "graphics/particleemitter.h"
#include "graphics/particlemanager.h"
#include "graphics/particlesystem.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "image/pngfiles.h"
#include "platform/x11window.h"
#include "support/manualtime.h"
#include "support/tempdir.h"
#include "support/xserver.h"

#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

// The application is started once for the suite and draws into a window of the X server that this
// environment, registered before the tests run, provides. Tests of drawing install a pane
// renderer, record which panes each frame asks for and read pixels back from the window. The
// others move a manual clock and call poll themselves. Since g_app and the other managers are
// shared, a test undoes its changes to limits, search paths and caches before it ends.
testing::Environment* const xserver = testing::AddGlobalTestEnvironment(new qvtest::XServerEnvironment);

struct Rgb {
    int r, g, b;
};

class FrameTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> args{"/proc/self/exe"};
        g_app.start(args);
    }
    static void TearDownTestSuite()
    {
        // The renderers the tests set are lambdas over their own local variables, which are gone
        // by now.
        g_app.setPaneRenderer(nullptr);
        g_app.stopScripts();
        g_app.release();
    }

    // What the window shows: the last frame swapped in.
    Rgb shown(int x, int y)
    {
        // Asks the X server for a single pixel, so what is compared is the window's real content
        // and not the painter's state.
        XImage* image =
            XGetImage(driver.display(), static_cast<X11Window&>(g_window).windowId(), x, y, 1, 1, AllPlanes, ZPixmap);
        // A failed read gives -1 in each channel, which matches no expected color.
        if(!image)
            return {-1, -1, -1};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Splits a pixel of the form 0xRRGGBB: 0x80007f gives 128, 0 and 127.
        return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    }

    // The foreground holds a half-transparent red square over a hole; the background is blue.
    static void drawPane(Fw::DrawPane pane)
    {
        // The panes are bits, so a call with both draws the background first and the foreground
        // over it.
        if(pane & Fw::BackgroundPane) {
            g_painter->setColor(Color::blue);
            g_painter->fillRect(Rect(0, 0, g_window.getWidth(), g_window.getHeight()));
        }
        if(pane & Fw::ForegroundPane) {
            // With alpha 128 of 255 over blue, red comes to 128 and blue to 127, the values the
            // tests expect in the square.
            g_painter->setColor(Color(255, 0, 0, 128));
            g_painter->fillRect(Rect(0, 0, 50, 50));
        }
    }

    qvtest::XDriver driver;
};

// Runs the loop with a foreground limited to 10 redraws a second under an unlimited background,
// and sorts the recorded frames into those that redrew the foreground and those that reused it.
TEST_F(FrameTest, TheForegroundIsCachedBetweenItsRedrawsAndARepaintRedrawsItAtOnce)
{
    g_app.setForegroundPaneMaxFps(10);
    g_app.setBackgroundPaneMaxFps(0);
    // Each frame as the panes drawn in it, in order: {1, 2} redraws the cached foreground, {2} reuses it.
    std::vector<std::vector<int>> frames{{}};
    int requestedAt = -1;
    std::vector<Rgb> square, hole;
    const auto start = std::chrono::steady_clock::now();
    g_app.setPaneRenderer([&](Fw::DrawPane pane) {
        frames.back().push_back(pane);
        drawPane(pane);
        // While caching, the foreground call comes first and the background call completes the
        // frame, so everything below runs once per frame.
        if(pane == Fw::ForegroundPane)
            return;
        // The current frame is not swapped in yet, so the pixels belong to an earlier one; the
        // first three frames are left out for that reason.
        if(frames.size() > 3) {
            square.push_back(shown(25, 25));
            hole.push_back(shown(100, 100));
        }
        if(frames.size() == 30) {
            // With 30 lists the current frame has index 29, so 30 is the index of the frame that
            // follows the request.
            requestedAt = int(frames.size());
            g_app.repaint();
        }
        // The time lets several periodic redraws happen, and the count makes sure that frames
        // after the requested one exist, however slow the machine is.
        if(std::chrono::steady_clock::now() - start > std::chrono::milliseconds(450) && frames.size() > 40)
            g_app.exit();
        frames.emplace_back();
    });
    g_app.run();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The renderer opens a list for the next frame even after the exit, so the last one is empty.
    frames.pop_back();
    EXPECT_TRUE(g_app.isForegroundCached());

    const std::vector<int> redraw{Fw::ForegroundPane, Fw::BackgroundPane}, reuse{Fw::BackgroundPane};
    int redraws = 0;
    for(const std::vector<int>& panes : frames) {
        EXPECT_TRUE(panes == redraw || panes == reuse) << "no frame draws both panes in one pass while caching";
        redraws += panes == redraw;
    }
    ASSERT_GT(int(frames.size()), requestedAt);
    EXPECT_EQ(frames[0], redraw) << "the first frame draws the foreground";
    EXPECT_EQ(frames[requestedAt], redraw) << "the frame after the request";
    EXPECT_EQ(frames[requestedAt + 1], reuse);
    // About 10 a second over the run, plus the first and the requested one; the run lasts longer on a busy machine.
    EXPECT_GE(redraws, 3);
    // A run of 450 ms, for example, allows 4 + 4 = 8 redraws.
    EXPECT_LE(redraws, elapsedMs / 100 + 4) << "over " << elapsedMs << " ms";
    EXPECT_GT(int(frames.size()), redraws + 10) << "most frames reuse the cached foreground";

    // The cached square composes over the background as the uncached one does.
    for(size_t i = 0; i < square.size(); ++i) {
        EXPECT_NEAR(square[i].r, 128, 1) << i;
        EXPECT_EQ(square[i].g, 0);
        EXPECT_NEAR(square[i].b, 127, 1);
        EXPECT_EQ(hole[i].b, 255) << "the foreground's hole shows the background";
    }
}

// Covers both reasons not to cache: a foreground without a limit, and a window wider or higher
// than the largest texture. In each case every call must ask for both panes at once.
TEST_F(FrameTest, WithoutCachingBothPanesAreDrawnInOnePass)
{
    const struct {
        const char* what;
        int foregroundMaxFps;
        int maxTextureSize;
    } cases[] = {{"unlimited foreground", 0, -1}, {"a window larger than a texture may be", 30, 300}};
    for(const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int maxTextureSize = g_graphics.getMaxTextureSize();
        if(c.maxTextureSize > 0) {
            g_graphics.setMaxTextureSize(c.maxTextureSize);
            // The new limit takes effect through a resize, here to the size the window already
            // has. The foreground texture must then have no GL texture behind it, which id 0
            // shows.
            g_app.resize(g_window.getSize());
            EXPECT_EQ(g_app.getForegroundTexture()->getId(), 0u);
        }
        g_app.setForegroundPaneMaxFps(c.foregroundMaxFps);
        g_app.setBackgroundPaneMaxFps(200);
        std::vector<int> panes;
        Rgb square{};
        g_app.setPaneRenderer([&](Fw::DrawPane pane) {
            panes.push_back(pane);
            drawPane(pane);
            // Each call is a whole frame here, so at the fifth one the window already shows a
            // finished frame.
            if(panes.size() == 5)
                square = shown(25, 25);
            if(panes.size() == 8)
                g_app.exit();
        });
        g_app.run();
        EXPECT_FALSE(g_app.isForegroundCached());
        // The exit is requested in the eighth frame, and no further frame may be drawn after it.
        EXPECT_EQ(panes, std::vector<int>(8, int(Fw::BothPanes)));
        EXPECT_NEAR(square.r, 128, 1);
        EXPECT_NEAR(square.b, 127, 1);
        // Gives the real limit back and applies it by another resize, for the next case and the
        // tests that follow.
        g_graphics.setMaxTextureSize(maxTextureSize);
        g_app.resize(g_window.getSize());
    }
}

TEST_F(FrameTest, ThePollStepsAnimatedTextures)
{
    qvtest::TempDir files;
    std::vector<qvtest::ApngFrame> frames(2);
    for(qvtest::ApngFrame& frame : frames) {
        frame.width = frame.height = 2;
        // 100/1000 of a second, so each of the two frames lasts 100 ms.
        frame.delayNum = 100;
        frame.delayDen = 1000;
        // Two by two pixels of four bytes each.
        frame.rgba.assign(16, 255);
    }
    files.write("anim.png", qvtest::makeApng(2, 2, frames));
    ASSERT_TRUE(g_resources.addSearchPath(files.path.string()));
    qvtest::ManualTime time;
    TexturePtr texture = g_textures.getTexture("/anim");
    ASSERT_TRUE(texture && texture->isAnimated());
    auto* animated = static_cast<AnimatedTexture*>(texture.get());
    time.nextFrame(50);
    g_app.poll();
    // After 50 ms the first frame is still showing; the second poll reaches 100 ms and steps to
    // the next.
    EXPECT_EQ(animated->getCurrentFrame(), 0u);
    time.nextFrame(50);
    g_app.poll();
    EXPECT_EQ(animated->getCurrentFrame(), 1u);
    g_textures.clearCache();
    g_resources.removeSearchPath(files.path.string());
}

// Loads a minimal effect with one emitter and checks that a poll moves it on by whole simulation
// steps, not by the raw frame time.
TEST_F(FrameTest, ThePollAdvancesRunningParticleEffects)
{
    qvtest::TempDir files;
    files.write("fx.qvps", "Particle\n  name: dot\nEffect\n  name: fx\n  System\n    Emitter\n"
                           "      particle-type: dot\n");
    ASSERT_TRUE(g_resources.addSearchPath(files.path.string()));
    qvtest::ManualTime time;
    ASSERT_TRUE(g_particles.importParticle("/fx"));
    ParticleEffectPtr effect = g_particles.createEffect("fx");
    ASSERT_TRUE(effect);
    const ParticleEmitterPtr emitter = effect->getSystems().front()->getEmitters().front();
    time.nextFrame(50);
    g_app.poll();
    EXPECT_NEAR(emitter->getElapsedTime(), 3 * ParticleSystem::kStepSeconds, 1e-4) << "a 50 ms frame runs three steps";
    g_particles.terminate();
    g_resources.removeSearchPath(files.path.string());
}

} // namespace
