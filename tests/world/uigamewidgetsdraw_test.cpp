// The game widgets drawn on the real window by both painters and read back: pies, items and counts, sprites, outfits, the minimap.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "ui/uimanager.h"
#include "world/creaturefixture.h"
#include "world/minimap.h"
#include "world/thingattr.h"
#include "world/uicreature.h"
#include "world/uiitem.h"
#include "world/uiminimap.h"
#include "world/uiprogressrect.h"
#include "world/uisprite.h"

using namespace qvtest;

namespace {

// Checks where and in which colours the game widgets draw by comparing window pixels with expected
// values. The fixture writes a small object file of white sprites and starts the UI. Each drawing
// test hands a lambda to a loop that selects a painter, reloads the types, clears the window and
// calls it. The lambda places widgets under the root, renders, reads pixels and destroys the
// root's children. The last test draws nothing: it compares the rectangles a minimap widget
// reports with those the minimap computes.
constexpr Rgba kBackground{0, 0, 80, 255}, kRed{255, 0, 0, 255}, kCount{231, 231, 231, 255};
// A stackable item of exact size 64 (2 x 2 white cells), a stackable 32 x 32 one, a plain one and a white outfit.
constexpr int BigItem = 100, SmallItem = 101, PlainItem = 102, WhiteLook = 1;

// The order of the items gives their ids, starting at 100, so big, small and plain match BigItem,
// SmallItem and PlainItem. The single creature is look 1.
std::string widgetsDat()
{
    DatBuilder dat;
    DatEntry big, small;
    big.attr(ThingAttrStackable);
    big.group().width = 2;
    big.group().height = 2;
    big.group().realSize = 64;
    // One sprite for each of the 2 x 2 cells, so that the whole 64 x 64 square is white and its
    // edges can be probed.
    big.group().sprites = {WhiteSprite, WhiteSprite, WhiteSprite, WhiteSprite};
    small.attr(ThingAttrStackable);
    small.group().sprites = {WhiteSprite};
    DatEntry plain;
    plain.group().sprites = {WhiteSprite};
    dat.items = {big, small, plain};
    dat.creatures = {creatureEntry(
        1, 1, 1, 1, 1, [](int, int, int, int) { return uint32_t(WhiteSprite); }, false)};
    return dat.bytes();
}

// The UI, the minimap and the painter are globals that outlive a test object, so TearDown has to
// undo what SetUp or a test put into them.
class GameWidgetsDrawTest : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        files.write("widgets.dat", widgetsDat());
        // UIWidget comes first since the others name it as their base. All are registered before a
        // widget exists, because widgets tell their scripts of changes.
        for(const char* name : {"UIWidget", "UIItem", "UISprite", "UICreature", "UIMinimap", "UIProgressRect"})
            g_lua.registerClass(name, std::string(name) == "UIWidget" ? "LuaObject" : "UIWidget");
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, 800, 400));
    }
    void TearDown() override
    {
        g_ui.terminate();
        g_dispatcher.poll();
        // Block textures live in the painter's context: none may outlive the device.
        g_minimap.clean();
        CreatureTest::TearDown();
    }

    // Each painter in turn, the types read again for it and the window cleared before f draws.
    template<class F>
    void onBothPainters(F&& f)
    {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "engine " << engine);
            ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
            ASSERT_TRUE(g_things.loadDat("widgets"));
            clearTo(kBackground);
            g_painter->setColor(Color::white);
            // A failed ASSERT inside f returns from f alone and the next painter still gets its
            // turn; the two above end the loop.
            f();
        }
    }

    // The root keeps the widget alive after the caller drops the pointer, as the loops do before
    // rendering. Padding is taken off each side: a 40 x 40 rectangle with padding 3 leaves 34 x 34
    // to draw in.
    template<class W>
    static stdext::shared_object_ptr<W> placed(const Rect& rect, int padding = 0)
    {
        const stdext::shared_object_ptr<W> w(new W);
        g_ui.getRootWidget()->addChild(w);
        w->setRect(rect);
        w->setPadding(padding);
        return w;
    }
    static void render()
    {
        g_painter->setClipRect(Rect());
        g_ui.render(Fw::ForegroundPane);
    }
    static void expectNear(int x, int y, Rgba expected, const char* what)
    {
        EXPECT_TRUE(near(pixel(x, y), expected, 1)) << what << " at " << x << "," << y << ": " << pixel(x, y);
    }
    // The pixels of a rectangle, row by row from its top.
    static std::vector<Rgba> pixels(const Rect& rect)
    {
        std::vector<uint8_t> raw(size_t(rect.width()) * rect.height() * 4);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // OpenGL counts rows from the window's bottom, and bottom() is the last row inside the
        // rectangle: for rows 100 to 139 in a window of height H, the read starts at H - 140.
        glReadPixels(rect.left(), g_window.getHeight() - 1 - rect.bottom(), rect.width(), rect.height(), GL_RGBA,
                     GL_UNSIGNED_BYTE, raw.data());
        std::vector<Rgba> out(size_t(rect.width()) * rect.height());
        for(int y = 0; y < rect.height(); ++y)
            for(int x = 0; x < rect.width(); ++x) {
                // The first row read is the rectangle's lowest, so the rows are turned over: with
                // a height of 40, y = 0 takes raw row 39.
                const uint8_t* p = &raw[(size_t(rect.height() - 1 - y) * rect.width() + x) * 4];
                out[size_t(y) * rect.width() + x] = {p[0], p[1], p[2], p[3]};
            }
        return out;
    }
};

} // namespace

// The percentage is the part already gone: 0 leaves the whole pie, 50 its left half, and 150
// nothing. NaN must draw like 0. The probes sit 10 and 30 pixels into each 40-pixel square, the
// middle of the quadrants, away from the pie's dividing lines.
TEST_F(GameWidgetsDrawTest, PieByQuadrantCentres)
{
    const struct {
        float percent;
        bool topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {0.0f, true, true, true, true},
        {150.0f, false, false, false, false},
        {50.0f, true, false, true, false},
        {std::nanf(""), true, true, true, true},
    };
    onBothPainters([&] {
        int x = 20;
        for(const auto& c : cases) {
            const auto pie = placed<UIProgressRect>(Rect(x, 20, 40, 40));
            pie->setBackgroundColor(Color(1.0f, 0.0f, 0.0f));
            pie->setPercent(c.percent);
            x += 60;
        }
        render();
        x = 20;
        for(const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "percent " << c.percent);
            expectNear(x + 10, 30, c.topLeft ? kRed : kBackground, "top left");
            expectNear(x + 30, 30, c.topRight ? kRed : kBackground, "top right");
            expectNear(x + 10, 50, c.bottomLeft ? kRed : kBackground, "bottom left");
            expectNear(x + 30, 50, c.bottomRight ? kRed : kBackground, "bottom right");
            x += 60;
        }
        // Without this the widgets would stay in the root and be drawn again, together with the
        // new ones, for the next painter.
        g_ui.getRootWidget()->destroyChildren();
    });
}

TEST_F(GameWidgetsDrawTest, AnItemOfExactSize64FillsA34PixelPaddingSquare)
{
    onBothPainters([&] {
        const auto item = placed<UIItem>(Rect(100, 100, 40, 40), 3);
        item->setItemId(BigItem);
        ASSERT_EQ(item->getItem()->getExactSize(), 64);
        render();
        // 34 / 64 = 0.53125: the 64 pixels become the padding rectangle (103, 103) to (136, 136).
        expectNear(103, 103, kWhite, "top left inside");
        expectNear(136, 136, kWhite, "bottom right inside");
        // The probes one pixel beyond each side catch a square that is a pixel too large or
        // shifted.
        expectNear(102, 120, kBackground, "left of it");
        expectNear(137, 120, kBackground, "right of it");
        expectNear(120, 102, kBackground, "above it");
        expectNear(120, 137, kBackground, "below it");
        g_ui.getRootWidget()->destroyChildren();
    });
}

// Of a stackable item with count 1, one with 100 and a plain one, only the second may show digits.
// They are found by colour: with a tolerance of 1, the 231 of kCount cannot be mistaken for the
// sprite's 255.
TEST_F(GameWidgetsDrawTest, CountsBottomRightThreePixelsIn)
{
    const Rect rects[] = {Rect(100, 100, 40, 40), Rect(200, 100, 40, 40), Rect(300, 100, 40, 40)};
    onBothPainters([&] {
        const int counts[] = {1, 100, 100};
        for(int i = 0; i < 3; ++i) {
            const auto item = placed<UIItem>(rects[i], 4);
            item->setFont("verdana-11px-rounded");
            item->setItemId(SmallItem);
            item->setItemCount(counts[i]);
            // The third becomes a type neither stackable nor chargeable: no number whatever its count byte.
            if(i == 2)
                item->setItemId(PlainItem);
        }
        render();
        for(int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "widget " << i);
            const std::vector<Rgba> shown = pixels(rects[i]);
            int textPixels = 0, maxX = -1, maxY = -1;
            for(int y = 0; y < rects[i].height(); ++y)
                for(int x = 0; x < rects[i].width(); ++x)
                    if(near(shown[size_t(y) * rects[i].width() + x], kCount, 1)) {
                        ++textPixels;
                        maxX = std::max(maxX, x);
                        maxY = std::max(maxY, y);
                    }
            if(i != 1) {
                EXPECT_EQ(textPixels, 0);
                continue;
            }
            EXPECT_GT(textPixels, 0);
            // Nothing in the 3 rightmost columns, the digits' right edge just left of them.
            EXPECT_EQ(maxX, rects[i].width() - 4);
            // In a height of 40 the digits must reach row 37 or lower, while their right edge has
            // to be exactly column 36.
            EXPECT_GE(maxY, rects[i].height() - 3);
        }
        g_ui.getRootWidget()->destroyChildren();
    });
}

// The widgets share no pixel, so each probe judges one of them. Padding 4 narrows the sprite from
// 20..59 to 24..55, hence the probes at 24, 55 and, within the padding, 22.
TEST_F(GameWidgetsDrawTest, SpriteTintedOutfitInThePaddingAndTheMinimapAtTheCamera)
{
    const Position camera(1000, 1000, 7);
    onBothPainters([&] {
        // Drops the blocks of the previous pass, so the tile has to be added after it.
        g_minimap.clean();
        g_minimap.updateTile(camera, MinimapTile{MinimapTileWasSeen, 180, 10});
        const auto sprite = placed<UISprite>(Rect(20, 20, 40, 40), 4);
        sprite->setSpriteId(WhiteSprite);
        sprite->setSpriteColor(Color(1.0f, 0.0f, 0.0f));
        const auto hidden = placed<UISprite>(Rect(80, 20, 40, 40));
        hidden->setSpriteId(WhiteSprite);
        hidden->setSpriteVisible(false);
        const auto creature = placed<UICreature>(Rect(140, 20, 48, 48), 4);
        Outfit outfit;
        outfit.setId(WhiteLook);
        creature->setOutfit(outfit);
        const auto minimap = placed<UIMinimap>(Rect(220, 20, 100, 100), 5);
        minimap->setCameraPosition(camera);
        // Blue 128 differs from the window's 80, which tells the widget's own fill from a window
        // left untouched.
        minimap->setColor(Color(0, 0, 128));
        // Past the usual limits the scale is infinite: the widget shows nothing of the minimap.
        const auto far = placed<UIMinimap>(Rect(340, 20, 100, 100));
        far->setCameraPosition(camera);
        far->setMaxZoom(200);
        ASSERT_TRUE(far->setZoom(200));
        ASSERT_TRUE(std::isinf(far->getScale()));
        EXPECT_FALSE(far->getTileRect(camera).isValid());
        render();

        expectNear(24, 24, kRed, "sprite, top left of the padding");
        expectNear(55, 55, kRed, "sprite, bottom right of the padding");
        expectNear(22, 22, kBackground, "sprite, in the padding");
        expectNear(100, 40, kBackground, "hidden sprite");
        expectNear(145, 25, kWhite, "outfit, top left of the padding");
        expectNear(182, 62, kWhite, "outfit, bottom right of the padding");
        expectNear(142, 42, kBackground, "outfit, in the padding");
        expectNear(185, 42, kBackground, "outfit, right padding");
        // The widget itself says where the camera's square lies. The point must be inside the
        // padding rectangle, or the pixel read would not belong to the map.
        const Point at = minimap->getTilePoint(camera);
        ASSERT_TRUE(minimap->getPaddingRect().contains(at));
        expectNear(at.x, at.y, kRed, "the camera's square");
        expectNear(226, 26, Rgba{0, 0, 128, 255}, "the widget's colour under squares never seen");
        expectNear(390, 70, kBackground, "an infinite scale draws nothing");
        g_ui.getRootWidget()->destroyChildren();
    });
}

// No painter is selected, as only rectangles are compared. The squares include one on another
// floor and one at the far end of x, each tried at extreme and ordinary zooms under two camera
// positions.
TEST_F(GameWidgetsDrawTest, TheWidgetsTileRectanglesAreTheMinimapsForEveryScale)
{
    const auto minimap = placed<UIMinimap>(Rect(20, 30, 200, 160), 3);
    minimap->setMinZoom(-200);
    minimap->setMaxZoom(200);
    const Position camera(1000, 1000, 7);
    const Position squares[] = {camera, Position(1003, 998, 7), Position(900, 1000, 7), Position(1000, 1000, 6),
                                Position(65534, 0, 7)};
    for(const Position& cameraPos : {camera, Position()}) {
        minimap->setCameraPosition(cameraPos);
        for(int zoom : {-200, -7, -5, -1, 0, 1, 3, 5, 26, 27, 100, 200}) {
            ASSERT_TRUE(minimap->setZoom(zoom));
            for(const Position& pos : squares) {
                SCOPED_TRACE(testing::Message() << "zoom " << zoom << " at " << pos << " camera " << cameraPos);
                // Asked twice: the second answer comes from what the first kept.
                const Rect expected =
                    g_minimap.getTileRect(pos, minimap->getPaddingRect(), cameraPos, minimap->getScale());
                EXPECT_EQ(minimap->getTileRect(pos), expected);
                EXPECT_EQ(minimap->getTileRect(pos), expected);
            }
        }
    }
    // A new padding rectangle is not answered from the old one.
    minimap->setZoom(0);
    minimap->setCameraPosition(camera);
    const Rect before = minimap->getTileRect(camera);
    // The padding rectangle shrinks from x 23..216 to 60..216, so its middle moves right while
    // camera and zoom stay the same. An answer kept for those two alone would be out of date.
    minimap->setPaddingLeft(40);
    EXPECT_NE(minimap->getTileRect(camera), before);
    EXPECT_EQ(minimap->getTileRect(camera), g_minimap.getTileRect(camera, minimap->getPaddingRect(), camera, 1.0f));
}
