// Creatures drawn on the real window by both painters and read back: outfits, masks, mounts, squares, names, bars.
#include <gtest/gtest.h>

#include <string>

#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "world/creaturefixture.h"
#include "world/gamefeatures.h"

using namespace qvtest;

namespace {

// Colour of the cleared window; reading it back means that nothing was drawn at that pixel.
constexpr Rgba kBackground{0, 0, 80, 255};
// What the colour indexes 94, 120, 132 and 19 set by dressed() come out as on the head, body, legs
// and feet.
constexpr Rgba kHead{255, 0, 0, 255}, kBody{0, 127, 0, 255}, kLegs{127, 0, 0, 255}, kFeet{218, 218, 218, 255};

// Tests draw at fixed window coordinates and read single pixels back. The test body is a function
// handed to onBothPainters, which runs it once for each painter on a freshly cleared window, so
// both passes can use the same coordinates.
class CreatureDrawTest : public CreatureTest {
protected:
    // Each painter in turn, the types read again for it and the window cleared.
    template<class F>
    void onBothPainters(F&& f)
    {
        for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
            SCOPED_TRACE(testing::Message() << "engine " << engine);
            // A fatal failure here returns from this helper alone, so the calling test goes on
            // after it. One inside f ends that pass, and the next painter still gets its turn.
            ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
            ASSERT_TRUE(g_things.loadDat("things"));
            // Name balls are cached by item id across creatures, so the cache is emptied to have
            // them made anew in this pass.
            Creature::clearNameBalls();
            clearTo(kBackground);
            // Colour and composition mode are painter state that would carry into the drawing, so
            // each pass starts from known values.
            g_painter->setColor(Color::white);
            g_painter->setCompositionMode(Painter::CompositionNormal);
            f();
        }
    }
    static Outfit dressed(int addons = 0, int mount = 0)
    {
        // Without arguments this is the bare outfit: no addons and no mount.
        Outfit outfit = creatureOutfit(OutfitLook, addons, mount);
        outfit.setHead(94);
        outfit.setBody(120);
        outfit.setLegs(132);
        outfit.setFeet(19);
        return outfit;
    }
    static CreaturePtr wearing(const Outfit& outfit)
    {
        const CreaturePtr c(new Creature);
        c->setOutfit(outfit);
        return c;
    }
    static void expectNear(int x, int y, Rgba expected, const char* what)
    {
        // Allows a difference of 2 for rounding in the drawing, and names the spot and the colour
        // found when it fails.
        EXPECT_TRUE(near(pixel(x, y), expected, 2)) << what << " at " << x << "," << y << ": " << pixel(x, y);
    }
};

} // namespace

TEST_F(CreatureDrawTest, MasksAddonsAndMounts)
{
    onBothPainters([&] {
        wearing(dressed())->draw(Point(100, 100), 1.0f, false);
        // The outfit covers 32 x 32 pixels and has one mask per quarter, so offsets of 8 and 24
        // land inside the quarters.
        expectNear(108, 108, kHead, "head, mask 4");
        expectNear(124, 108, kBody, "body, mask 1");
        expectNear(108, 124, kLegs, "legs, mask 2");
        expectNear(124, 124, kFeet, "feet, mask 3");
        // Drawing the masks needs other colours and blending; both must be put back, or whatever
        // is drawn next would be tinted.
        EXPECT_EQ(g_painter->getColor(), Color::white);
        EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionNormal);

        // Row 1 lays a top strip, row 2 a bottom strip, each by its addon bit.
        const struct {
            // The addon number is a set of bits: 1 turns on the top strip, 2 the bottom strip, and
            // 3 both. Where a strip is off, the head or legs colour shows through.
            int addons;
            Rgba top, bottom;
        } rows[] = {{0, kHead, kLegs}, {1, kCyan, kLegs}, {2, kHead, kMagenta}, {3, kCyan, kMagenta}};
        int x = 200;
        for(const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "addons " << row.addons);
            wearing(dressed(row.addons))->draw(Point(x, 100), 1.0f, false);
            expectNear(x + 8, 101, row.top, "top strip");
            expectNear(x + 8, 130, row.bottom, "bottom strip");
            // Steps of 40 leave 8 clear pixels between outfits 32 wide.
            x += 40;
        }

        // The mount first, then the rider's second z pattern, which covers only the left half.
        wearing(dressed(0, MountLook))->draw(Point(100, 200), 1.0f, false);
        expectNear(108, 210, kWhite, "rider");
        // The right half, which the rider leaves open, shows the mount beneath.
        expectNear(124, 210, kGreen, "mount");
        wearing(dressed(0, CreatureTypes + 70000))->draw(Point(150, 200), 1.0f, false);
        expectNear(158, 210, kWhite, "the rider");
        // The rider still takes the mounted pattern, so the right half is left empty instead of
        // being filled by the standing outfit.
        expectNear(174, 210, kBackground, "a mount beyond the list draws nothing");
    });
}

TEST_F(CreatureDrawTest, WhatIsDrawnAndWhere)
{
    onBothPainters([&] {
        // One direction only: facing east still draws it.
        const CreaturePtr plain = wearing(creatureOutfit(PlainLook));
        // The direction asks for a pattern this look does not have, and it must be drawn
        // regardless.
        plain->setDirection(Qvc::East);
        plain->draw(Point(100, 100), 1.0f, true);
        expectNear(110, 110, kWhite, "plain");

        const CreaturePtr jumper = wearing(creatureOutfit(PlainLook));
        jumper->jump(40, 500);
        // Half of the 500 ms, where the jump is at its full height of 40.
        for(int t = 0; t < 250; ++t)
            after(1);
        ASSERT_EQ(jumper->getJumpOffset(), PointF(40, 40));
        jumper->draw(Point(200, 300), 1.0f, true);
        // The offset is the height on both axes.
        expectNear(162, 262, kWhite, "lifted 40");
        // Lifted by 40 from (200, 300), the outfit starts at (160, 260), and with 32 pixels each
        // way (191, 291) is its last one.
        expectNear(191, 291, kWhite, "lifted 40, lower right");
        expectNear(195, 295, kBackground, "below the lifted outfit");
        // Lets the jump finish, so that none of its events run on into the next painter's pass.
        drain();

        const MonsterPtr monster(new Monster);
        const PlayerPtr player(new Player);
        for(const CreaturePtr& c : {CreaturePtr(monster), CreaturePtr(player)}) {
            c->setOutfit(otherOutfit(ThingCategoryEffect, InvisibleEffect));
            // Both get a light, so the refusal below comes from the monster being invisible and
            // not from an intensity of 0.
            c->setLight(Light{5, 215});
        }
        monster->draw(Point(300, 100), 1.0f, true);
        expectNear(305, 105, kBackground, "an invisible monster");
        player->draw(Point(400, 100), 1.0f, true);
        // The player's effect is drawn from (392, 92), which is why a pixel above and left of the
        // given point is white.
        expectNear(395, 95, kWhite, "an invisible player, displaced by 8");
        Creature::DrawnLight light;
        // The same outfit and light as the player's, but a monster that is not drawn must not give
        // its place away by a glow.
        EXPECT_FALSE(monster->drawnLight(Point(300, 100), 1.0f, true, light)) << "no light from it either";

        // Look types the setter lets in that name no creature type.
        for(int look : {65541, 0, -3}) {
            wearing(creatureOutfit(look))->draw(Point(500, 100), 1.0f, true);
            expectNear(510, 110, kBackground, "an unlisted look type");
        }

        // Animate-always of 0, 1 and 255 phases.
        wearing(creatureOutfit(AlwaysNoneLook))->draw(Point(100, 400), 1.0f, true);
        // With 0 phases there is no frame to choose, and the phase must not be worked out by
        // dividing by that count.
        expectNear(110, 410, kBackground, "no phases");
        wearing(creatureOutfit(AlwaysOneLook))->draw(Point(150, 400), 1.0f, true);
        expectNear(160, 410, kWhite, "one phase");
        wearing(creatureOutfit(AlwaysManyLook))->draw(Point(200, 400), 1.0f, true);
        expectNear(210, 410, kWhite, "255 phases");

        // Squares only while animating.
        const CreaturePtr squared = wearing(creatureOutfit(AlwaysNoneLook));
        // This look draws nothing itself, so the pixels read below belong to the squares alone.
        squared->showStaticSquare(Color::red);
        squared->draw(Point(540, 300), 1.0f, false);
        expectNear(540, 310, kBackground, "no square without animation");
        squared->draw(Point(540, 300), 1.0f, true);
        expectNear(540, 310, (Rgba{255, 0, 0, 255}), "static square");
        expectNear(541, 310, (Rgba{255, 0, 0, 255}), "its 2-pixel line");
        expectNear(542, 310, kBackground, "inside the line");
        // Hidden first, so that the next drawing contains just the timed square.
        squared->hideStaticSquare();
        squared->addTimedSquare(180);
        squared->draw(Point(540, 360), 1.0f, true);
        // 2 pixels in, 28 wide, in the colour of index 180: (255, 0, 0).
        expectNear(541, 370, kBackground, "outside the timed square");
        // 540 + 2 = 542 is the first column of the square, and 542 + 28 - 1 = 569 the last.
        expectNear(542, 370, (Rgba{255, 0, 0, 255}), "timed square");
        expectNear(569, 370, (Rgba{255, 0, 0, 255}), "its right edge");
        expectNear(570, 370, kBackground, "28 wide");
    });
}

TEST_F(CreatureDrawTest, TheLightSitsAtTheOutfitCentre)
{
    const CreaturePtr c = wearing(creatureOutfit(PlainLook));
    Creature::DrawnLight light;
    // A creature without a light reports none, and the caller has nothing to add to the scene.
    EXPECT_FALSE(c->drawnLight(Point(100, 100), 1.0f, true, light)) << "intensity 0";
    c->setLight(Light{5, 215});
    ASSERT_TRUE(c->drawnLight(Point(100, 100), 1.0f, true, light));
    // Half of the 32-pixel outfit is added to the drawing point: 100 + 16 = 116.
    EXPECT_EQ(light.point, Point(116, 116));
    EXPECT_EQ(light.light.intensity, 5);
    EXPECT_EQ(light.light.color, 215);
    ASSERT_TRUE(c->drawnLight(Point(100, 100), 2.0f, true, light));
    // The offset grows with the scale: 100 + 16 * 2 = 132.
    EXPECT_EQ(light.point, Point(132, 132));
}

TEST_F(CreatureDrawTest, BarsNamesAndStatusMarks)
{
    // The clip area handed to drawNameAndBars. It is roomy here, so names and bars keep their
    // normal places until the narrower one further down.
    const Rect screen(0, 0, 600, 480);
    const int flags = Creature::DrawBars | Creature::DrawNames;
    onBothPainters([&] {
        const CreaturePtr c = wearing(creatureOutfit(PlainLook));
        c->setName("Bob");
        // 50 lies in the band from 31 to 60, which gives the olive fill used below.
        c->setHealthPercent(50);
        // The frame spans 286..312 x 100..103, the fill 287..298 x 101..102.
        c->drawNameAndBars(Point(300, 100), false, screen, Creature::DrawBars);
        const Rgba fill{161, 161, 0, 255};
        // Inside the 1-pixel border 25 of the 27 pixels are left; 50% of that is 12.5, cut to 12,
        // so the fill ends at 298.
        expectNear(287, 101, fill, "fill start");
        expectNear(298, 102, fill, "fill end, 12 pixels");
        expectNear(299, 101, kBlack, "frame after the fill");
        expectNear(312, 103, kBlack, "frame corner");
        expectNear(313, 101, kBackground, "27 wide");
        expectNear(290, 104, kBackground, "4 high");
        expectNear(292, 90, kBackground, "names not asked for");

        // The second argument marks the creature as covered, and grey then replaces the health
        // colour in both the bar and the name.
        c->drawNameAndBars(Point(300, 200), true, screen, flags);
        expectNear(290, 201, (Rgba{96, 96, 96, 255}), "covered");
        // "Bob" is 20 wide: from 290, 12 above the point.
        expectNear(291, 190, (Rgba{96, 96, 96, 255}), "name in the fill colour");
        expectNear(289, 190, kBackground, "left of the name");

        const CreaturePtr dead = wearing(creatureOutfit(PlainLook));
        dead->setName("Bob");
        // Name, skull and flags are all set, so health 0 is the one reason for the empty result.
        // The three points tried are where the bar, the name and the skull would be.
        dead->setHealthPercent(0);
        dead->setSkull(1);
        dead->setSkullTexture("/mark.png");
        dead->drawNameAndBars(Point(300, 300), false, screen, flags);
        for(const Point& p : {Point(290, 301), Point(291, 290), Point(312, 306)})
            expectNear(p.x, p.y, kBackground, "dead: nothing");

        // The clip's top cuts the name: the text moves down to it, the bar 12 below the text's top.
        c->setSkull(1);
        c->setSkullTexture("/mark.png");
        c->setShield(1);
        c->setShieldTexture("/mark.png", false);
        // The text would start at 100 - 12 = 88, above the clip's top of 95, so it moves to 95 and
        // the bar to 95 + 12 = 107.
        c->drawNameAndBars(Point(500, 100), false, Rect(400, 95, 190, 200), flags);
        // The frame's border takes row 107, so the fill begins at 108.
        expectNear(490, 108, fill, "bar at the text top + 12");
        expectNear(490, 104, kBackground, "not at the point");
        expectNear(491, 96, fill, "name at the clip's top");
        // The frame's left is 486: skull at 486 + 25.5, shield at 486 + 13.5, both 5 below its top 107.
        expectNear(511, 112, (Rgba{255, 0, 0, 255}), "skull");
        // 486 + 25.5 = 511.5 is cut to 511, so column 510 is still clear; likewise 499.5 puts the
        // shield at 499 and leaves 498 clear.
        expectNear(510, 112, kBackground, "left of the skull");
        expectNear(499, 112, (Rgba{255, 0, 0, 255}), "shield");
        expectNear(498, 112, kBackground, "left of the shield");

        // An NPC in full health gets its own fill under feature 33, and no bars under feature 55.
        const NpcPtr npc(new Npc);
        npc->setHealthPercent(100);
        // Both features are set explicitly, because the result depends on the pair and g_features
        // is shared by the whole program.
        g_features.enableFeature(Qvc::GameNpcHealthColor);
        g_features.disableFeature(Qvc::GameNpcHealthBarsHidden);
        npc->drawNameAndBars(Point(100, 300), false, screen, Creature::DrawBars);
        expectNear(90, 301, (Rgba{102, 204, 255, 255}), "the NPC fill");
        npc->drawNameAndBars(Point(100, 350), true, screen, Creature::DrawBars);
        // Being covered takes precedence over the NPC's own colour.
        expectNear(90, 351, (Rgba{96, 96, 96, 255}), "covered stays grey");
        g_features.enableFeature(Qvc::GameNpcHealthBarsHidden);
        npc->drawNameAndBars(Point(150, 300), false, screen, Creature::DrawBars);
        expectNear(140, 301, kBackground, "no NPC bars");
        // The same creature as above, drawn while NPC bars are hidden, to show that the feature
        // goes by the kind of creature.
        c->drawNameAndBars(Point(200, 300), false, screen, Creature::DrawBars);
        expectNear(190, 301, fill, "other creatures keep theirs");
        useClientVersion(1098);

        // A name ball of 10 x 20 is drawn 7 x 14, 3 pixels before the name.
        const CreaturePtr balled = wearing(creatureOutfit(PlainLook));
        balled->setName("Bob");
        balled->setNameBall(BallItem);
        // Names alone are asked for, so no bar is drawn under the text.
        balled->drawNameAndBars(Point(300, 400), false, screen, Creature::DrawNames);
        // W = 7 + 3 + 20: the ball from 285, 3 above the text's top 388, the name from 295.
        expectNear(288, 392, kBall, "name ball");
        expectNear(296, 390, kWhite, "name after the ball, white before any health report");
        // 300 - 30 / 2 = 285 starts the ball, which ends at 291. Columns 292 to 294 are the gap,
        // and the name follows at 295.
        expectNear(293, 390, kBackground, "the gap");

        // A gender texture between the name's parts: 2 pixels after the first, 4 before the second.
        const CreaturePtr gendered = wearing(creatureOutfit(PlainLook));
        gendered->setName("Bob [GM]");
        gendered->setGenderTexture("/gender.png");
        // Measured rather than written out, because the layout below depends on the width of the
        // second part in the current font.
        const int first = gendered->getFirstNamePart().getTextSize().width();
        const int second = gendered->getSecondNamePart().getTextSize().width();
        // Fixes the width of the first part; the offsets below rest on it, so there is no point in
        // going on if it differs.
        ASSERT_EQ(first, 20);
        // The whole row is centred on 500: the first part, 5 for the texture, 4 more of spacing
        // and the second part. The left edge is cut to a whole pixel.
        const int left = int(500 - (first + 5 + 4 + second) * 0.5);
        gendered->drawNameAndBars(Point(500, 400), false, screen, Creature::DrawNames);
        expectNear(left + 1, 390, kWhite, "first part");
        expectNear(left + first, 390, kBackground, "after the first part");
        expectNear(left + first + 2, 389, (Rgba{0, 0, 255, 255}), "gender texture, 1 below the text's top 388");
        expectNear(left + first + 2, 388, kBackground, "above the gender texture");
        // The texture is 5 wide, so it runs from offset 2 to offset 6 after the first part.
        expectNear(left + first + 6, 391, (Rgba{0, 0, 255, 255}), "gender texture's right edge");
        expectNear(left + first + 7, 391, kBackground, "after the gender texture");
        // The second part starts 9 pixels after the first and opens with a blank, so its visible
        // bracket is looked for 8 pixels further in.
        expectNear(left + first + 5 + 4 + 8, 390, kWhite, "the second part after its blank");
        expectNear(left + first + 5 + 4 + 2, 390, kBackground, "the second part's blank");
    });
}

TEST_F(CreatureDrawTest, OutfitInARectangleByFrameBufferAndWithout)
{
    // Drawing through a frame buffer and without one must give the same picture, so both ways
    // share one set of expected pixels.
    for(bool frameBuffers : {true, false}) {
        SCOPED_TRACE(frameBuffers ? "frame buffer" : "fallback");
        g_graphics.setUseFramebufferObjects(frameBuffers);
        onBothPainters([&] {
            // Checks that the switch took effect, as otherwise both rounds could test the same
            // path.
            ASSERT_EQ(g_graphics.canUseFramebufferObjects(), frameBuffers);
            const CreaturePtr c = wearing(creatureOutfit(PlainLook));
            // Exact size 32: a 48 x 48 area whose lower right holds the outfit.
            c->drawOutfitInRect(Rect(400, 100, 48, 48), false);
            // 48 - 32 = 16, so the outfit fills columns 416 to 447 and rows 116 to 147, and (405,
            // 105) lies outside it.
            expectNear(420, 120, kWhite, "outfit");
            expectNear(445, 145, kWhite, "lower right");
            expectNear(405, 105, kBackground, "upper left stays clear");
            expectNear(399, 130, kBackground, "left of the area");

            // Resized: the exact size fills the rectangle.
            c->drawOutfitInRect(Rect(500, 100, 64, 64), true);
            // Here 32 pixels are stretched over 64, so the outfit reaches from 500 to 563 across
            // and from 100 to 163 down.
            expectNear(502, 102, kWhite, "stretched top left");
            expectNear(560, 160, kWhite, "stretched bottom right");
            expectNear(566, 130, kBackground, "right of the area");
            wearing(creatureOutfit(AlwaysNoneLook))->drawOutfitInRect(Rect(520, 300, 64, 64), true);
            // A size of 0 cannot be scaled up to the rectangle, so the area must stay untouched.
            expectNear(530, 310, kBackground, "size 0 resized draws nothing");
        });
    }
    // The switch is global and the last round turned it off, so it is turned on again for the
    // tests that follow. A fatal failure inside onBothPainters returns only from there, so this
    // line is still reached.
    g_graphics.setUseFramebufferObjects(true);
}
