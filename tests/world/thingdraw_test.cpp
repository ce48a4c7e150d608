// Items and missiles drawn on the real window by both painters and read back: a tint, a flight under way.
#include <gtest/gtest.h>

#include <string>

#include "graphics/painter.h"
#include "lua/luainterface.h"
#include "support/datbuilder.h"
#include "support/graphicsfixture.h"
#include "support/manualtime.h"
#include "support/sprbuilder.h"
#include "support/worldfixture.h"
#include "world/effect.h"
#include "world/item.h"
#include "world/missile.h"
#include "world/spritemanager.h"

using namespace qvtest;

namespace {

// Colours read back from the window; black is also the background, so a black pixel means nothing
// was drawn there.
constexpr Rgba kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlack{0, 0, 0, 255};

// Sprite 1 is opaque white, sprite 2 opaque red.
std::string spriteFile()
{
    SprPicture white(4096, 255), red(4096, 0);
    // Steps over whole pixels of four bytes, setting red and alpha and leaving green and blue at
    // 0.
    for(size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    // The wide sprite count has to agree with client version 1098, which the fixture selects
    // before it loads this file.
    SprBuilder spr(0x5A17C0DE, true, false);
    spr.add(white);
    spr.add(red);
    return spr.bytes();
}

// Writes a sprite file and a types file and loads both, giving one item, one effect and one
// missile to draw.
class ThingDrawTest : public TextureFilesTest {
protected:
    void SetUp() override
    {
        TextureFilesTest::SetUp();
        g_lua.init();
        g_things.init();
        // Set before the two loads, because the version decides how the files are read.
        useClientVersion(1098);
        writeFile(files.path / "things.spr", spriteFile());
        ASSERT_TRUE(g_sprites.loadSpr("things"));
        DatBuilder dat;
        dat.items.resize(1);
        // The only item, with id 100, is one white sprite, so a tint shows as its exact colour.
        dat.items[0].group().sprites = {1};
        // Effect 1: pattern x 0 white, 1 red.
        dat.effects.resize(1);
        dat.effects[0].group().patternX = 2;
        dat.effects[0].group().sprites = {1, 2};
        dat.missiles.resize(1);
        DatGroup& flight = dat.missiles[0].group();
        // A missile has a 3 x 3 pattern, so it needs nine sprites. All are the white one, so the
        // direction of flight moves the picture without changing it.
        flight.patternX = flight.patternY = 3;
        flight.sprites.assign(9, 1);
        writeFile(files.path / "things.dat", dat.bytes());
        ASSERT_TRUE(g_things.loadDat("things"));
    }
    void TearDown() override
    {
        // Shut down in the reverse order of SetUp, with the graphics of the base class last.
        g_things.terminate();
        g_sprites.unload();
        g_lua.terminate();
        TextureFilesTest::TearDown();
    }

    ManualTime time;
};

} // namespace

TEST_F(ThingDrawTest, TintedItemAndMissileInFlightOnBothPainters)
{
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        // Textures belong to the painter's context state: the types are read again per engine.
        ASSERT_TRUE(g_things.loadDat("things"));
        clearTo(kBlack);
        // The painter's colour multiplies what it draws, so anything but white would tint the
        // untinted items as well.
        g_painter->setColor(Color::white);

        const ItemPtr tinted = Item::create(100);
        tinted->setColor(Color::red);
        // White sprite times red gives red. The draw has to put the painter back to white, or the
        // next item would come out red too.
        tinted->draw(Point(100, 100), 1.0f, true);
        EXPECT_TRUE(near(pixel(110, 110), kRed, 2)) << pixel(110, 110);
        EXPECT_EQ(g_painter->getColor(), Color::white) << "white again after the tint";
        Item::create(100)->draw(Point(150, 100), 1.0f, true);
        EXPECT_TRUE(near(pixel(160, 110), kWhite, 2)) << pixel(160, 110);
        EXPECT_EQ(pixel(99, 110), kBlack);
        Item::create(0)->draw(Point(200, 100), 1.0f, true);
        EXPECT_EQ(pixel(210, 110), kBlack) << "client id 0 draws nothing";

        // East over 259.8 ms and 96 pixels: trunc(96 x 129 / 259.8) = 47 pixels on.
        const MissilePtr missile(new Missile);
        missile->setId(1);
        // Three tiles of 32 pixels make the 96 pixel path. The flight starts at the current manual
        // time, so the clock is moved after this call.
        missile->setPath(Position(100, 100, 7), Position(103, 100, 7));
        time.nextFrame(129);
        missile->draw(Point(200, 300), 1.0f, true);
        // At 47 pixels on, the 32 pixel sprite covers columns 247 to 278. Both end columns are
        // white and their outer neighbours black, which fixes the position to the pixel.
        EXPECT_TRUE(near(pixel(247, 310), kWhite, 2)) << pixel(247, 310);
        EXPECT_TRUE(near(pixel(278, 310), kWhite, 2)) << pixel(278, 310);
        EXPECT_EQ(pixel(246, 310), kBlack);
        EXPECT_EQ(pixel(279, 310), kBlack);
        // Drawn on a row of its own, so the missile above cannot affect the sample; column 250
        // would be white if this one were drawn.
        missile->draw(Point(200, 400), 1.0f, false);
        EXPECT_EQ(pixel(250, 410), kBlack) << "not animating: not drawn";
    }
}

TEST_F(ThingDrawTest, EffectPatternFromOffsetsNegativeToo)
{
    ASSERT_TRUE(g_graphics.selectPainterEngine(Graphics::PainterOpenGL2));
    // Read again after the engine is selected, as in the test above.
    ASSERT_TRUE(g_things.loadDat("things"));
    const EffectPtr effect(new Effect);
    effect->setId(1);
    effect->onAppear();
    // The offset picks one of two columns, wrapping in both directions. In C++ -3 % 2 is -1, so a
    // bare remainder would not be a usable column; -3 has to end at 1, red, and -2 at 0, white.
    const struct {
        int offsetX;
        Rgba color;
    } cases[] = {{0, kWhite}, {1, kRed}, {-1, kRed}, {-2, kWhite}, {-3, kRed}};
    for(const auto& c : cases) {
        // Cleared for each case, so a colour left by the previous offset cannot pass for this one.
        clearTo(kBlack);
        g_painter->setColor(Color::white);
        effect->drawEffect(Point(100, 100), 1.0f, true, c.offsetX, 0);
        EXPECT_TRUE(near(pixel(110, 110), c.color, 2)) << "offset " << c.offsetX << ": " << pixel(110, 110);
    }
    const EffectPtr none(new Effect);
    clearTo(kBlack);
    none->drawEffect(Point(100, 100), 1.0f, true, 0, 0);
    EXPECT_EQ(pixel(110, 110), kBlack) << "id 0 draws nothing";
}
