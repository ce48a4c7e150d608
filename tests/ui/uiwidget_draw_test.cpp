// Widget drawing read back from the window: backgrounds, borders, icons, images, clipping, opacity and particles.
#include <gtest/gtest.h>

#include "core/eventdispatcher.h"
#include "core/resourcemanager.h"
#include "graphics/painter.h"
#include "graphics/particleeffect.h"
#include "graphics/particlemanager.h"
#include "graphics/particlesystem.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "support/graphicsfixture.h"
#include "support/manualtime.h"
#include "ui/uimanager.h"
#include "ui/uiparticles.h"

namespace {

using qvtest::pngBytes;
using qvtest::Rgba;
using qvtest::solidImage;

// Builds small widget trees under the UI root, renders them and reads single pixels back, both
// where something should appear and just beside it. The fixture starts textures, Lua and the UI
// before a test and ends the UI first afterwards. Tests make widgets with widget(), which attaches
// them to a parent, and draw with render(), which resets the painter's clip. render() itself makes
// no call to clear the frame, so a test that needs a fresh picture calls clearTo() before drawing
// again.
const Rgba black{0, 0, 0, 255};
const Rgba red{255, 0, 0, 255};
const Rgba green{0, 255, 0, 255};

class WidgetDrawTest : public qvtest::TextureFilesTest {
public:
    // Time moves when a test advances it, so the particle test can let exactly one simulation step
    // pass.
    qvtest::ManualTime time;

protected:
protected:
    void SetUp() override
    {
        qvtest::TextureFilesTest::SetUp();
        g_textures.init();
        g_lua.init();
        // UIWidget is registered before UIParticles, which names it as its base, and both before
        // the UI starts and has a root widget.
        g_lua.registerClass("UIWidget");
        g_lua.registerClass("UIParticles", "UIWidget");
        g_ui.init();
        // With the root at 0, 0, widget rects and the pixel positions in the checks use the same
        // coordinates.
        g_ui.getRootWidget()->setRect(Rect(0, 0, 200, 200));
        clearTo(black);
    }

    void TearDown() override
    {
        g_ui.terminate();
        // Runs what is still queued once the UI has ended, while Lua, the particles and the
        // textures are still up, so no event leaks into the next test.
        g_dispatcher.poll();
        g_lua.terminate();
        g_particles.terminate();
        g_textures.terminate();
        qvtest::TextureFilesTest::TearDown();
    }

    // The rect is absolute, not relative to the parent. The default parent is evaluated at each
    // call, so it is the root of the UI running now.
    static UIWidgetPtr widget(const Rect& rect, const UIWidgetPtr& parent = g_ui.getRootWidget())
    {
        UIWidgetPtr w(new UIWidget);
        parent->addChild(w);
        w->setRect(rect);
        return w;
    }

    static void render(Fw::DrawPane pane = Fw::BothPanes)
    {
        // A clip left on the painter by an earlier draw must not decide what this one shows.
        g_painter->setClipRect(Rect());
        g_ui.render(pane);
    }
};

} // namespace

TEST_F(WidgetDrawTest, BackgroundsAndBordersInsideTheRect)
{
    const UIWidgetPtr faint = widget(Rect(0, 0, 10, 10));
    // White at 0.002 over black adds about 0.51 of 255, which could round to 1, so the exact
    // comparison with black matters.
    faint->setBackgroundColor(Color(1.0f, 1.0f, 1.0f, 0.002f));
    const UIWidgetPtr framed = widget(Rect(20, 20, 30, 30));
    framed->setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    framed->setBorderWidthTop(2);
    framed->setBorderColorTop(Color(1.0f, 0.0f, 0.0f, 1.0f));
    const UIWidgetPtr offset = widget(Rect(60, 60, 20, 20));
    offset->setBackgroundColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    // Counted from the widget's corner: 60 + 5 = 65, four pixels wide, so 65 to 68 is green, while
    // 61 and 70 lie in the widget but outside the background.
    offset->setBackgroundRect(Rect(5, 5, 4, 4));
    render();
    EXPECT_EQ(pixel(5, 5), black) << "alpha below the threshold draws no background";
    EXPECT_EQ(pixel(25, 20), red);
    EXPECT_EQ(pixel(25, 21), red);
    EXPECT_EQ(pixel(25, 22), (Rgba{0, 0, 255, 255})) << "the border is two pixels, inside the rect";
    EXPECT_EQ(pixel(25, 19), black);
    EXPECT_EQ(pixel(66, 66), green) << "the background rect is an offset and a size";
    EXPECT_EQ(pixel(61, 61), black);
    EXPECT_EQ(pixel(70, 70), black);
}

TEST_F(WidgetDrawTest, ClipOpacityAndCulling)
{
    const UIWidgetPtr parent = widget(Rect(10, 10, 50, 50));
    // The parent covers 10 to 59, so its padding rect is 20 to 49. The child covers 0 to 39 and
    // may show from 20 to 39 only.
    parent->setPadding(10);
    parent->setClipping(true);
    const UIWidgetPtr child = widget(Rect(0, 0, 40, 40), parent);
    child->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    render();
    EXPECT_EQ(pixel(15, 15), black) << "clipped to the parent's padding rect";
    EXPECT_EQ(pixel(25, 25), red);

    // Paddings as large as the widget leave no room: nothing is drawn rather than everything.
    parent->setPadding(30);
    clearTo(black);
    render();
    // The padding rect would run from 10 + 30 = 40 to 59 - 30 = 29, which is inverted.
    EXPECT_EQ(pixel(25, 25), black);

    parent->setPadding(0);
    parent->setClipping(false);
    parent->setOpacity(0.3f);
    child->setOpacity(0.5f);
    clearTo(black);
    render();
    // The lowest gives 0.3 * 255 = 76.5, while the product 0.15 would give about 38, far outside
    // the tolerance.
    EXPECT_NEAR(pixel(25, 25).r, 77, 2) << "the lowest opacity on the path, not the product";
    child->setOpacity(0.002f);
    clearTo(black);
    render();
    EXPECT_EQ(pixel(25, 25), black);

    // A child outside the visible rect is not drawn, nor its children sticking back in.
    child->setOpacity(1.0f);
    child->setRect(Rect(100, 100, 10, 10));
    // Covers 20 to 29, inside the top parent, so green at 25 would mean it was drawn although its
    // own parent was skipped.
    const UIWidgetPtr grandChild = widget(Rect(20, 20, 10, 10), child);
    grandChild->setBackgroundColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    clearTo(black);
    render();
    EXPECT_EQ(pixel(25, 25), black);
}

TEST_F(WidgetDrawTest, DebugBoxesOnlyInTheForeground)
{
    widget(Rect(10, 10, 20, 20));
    g_ui.setDebugBoxesDrawing(true);
    render(Fw::BackgroundPane);
    EXPECT_EQ(pixel(10, 15), black);
    render(Fw::ForegroundPane);
    // Column 10 is the widget's left edge, where the box outline runs.
    EXPECT_EQ(pixel(10, 15), green);
    // The switch belongs to the global UI manager, so it is put back for the tests that follow.
    g_ui.setDebugBoxesDrawing(false);
}

TEST_F(WidgetDrawTest, IconsPlacedByRectAlignmentOrCentre)
{
    files.write("icon.png", pngBytes(solidImage(Size(4, 4), red)));
    const struct {
        const char* what;
        Rect iconRect;
        Fw::AlignmentFlag align;
        Point offset;
        Point inside, outside;
    } cases[] = {
        {"centred", Rect(), Fw::AlignNone, Point(), Point(19, 19), Point(16, 16)},
        {"top left and offset", Rect(), Fw::AlignTopLeft, Point(2, 3), Point(12, 13), Point(11, 13)},
        {"an icon rect wins", Rect(1, 1, 2, 2), Fw::AlignTopLeft, Point(), Point(11, 11), Point(13, 13)},
    };
    // The widget covers 10 to 29. Centred, the 4 x 4 icon starts at 10 + (20 - 4) / 2 = 18. Top
    // left with offset 2, 3 it starts at 12, 13. The icon rect covers 11 to 12, whereas the
    // alignment alone would also paint 13, 13.
    for(const auto& c : cases) {
        const UIWidgetPtr w = widget(Rect(10, 10, 20, 20));
        w->setIcon("/icon.png");
        w->setIconRect(c.iconRect);
        w->setIconAlign(c.align);
        w->setIconOffset(c.offset);
        clearTo(black);
        render();
        EXPECT_EQ(pixel(c.inside.x, c.inside.y), red) << c.what;
        EXPECT_EQ(pixel(c.outside.x, c.outside.y), black) << c.what;
        // The next case uses the same rect, so this widget must not stay beneath it.
        w->destroy();
    }
}

TEST_F(WidgetDrawTest, ImagePiecesAndCrops)
{
    const UIWidgetPtr w = widget(Rect(0, 0, 100, 50));
    files.write("blue.png", pngBytes(solidImage(Size(32, 32), {0, 0, 255, 255})));
    files.write("wide.png", pngBytes(solidImage(Size(100, 50), green)));
    files.write("dot.png", pngBytes(solidImage(Size(1, 1), green)));
    // Nine slices of a 32 x 32 texture with borders of 8 over 100 x 50.
    w->setImageSource("/blue.png");
    w->setImageBorder(8);
    render();
    const VertexArray& vertices = w->getImageCoordinates().getVertexArray();
    // Corners once, edges of 84 in strips of 16 (6 each), sides of 34 in 16 (3 each), centre 6 x 3.
    EXPECT_EQ(vertices.vertexCount(), size_t(6 * (4 + 12 + 6 + 18)));
    EXPECT_EQ(pixel(99, 49), (Rgba{0, 0, 255, 255}));

    // Smaller than two opposite borders: the corners overlap and no centre is drawn.
    w->setRect(Rect(0, 0, 10, 10));
    render();
    // 10 is less than 8 + 8, so only the four corners remain.
    EXPECT_EQ(w->getImageCoordinates().getVertexArray().vertexCount(), size_t(6 * 4));

    // A fixed ratio crops the centred square of a wide texture.
    const UIWidgetPtr ratio = widget(Rect(0, 100, 50, 50));
    ratio->setImageSource("/wide.png");
    ratio->setImageFixedRatio(true);
    render();
    const VertexArray& coords = ratio->getImageCoordinates().getTextureCoordArray();
    ASSERT_GE(coords.vertexCount(), 1u);
    // The square is 50 wide, so it starts at (100 - 50) / 2 = 25, given in texture pixels.
    EXPECT_FLOAT_EQ(coords.vertices()[0], 25.0f);

    // A 1 x 1 source tiled over a huge rect stays bounded.
    const UIWidgetPtr tiled = widget(Rect(0, 0, 20000, 20000));
    tiled->setImageSource("/dot.png");
    tiled->setImageRepeated(true);
    render();
    EXPECT_LE(tiled->getImageCoordinates().getVertexArray().vertexCount(),
              size_t(6 * CoordinateBuffer::kMaxRepeatedTiles));
}

TEST_F(WidgetDrawTest, ImageSourceSizesAWidgetWithoutOne)
{
    files.write("wide.png", pngBytes(solidImage(Size(100, 50), green)));
    // Not made with widget(), which sets a rect: the null rect is what is tested here.
    UIWidgetPtr w(new UIWidget);
    g_ui.getRootWidget()->addChild(w);
    w->setImageSource("/wide.png");
    EXPECT_EQ(w->getRect().size(), Size(100, 50)) << "a null rect takes the texture's size";
    w->setRect(Rect(0, 0, 10, 10));
    w->setImageSource("/wide.png");
    EXPECT_EQ(w->getRect().size(), Size(10, 10));
    w->setImageAutoResize(true);
    w->setImageSource("/missing.png");
    EXPECT_EQ(w->getRect().size(), Size(10, 10)) << "a failed image leaves the rect as it was";
    w->setImageSource("");
    EXPECT_FALSE(w->getImageTexture());
}

TEST_F(WidgetDrawTest, ParticlesAroundTheReferencePoint)
{
    // One particle of 4 x 4 with no velocity, acceleration or spread stays on the system's origin,
    // so its place shows where the reference point was put.
    files.write("fx.qvps", "Particle\n  name: dot\n  size: 4 4\n  duration: 100\n  velocity: 0\n"
                           "  acceleration: 0\n  position-radius: 0\n  colors: red\n"
                           "Effect\n  name: still\n  System\n    Emitter\n      particle-type: dot\n"
                           "      burst-count: 1\n      position: 0 0\n");
    ASSERT_TRUE(g_particles.importParticle("/fx"));
    const stdext::shared_object_ptr<UIParticles> particles(new UIParticles);
    g_ui.getRootWidget()->addChild(particles);
    particles->setRect(Rect(0, 0, 101, 51));
    particles->addEffect("still");
    particles->addEffect("nothing");
    ASSERT_EQ(particles->getEffects().size(), 1u) << "an unknown effect adds nothing";
    // The order counts: the time moves, the clock takes it over, and only then does poll() step
    // the particles, so the burst is there for the first draw.
    time.advanceMicros(ParticleSystem::kStepMicros);
    g_clock.update();
    g_particles.poll();

    const struct {
        PointF reference;
        Point inside, outside;
    } cases[] = {
        {{-1, -1}, Point(50, 25), Point(44, 25)},
        {{0, 0}, Point(0, 0), Point(6, 6)},
        {{1, 1}, Point(100, 50), Point(95, 45)},
    };
    // The rect covers 0 to 100 by 0 to 50. The pair -1, -1 stands for the centre at 50, 25, and
    // other pairs are fractions of the size from the top left.
    for(const auto& c : cases) {
        particles->setReferencePos(c.reference);
        clearTo(black);
        render(Fw::BackgroundPane);
        EXPECT_EQ(pixel(c.inside.x, c.inside.y).r, 255) << c.reference.x << "," << c.reference.y;
        EXPECT_EQ(pixel(c.outside.x, c.outside.y), black) << c.reference.x << "," << c.reference.y;
    }
    // One coordinate negative is still a fraction: y lands a height above the top, clipped away.
    particles->setReferencePos({0.5f, -1});
    clearTo(black);
    render(Fw::BackgroundPane);
    EXPECT_EQ(pixel(50, 0), black);
    // Were a single negative coordinate enough to mean the centre, the dot would be here.
    EXPECT_EQ(pixel(50, 25), black);

    // The foreground pane alone punches a hole the background shows through.
    g_painter->setAlphaWriting(true);
    clearTo(Rgba{0, 0, 255, 255});
    render(Fw::ForegroundPane);
    EXPECT_EQ(pixel(50, 25).a, 0);

    // Inside a clipping parent the particles keep the parent's clip.
    g_painter->setAlphaWriting(false);
    const UIWidgetPtr frame(new UIWidget);
    g_ui.getRootWidget()->addChild(frame);
    frame->setRect(Rect(0, 0, 50, 51));
    frame->setClipping(true);
    // Moves the widget over from the root. The dot around x = 50 straddles the frame's last
    // column, 49, so one half must show and the other must not.
    frame->addChild(particles);
    particles->setReferencePos({-1, -1});
    clearTo(black);
    render(Fw::BackgroundPane);
    EXPECT_EQ(pixel(50, 25), black) << "outside the clipping parent";
    EXPECT_EQ(pixel(49, 25).r, 255);

    const std::size_t running = g_particles.getEffects().size();
    particles->destroy();
    EXPECT_EQ(g_particles.getEffects().size(), running - 1) << "destroying the widget ends its effects";
    {
        const stdext::shared_object_ptr<UIParticles> dropped(new UIParticles);
        // One effect went with the destroyed widget and this adds one, so the count is back at
        // running.
        dropped->addEffect("still");
        EXPECT_EQ(g_particles.getEffects().size(), running);
    }
    EXPECT_EQ(g_particles.getEffects().size(), running - 1) << "so does letting it go without destroy";
}
