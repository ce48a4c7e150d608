// The local player drawn by both painters and read back: its light floor, its bar gap and its second bar.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "scriptapi/localplayerapi.h"
#include "world/creaturefixture.h"
#include "world/localplayer.h"
#include "world/map.h"

using namespace qvtest;

namespace {

// Draws creatures into the frame and checks single pixels, or asks for the light they would be
// drawn with. The drawing tests run their body through onBothPainters, which selects an engine,
// clears the frame and then calls the body, so every expectation holds for both engines. Local
// players come from one helper at 50 percent health, which gives the bar and the name the colour
// kHalfHealth. A monster or another player serves as the contrast that must not get the local
// player's extras.
constexpr Rgba kBackground{0, 0, 80, 255}, kHalfHealth{161, 161, 0, 255};

class LocalPlayerDrawTest : public CreatureTest {
protected:
    void SetUp() override
    {
        CreatureTest::SetUp();
        registerLocalPlayerApi();
        // The map is global and a test here changes its light, so the light is kept and put back
        // in TearDown.
        oldLight = g_map.getLight();
    }
    void TearDown() override
    {
        g_map.setLight(oldLight);
        CreatureTest::TearDown();
    }

    template<class F>
    void onBothPainters(F&& f)
    {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "engine " << engine);
            // A failed selection returns from this helper only, which skips the remaining engine
            // as well; the test itself goes on.
            ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
            clearTo(kBackground);
            // Set after the selection so that it reaches the painter now in use.
            g_painter->setColor(Color::white);
            f();
        }
    }
    static void expectNear(int x, int y, Rgba expected, const char* what)
    {
        // The tolerance of 2 lets the engines differ slightly in a colour.
        EXPECT_TRUE(near(pixel(x, y), expected, 2)) << what << " at " << x << "," << y << ": " << pixel(x, y);
    }
    static LocalPlayerPtr localPlayer()
    {
        const LocalPlayerPtr p(new LocalPlayer);
        p->setOutfit(creatureOutfit(PlainLook));
        p->setName("Bob");
        p->setHealthPercent(50);
        return p;
    }

    Light oldLight;
};

TEST_F(LocalPlayerDrawTest, ThePlayerAlwaysLightsALittle)
{
    // The local player is lit below floor 7 in any world light, and on floor 7 once the world's
    // intensity is under 64. Its intensity is then at least 3, and a colour of 0 or above 215
    // becomes 215: {2, 100} gives {3, 100}, {5, 230} gives {5, 215}.
    struct Case {
        const char* name;
        bool local;
        int floor;
        uint8_t world;
        Light own;
        bool lit;
        Light light;
    } cases[] = {
        {"below ground in a bright world", true, 8, 255, {0, 0}, true, {3, 215}},
        {"a monster there", false, 8, 255, {0, 0}, false, {}},
        {"on the ground floor in a bright world", true, 7, 64, {0, 0}, false, {}},
        {"in a dark world", true, 7, 63, {0, 215}, true, {3, 215}},
        {"its own brighter light kept, a colour above 215 made 215", true, 8, 255, {5, 230}, true, {5, 215}},
        {"its own colour kept", true, 8, 255, {2, 100}, true, {3, 100}},
        {"a monster's own light unchanged", false, 8, 0, {2, 230}, true, {2, 230}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.setLight(Light{c.world, 215});
        const CreaturePtr creature = c.local ? CreaturePtr(localPlayer()) : CreaturePtr(new Monster);
        creature->setOutfit(creatureOutfit(PlainLook));
        creature->setPosition(Position(100, 100, int16_t(c.floor)));
        creature->setLight(c.own);
        Creature::DrawnLight drawn;
        ASSERT_EQ(creature->drawnLight(Point(100, 100), 1.0f, true, drawn), c.lit);
        // Without light there is nothing in drawn to compare.
        if(!c.lit)
            continue;
        // The light sits 16 pixels right of and below the point given.
        EXPECT_EQ(drawn.point, Point(116, 116));
        EXPECT_EQ(drawn.light.intensity, c.light.intensity);
        EXPECT_EQ(drawn.light.color, c.light.color);
    }
}

TEST_F(LocalPlayerDrawTest, TheBarHangsTwentyFourBelowACutName)
{
    onBothPainters([&] {
        const LocalPlayerPtr p = localPlayer();
        // The name's top 88 is bound to the clip's 95: the bar 24 below, where another creature's is 12.
        p->drawNameAndBars(Point(500, 100), false, Rect(400, 95, 190, 200), Creature::DrawBars | Creature::DrawNames);
        // The text top is 95 and the bar's frame starts 24 below at 119, so row 120 is the first
        // inside the frame.
        expectNear(490, 120, kHalfHealth, "bar at the text top + 24");
        // The same sum with a gap of 12: 95 + 12 + 1 is 108, which must still be background.
        expectNear(490, 108, kBackground, "not 12 below");
        expectNear(491, 96, kHalfHealth, "name at the clip's top");
    });
}

TEST_F(LocalPlayerDrawTest, TheSecondBarShowsTheLevelPercent)
{
    const Rect screen(0, 0, 600, 480);
    const int flags = Creature::DrawBars | Creature::DrawManaBar;
    struct Case {
        // The frame's inside is 25 columns, 287 to 311. 50 percent is 12.5, cut to 12, so white
        // ends at 298; 150 is held to the full 25 and -1 to none.
        double percent;
        int whiteTo; // the last white column, 286 for none
    } cases[] = {{50, 298}, {150, 311}, {-1, 286}, {0, 286}, {100, 311}};
    onBothPainters([&] {
        for(const Case& c : cases) {
            SCOPED_TRACE(c.percent);
            // The helper clears once for each engine, so every case has to wipe the bars of the
            // one before.
            clearTo(kBackground);
            const LocalPlayerPtr p = localPlayer();
            p->setLevel(10, c.percent);
            // The first frame spans 286..312 x 100..103, the second 286..312 x 103..106.
            p->drawNameAndBars(Point(300, 100), false, screen, flags);
            expectNear(287, 101, kHalfHealth, "the health bar");
            if(c.whiteTo > 286) {
                expectNear(287, 104, kWhite, "white from the inner left");
                expectNear(c.whiteTo, 105, kWhite, "white to its width");
            } else {
                expectNear(287, 104, kBlack, "nothing white");
            }
            // Just past the white: column 299 at 50 percent, the frame's right edge 312 when full,
            // the first inner column 287 when empty.
            expectNear(c.whiteTo + 1, 104, kBlack, "black after");
            expectNear(312, 106, kBlack, "the second frame's corner");
            expectNear(290, 107, kBackground, "4 high");
        }

        clearTo(kBackground);
        const LocalPlayerPtr p = localPlayer();
        p->setLevel(10, 50);
        p->drawNameAndBars(Point(300, 100), false, screen, Creature::DrawBars);
        expectNear(287, 104, kBackground, "not asked for");
        const CreaturePtr other(new Player);
        other->setOutfit(creatureOutfit(PlainLook));
        // Drawn 100 lower with both flags set, so row 204 matches the row 104 checked above.
        other->drawNameAndBars(Point(300, 200), false, screen, flags);
        expectNear(287, 204, kBackground, "only the local player has one");
    });
}

} // namespace
