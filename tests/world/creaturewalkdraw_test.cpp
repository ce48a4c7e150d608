// A walking creature drawn by the tiles on the real window, by both painters, and read back.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "world/creaturefixture.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/tile.h"

using namespace qvtest;

namespace {

constexpr Rgba kBackground{0, 0, 80, 255};
// White at half alpha over the background: a second draw would show brighter.
constexpr Rgba kOnce{128, 128, 168, 255};

class CreatureWalkDrawTest : public CreatureTest {
protected:
    void TearDown() override
    {
        g_map.clean();
        g_minimap.clean();
        CreatureTest::TearDown();
    }
    static void expectNear(int x, int y, Rgba expected, const char* what)
    {
        EXPECT_TRUE(near(pixel(x, y), expected, 3)) << what << " at " << x << "," << y << ": " << pixel(x, y);
    }
    // The picture's columns from left to right, on row 110: background before and after it.
    static void expectPictureAt(int left, const char* what)
    {
        expectNear(left - 2, 110, kBackground, what);
        expectNear(left + 2, 110, kOnce, what);
        expectNear(left + 29, 110, kOnce, what);
        expectNear(left + 34, 110, kBackground, what);
    }
};

} // namespace

TEST_F(CreatureWalkDrawTest, AStepEastIsDrawnOnceAtItsOffsetByTheTileItWalksOnto)
{
    const Position from(100, 100, 7), to(101, 100, 7);
    const int flags = Qvc::DrawCreatures | Qvc::DrawAnimations;
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        ASSERT_TRUE(g_things.loadDat("things"));
        const CreaturePtr c(new Creature);
        c->setOutfit(creatureOutfit(PlainLook));
        c->setOutfitColor(Color(255, 255, 255, 128), 0);
        g_map.addThing(c, from);
        g_map.removeThing(c);
        c->allowAppearWalk();
        g_map.addThing(c, to);
        // 250 ms a step at 1098 on a tile without ground: 7 ms a pixel.
        ASSERT_EQ(c->getStepDuration(), 250);
        const TilePtr oldTile = g_map.getTile(from), newTile = g_map.getTile(to);

        // Set off: the picture still covers the old tile, which draws it there.
        clearTo(kBackground);
        oldTile->draw(Point(100, 100), 1.0f, flags);
        newTile->draw(Point(132, 100), 1.0f, flags);
        expectPictureAt(100, "set off");

        after(7 * 16);
        ASSERT_EQ(c->getWalkOffset(), Point(-16, 0));
        clearTo(kBackground);
        oldTile->draw(Point(100, 100), 1.0f, flags);
        expectNear(110, 110, kBackground, "the old tile lets go");
        newTile->draw(Point(132, 100), 1.0f, flags);
        expectPictureAt(116, "half-way, 16 pixels back");

        clearTo(kBackground);
        newTile->draw(Point(132, 100), 1.0f, Qvc::DrawCreatures);
        expectPictureAt(132, "without animation: from the stack, at its tile");

        g_map.removeThing(c);
        after(0);
        g_map.clean();
    }
}
