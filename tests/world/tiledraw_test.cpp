// Tiles drawn on the real window by both painters and read back: elevation and its cap, item order, tops, tints, corpses.
#include <gtest/gtest.h>

#include <string>

#include "graphics/painter.h"
#include "lua/luainterface.h"
#include "support/datbuilder.h"
#include "support/graphicsfixture.h"
#include "support/sprbuilder.h"
#include "support/thingsfixture.h"
#include "world/item.h"
#include "world/map.h"
#include "world/spritemanager.h"

using namespace qvtest;

namespace {

constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kCyan{0, 255, 255, 255};

// Sprites 1 to 4: opaque red, green, blue, white.
std::string spriteFile()
{
    SprBuilder spr(0x5A17C0DE, true, false);
    for(Rgba c : {kRed, kGreen, kBlue, kWhite}) {
        // Filled with 255 so that the alpha bytes are already opaque; the loop writes only the
        // three colour bytes of each pixel.
        SprPicture picture(4096, 255);
        for(size_t i = 0; i < picture.size(); i += 4) {
            picture[i] = uint8_t(c.r);
            picture[i + 1] = uint8_t(c.g);
            picture[i + 2] = uint8_t(c.b);
        }
        spr.add(picture);
    }
    return spr.bytes();
}

// The values are client ids and must follow the order of dat.items in SetUp: the first item is
// 100, the ninth 108. A new entry needs its place in both lists.
enum DrawItem : int {
    RedGround = 100, // elevation 8
    GreenBottom,     // elevation 250: an 8-bit sum would wrap to 2
    BlueLoose,
    WhiteLoose,
    WhiteTop,
    WhiteGround,
    RedCorpse,
    GreenTop,
    HugeCorpse, // lying corpse 40 x 1: no texture is built for it
};

// Builds an item of one cell with one sprite. The attribute numbers pass through codeOf before
// they go into the entry, and an attribute without data has an empty value.
DatEntry drawn(std::initializer_list<std::pair<int, std::string>> attrs, uint32_t sprite)
{
    DatEntry entry;
    for(const auto& [attr, value] : attrs)
        entry.attr(codeOf(attr), value);
    entry.group().sprites = {sprite};
    return entry;
}

// SetUp only writes things.dat; onBothPainters loads it. Tiles therefore have to be made inside
// the function passed there, when the types exist.
class TileDrawTest : public TextureFilesTest {
protected:
    void SetUp() override
    {
        TextureFilesTest::SetUp();
        g_lua.init();
        g_things.init();
        useClientVersion(1098);
        writeFile(files.path / "things.spr", spriteFile());
        ASSERT_TRUE(g_sprites.loadSpr("things"));
        DatBuilder dat;
        dat.items = {
            drawn({{0, u16Bytes(100)}, {25, u16Bytes(8)}}, 1),
            drawn({{2, ""}, {25, u16Bytes(250)}}, 2),
            drawn({}, 3),
            drawn({}, 4),
            drawn({{3, ""}}, 4),
            drawn({{0, u16Bytes(100)}}, 4),
            drawn({{26, ""}}, 1),
            drawn({{3, ""}}, 2),
            drawn({{26, ""}}, 1),
        };
        // Changes the item added last, so HugeCorpse must remain at the end of the list. Its width
        // of 40 needs 40 sprite ids.
        DatGroup& huge = dat.items.back().group();
        huge.width = 40;
        huge.sprites.assign(40, 1);
        writeFile(files.path / "things.dat", dat.bytes());
    }
    void TearDown() override
    {
        // The map is global and its tiles hold items, so it is emptied before the types go. The
        // zone switch is reset too, so a test that stops halfway does not leave it on for the
        // next.
        g_map.clean();
        g_map.setShowZones(false);
        g_things.terminate();
        g_sprites.unload();
        g_lua.terminate();
        TextureFilesTest::TearDown();
    }

    // Each thing is added at the index equal to the current size, so the stack has exactly the
    // order of the list and priorities do not rearrange it.
    static TilePtr tileWith(const Position& pos, std::initializer_list<int> ids)
    {
        const TilePtr& tile = g_map.createTile(pos);
        for(int id : ids)
            tile->addThing(Item::create(id), int(tile->getThings().size()));
        return tile;
    }
    // Each case on both painters, on black, the painter white.
    template<class F>
    void onBothPainters(F&& f)
    {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "engine " << engine);
            // A failed assertion leaves this function, so neither f nor the next engine runs on a
            // painter that could not be selected.
            ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
            // Textures belong to the painter's context state: the types are read again per engine.
            ASSERT_TRUE(g_things.loadDat("things"));
            // Canvas, colour and opacity are set again for each engine, so nothing carries over
            // from the run before.
            clearTo(kBlack);
            g_painter->setColor(Color::white);
            g_painter->setOpacity(1.0f);
            f();
        }
    }

    // All the parts of a tile. The tests pass fewer flags to see one part without the others.
    static constexpr int Everything = Qvc::DrawGround | Qvc::DrawGroundBorders | Qvc::DrawOnBottom | Qvc::DrawOnTop |
                                      Qvc::DrawItems | Qvc::DrawCreatures | Qvc::DrawEffects;
};

} // namespace

TEST_F(TileDrawTest, ElevationCappedAtTwentyFourInInt)
{
    onBothPainters([] {
        const TilePtr tile = tileWith(Position(100, 100, 7), {RedGround, GreenBottom, BlueLoose});
        tile->draw(Point(200, 200), 1.0f, Everything);
        // The ground gives 8 and the green item 250. Their sum of 258 is cut to 24, so blue starts
        // at 200 - 24 = 176.
        EXPECT_EQ(tile->getDrawElevation(), 24);
        // Red at 200..231, green raised by 8 at 192..223, blue by 24 (not 8 + 250 wrapped to 2) at 176..207.
        EXPECT_TRUE(near(pixel(228, 228), kRed, 2)) << pixel(228, 228);
        EXPECT_TRUE(near(pixel(215, 215), kGreen, 2)) << pixel(215, 215);
        EXPECT_TRUE(near(pixel(178, 178), kBlue, 2)) << pixel(178, 178);
        EXPECT_TRUE(near(pixel(205, 205), kBlue, 2)) << pixel(205, 205);
        // The probes are chosen by what is left uncovered: 228 is past green's end at 223, 215
        // past blue's at 207, and 174 lies before blue's start.
        EXPECT_EQ(pixel(174, 174), kBlack);
        EXPECT_TRUE(near(pixel(210, 210), kGreen, 2)) << "blue ends at 207: " << pixel(210, 210);

        // Without the ground part the elevation is kept from the last draw.
        clearTo(kBlack);
        // Depends on the full draw above having run first: blue appears at 176 again only because
        // the tile still holds the 24.
        tile->draw(Point(200, 200), 1.0f, Qvc::DrawItems);
        EXPECT_TRUE(near(pixel(178, 178), kBlue, 2)) << pixel(178, 178);
        EXPECT_EQ(pixel(228, 228), kBlack) << "no ground drawn";
    });
}

TEST_F(TileDrawTest, ItemsFromTheTopIndexDownAndTopsUnraised)
{
    onBothPainters([] {
        // Index 2 blue, 3 white: the higher index is drawn first, so blue lies on top.
        const TilePtr tile = tileWith(Position(100, 100, 7), {RedGround, GreenTop, BlueLoose, WhiteLoose});
        // The tops are left out so that the green one does not cover the items. Both loose items
        // are raised by 8 to 192..223, which leaves the red ground visible at 228.
        tile->draw(Point(200, 200), 1.0f, Qvc::DrawGround | Qvc::DrawItems);
        EXPECT_TRUE(near(pixel(200, 200), kBlue, 2)) << pixel(200, 200);
        EXPECT_TRUE(near(pixel(228, 228), kRed, 2)) << pixel(228, 228);

        clearTo(kBlack);
        tile->draw(Point(200, 200), 1.0f, Everything);
        EXPECT_TRUE(near(pixel(228, 228), kGreen, 2)) << "the top at the point itself: " << pixel(228, 228);
        // The top is drawn last and starts at 200, so the raised blue item shows only in the strip
        // from 192 to 199.
        EXPECT_TRUE(near(pixel(195, 195), kBlue, 2)) << "raised by the ground's 8: " << pixel(195, 195);
        EXPECT_TRUE(near(pixel(200, 200), kGreen, 2)) << pixel(200, 200);
    });
}

TEST_F(TileDrawTest, SelectedCyanAndAZoneColour)
{
    onBothPainters([] {
        const TilePtr selected = tileWith(Position(100, 100, 7), {WhiteGround});
        selected->select();
        const TilePtr zoned = tileWith(Position(101, 100, 7), {WhiteGround});
        // Two zones on one tile, given different colours below, so the pixel tells which of them
        // was chosen.
        zoned->setFlags(TILESTATE_PROTECTIONZONE | TILESTATE_NOLOGOUT);
        g_map.setShowZones(true);
        g_map.setShowZone(TILESTATE_NOLOGOUT, true);
        g_map.setZoneColor(TILESTATE_PROTECTIONZONE, Color::green);
        g_map.setZoneColor(TILESTATE_NOLOGOUT, Color::red);
        g_map.setZoneOpacity(1.0f);

        selected->draw(Point(100, 100), 1.0f, Everything);
        zoned->draw(Point(200, 100), 1.0f, Everything);
        // The ground is white, so the tint comes through as its own colour; at zone opacity 1
        // nothing else is mixed in.
        EXPECT_TRUE(near(pixel(110, 110), kCyan, 2)) << "the ground tinted: " << pixel(110, 110);
        EXPECT_TRUE(near(pixel(210, 110), kGreen, 2)) << "zone 1 comes before 8: " << pixel(210, 110);
        // The tint must not stay on the painter, or whatever is drawn next would be coloured as
        // well.
        EXPECT_EQ(g_painter->getColor(), Color::white) << "white again";
        EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f);

        g_map.setShowZones(false);
        clearTo(kBlack);
        zoned->draw(Point(200, 100), 1.0f, Everything);
        EXPECT_TRUE(near(pixel(210, 110), kWhite, 2)) << "zones not shown: " << pixel(210, 110);
        selected->unselect();
        selected->draw(Point(100, 100), 1.0f, Everything);
        EXPECT_TRUE(near(pixel(110, 110), kWhite, 2)) << pixel(110, 110);
    });
}

TEST_F(TileDrawTest, ALyingCorpseRedrawsTheTopsOfItsNeighbours)
{
    onBothPainters([] {
        // The neighbours must exist before the corpse is drawn. They are never drawn themselves,
        // so green beside the corpse can only come from its redraw.
        tileWith(Position(99, 100, 7), {WhiteGround, GreenTop});
        tileWith(Position(99, 99, 7), {WhiteGround, GreenTop});
        const TilePtr corpse = tileWith(Position(100, 100, 7), {WhiteGround, RedCorpse});
        const TilePtr plain = tileWith(Position(100, 102, 7), {WhiteGround, BlueLoose});
        tileWith(Position(99, 102, 7), {WhiteGround, GreenTop});

        corpse->draw(Point(200, 200), 1.0f, Everything);
        EXPECT_TRUE(near(pixel(210, 210), kRed, 2)) << pixel(210, 210);
        // One square is 32 pixels: the west neighbour covers 168..199 by 200..231, the north-west
        // one 168..199 in both directions.
        EXPECT_TRUE(near(pixel(180, 210), kGreen, 2)) << "the west neighbour's top: " << pixel(180, 210);
        EXPECT_TRUE(near(pixel(180, 180), kGreen, 2)) << "the north-west one's: " << pixel(180, 180);
        EXPECT_EQ(pixel(210, 180), kBlack) << "no tile north";

        plain->draw(Point(200, 300), 1.0f, Everything);
        // The counterpart: the same kind of neighbour to the west, but a loose item in place of
        // the corpse.
        EXPECT_EQ(pixel(180, 310), kBlack) << "no corpse, no redraw";

        // Only a corpse whose type builds a texture reaches its neighbours: 40 would redraw 40 squares.
        const TilePtr huge = tileWith(Position(100, 104, 7), {WhiteGround, HugeCorpse});
        tileWith(Position(99, 104, 7), {WhiteGround, GreenTop});
        // The green top one square west would cover 168..199 by 400..431, so black at (180, 410)
        // shows that the redraw was left out.
        huge->draw(Point(200, 400), 1.0f, Everything);
        EXPECT_EQ(pixel(180, 410), kBlack) << "not redrawn";
    });
}
