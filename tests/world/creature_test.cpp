// Creatures' model: callbacks in order, colours, outfits, tint, blink, name parts and balls, jumps, type requests.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "graphics/texture.h"
#include "world/creaturefixture.h"

using namespace qvtest;

namespace {

// Turns a colour into its four 8-bit channels, so that expectations can give exact byte values.
Rgba rgbaOf(const Color& c)
{
    return {c.r8(), c.g8(), c.b8(), c.a8()};
}

} // namespace

TEST_F(CreatureTest, SettersFireTheirCallbacks)
{
    const CreaturePtr c = spied();
    // Health is not compared with the old value: a repeated 0 reports both the health and the
    // death again.
    c->setHealthPercent(0);
    c->setHealthPercent(0);
    EXPECT_EQ(calls(), "health 0; death; health 0; death");
    EXPECT_TRUE(c->isDead());

    // Skull and speed repeats are reported too. The speed callback gets the new value and then the
    // old one, and the old one is 200 before the first call.
    c->setSkull(2);
    c->setSkull(2);
    c->setSpeed(300);
    c->setSpeed(300);
    EXPECT_EQ(calls(), "skull 2; skull 2; speed 300 200; speed 300 300");

    // Base speed does drop repeats. Its old value starts at -1, so three calls leave two entries.
    c->setBaseSpeed(220);
    c->setBaseSpeed(220);
    c->setBaseSpeed(0);
    EXPECT_EQ(calls(), "base 220 -1; base 0 220") << "the first value is a change, a repeat is not";

    // A repeated position is silent. The first one has no valid old position, which the log shows
    // as nil; the later entry ends in the old x, 100.
    c->setPosition(Position(100, 200, 7));
    c->setPosition(Position(100, 200, 7));
    c->setPosition(Position(101, 200, 7));
    EXPECT_EQ(calls(), "position 100,200,7 nil; position 101,200,7 100");
}

TEST_F(CreatureTest, InformationColourByHealth)
{
    // Both ends of each band, so a threshold moved by one shows up: the colour changes between 93
    // and 92, 61 and 60, 31 and 30, 9 and 8, and 4 and 3.
    const struct {
        int percent;
        Rgba colour;
    } cases[] = {
        {100, {0, 188, 0, 255}},  {93, {0, 188, 0, 255}},   {92, {80, 161, 80, 255}}, {61, {80, 161, 80, 255}},
        {60, {161, 161, 0, 255}}, {31, {161, 161, 0, 255}}, {30, {191, 10, 10, 255}}, {9, {191, 10, 10, 255}},
        {8, {145, 15, 15, 255}},  {4, {145, 15, 15, 255}},  {3, {133, 12, 12, 255}},  {0, {133, 12, 12, 255}},
    };
    const CreaturePtr c(new Creature);
    // Until a health value is set the colour is white, which none of the bands use.
    EXPECT_EQ(rgbaOf(c->getInformationColor()), kWhite);
    for(const auto& k : cases) {
        c->setHealthPercent(uint8_t(k.percent));
        EXPECT_EQ(rgbaOf(c->getInformationColor()), k.colour) << k.percent << "%";
    }
}

TEST_F(CreatureTest, OutfitsTakenOrRefused)
{
    // The look and auxiliary id after each outfit, and whether it was taken.
    const struct {
        const char* what;
        Outfit outfit;
        bool taken;
        // The look stays OutfitLook in the accepted item and effect rows, since those outfits
        // carry their thing in the auxiliary id.
        int look, auxId;
        ThingCategory category;
    } cases[] = {
        {"look 0", creatureOutfit(0), true, 0, 0, ThingCategoryCreature},
        {"the list size", creatureOutfit(CreatureTypes + 1), false, OutfitLook, 0, ThingCategoryCreature},
        {"low bits 0", creatureOutfit(65536), false, OutfitLook, 0, ThingCategoryCreature},
        {"low bits 5", creatureOutfit(65541), true, 65541, 0, ThingCategoryCreature},
        {"negative", creatureOutfit(-3), true, -3, 0, ThingCategoryCreature},
        {"item aux 0", otherOutfit(ThingCategoryItem, 0), false, OutfitLook, 0, ThingCategoryCreature},
        {"item beyond", otherOutfit(ThingCategoryItem, 102), false, OutfitLook, 0, ThingCategoryCreature},
        {"item", otherOutfit(ThingCategoryItem, BallItem), true, OutfitLook, BallItem, ThingCategoryItem},
        {"effect 13", otherOutfit(ThingCategoryEffect, InvisibleEffect), true, OutfitLook, InvisibleEffect,
         ThingCategoryEffect},
    };
    // Players and monsters accept and refuse alike; they differ in whether they can be seen under
    // the effect outfit.
    for(bool player : {false, true}) {
        for(const auto& k : cases) {
            SCOPED_TRACE(testing::Message() << (player ? "player, " : "monster, ") << k.what);
            const CreaturePtr c = player ? CreaturePtr(spied<Player>()) : CreaturePtr(spied<Monster>());
            // The start has addons 3 and head 94, values the creature outfits in the table lack,
            // so a replaced outfit can be told from a kept one.
            Outfit start = creatureOutfit(OutfitLook, 3);
            start.setHead(94);
            c->setOutfit(start);
            // Discards the callback of the starting outfit, so that the check below sees the
            // table's outfit alone.
            calls();
            c->setOutfit(k.outfit);
            const Outfit& now = c->getOutfit();
            EXPECT_EQ(now.getId(), k.look);
            EXPECT_EQ(now.getAuxId(), k.auxId);
            EXPECT_EQ(now.getCategory(), k.category);
            // A creature outfit that is taken replaces the colours and addons. A refused one
            // leaves the old outfit whole, and an item or effect outfit changes the category and
            // auxiliary id but not the colours.
            const bool kept = k.category != ThingCategoryCreature || !k.taken;
            EXPECT_EQ(now.getHead(), kept ? 94 : 0) << "other categories keep the colours";
            EXPECT_EQ(now.getAddons(), kept ? 3 : 0);
            // The entry is the new look and auxiliary id, then the old pair. A refusal must leave
            // no entry at all.
            EXPECT_EQ(calls(), k.taken ? "outfit " + std::to_string(k.look) + "/" + std::to_string(k.auxId) + " " +
                                             std::to_string(OutfitLook) + "/0"
                                       : "");
            const bool invisible = k.category == ThingCategoryEffect;
            EXPECT_EQ(c->isInvisible(), invisible);
            EXPECT_EQ(c->canBeSeen(), !invisible || player);
        }
    }
}

TEST_F(CreatureTest, TintFadesInStepsAndASecondCancels)
{
    const CreaturePtr c(new Creature);
    // A fade over 1000 ms moves in steps of 100 ms and begins at white, the tint of a new
    // creature.
    c->setOutfitColor(Color::red, 1000);
    EXPECT_EQ(c->getOutfitColor(), Color::white);
    after(99);
    EXPECT_EQ(c->getOutfitColor(), Color::white) << "nothing between steps";
    after(1);
    // One step of ten towards red takes a tenth off green and blue: 255 * 0.9 = 229.5, cut to 229.
    EXPECT_EQ(rgbaOf(c->getOutfitColor()), (Rgba{255, 229, 229, 255}));
    for(int i = 0; i < 4; ++i)
        after(100);
    // Half way, after five steps: 255 * 0.5 = 127.5, cut to 127.
    EXPECT_EQ(rgbaOf(c->getOutfitColor()), (Rgba{255, 127, 127, 255}));
    for(int i = 0; i < 5; ++i)
        after(100);
    EXPECT_EQ(c->getOutfitColor(), Color::red);
    EXPECT_EQ(g_dispatcher.scheduledEvents(), 0u) << "done at the duration";

    // Starts a second fade, from red back to white, and leaves it unfinished at 300 ms.
    c->setOutfitColor(Color::white, 1000);
    after(300);
    // A duration of 0 sets the colour at once. It must also stop the pending step of the fade,
    // which would otherwise overwrite the blue in the 200 ms that follow.
    c->setOutfitColor(Color::blue, 0);
    EXPECT_EQ(c->getOutfitColor(), Color::blue);
    after(100);
    after(100);
    EXPECT_EQ(c->getOutfitColor(), Color::blue) << "the first fade was cancelled";
}

TEST_F(CreatureTest, ShieldBlinksWhileHeld)
{
    const CreaturePtr c(new Creature);
    c->setShield(1);
    c->setShieldTexture("/mark.png", true);
    EXPECT_TRUE(c->isShowingShieldTexture());
    // The mark toggles every 500 ms, starting from shown.
    after(500);
    EXPECT_FALSE(c->isShowingShieldTexture());
    after(500);
    EXPECT_TRUE(c->isShowingShieldTexture());
    c->setShieldTexture("/mark.png", true);
    EXPECT_EQ(g_dispatcher.scheduledEvents(), 1u) << "a running blink is not started twice";

    // The pending event is not removed at once. It runs at its due time, leaves the shield shown
    // and schedules nothing further.
    c->setShieldTexture("/mark.png", false);
    after(500);
    EXPECT_TRUE(c->isShowingShieldTexture()) << "blink off shows the shield";
    EXPECT_EQ(g_dispatcher.scheduledEvents(), 0u);

    // Off the map and let go of, a blinking creature's events end with its next blink.
    {
        const CreaturePtr unheld(new Creature);
        unheld->setShield(1);
        unheld->setShieldTexture("/mark.png", true);
    }
    // The test's own pointer is gone, yet the blink event is still queued and must run without
    // harm.
    EXPECT_EQ(g_dispatcher.scheduledEvents(), 1u);
    after(500);
    EXPECT_EQ(g_dispatcher.scheduledEvents(), 0u);
}

TEST_F(CreatureTest, TimedSquaresGoOffAfterTheEarliestCall)
{
    const CreaturePtr c(new Creature);
    // The times below count from this call, whose square is due to end at 1000 ms.
    c->addTimedSquare(5);
    EXPECT_TRUE(c->isShowingTimedSquare());
    EXPECT_EQ(rgbaOf(c->getTimedSquareColor()), (Rgba{0, 0, 255, 255}));
    after(500);
    // Made at 500 ms, so its own event is due at 1500 ms. It replaces the colour but does not
    // extend the square.
    c->addTimedSquare(0);
    EXPECT_EQ(rgbaOf(c->getTimedSquareColor()), kBlack);
    after(499);
    EXPECT_TRUE(c->isShowingTimedSquare());
    // This is 1000 ms, when the first call's event hides the square the second call had
    // recoloured.
    after(1);
    EXPECT_FALSE(c->isShowingTimedSquare()) << "the first call's event is not cancelled";
    // Made at 1000 ms and due at 2000, but the second call's event at 1500 ms hides the square
    // first.
    c->addTimedSquare(215);
    after(499);
    EXPECT_TRUE(c->isShowingTimedSquare());
    after(1);
    EXPECT_FALSE(c->isShowingTimedSquare()) << "the second call's event ends the third call's square";
}

TEST_F(CreatureTest, NamePartsSplitOnlyWithAGenderTexture)
{
    // The split point is a blank followed by an opening bracket, and both go to the second part.
    // Without that pair the whole name is the first part, as for "Bob[GM]"; with nothing before
    // it, the first part is empty.
    const struct {
        const char* name;
        const char* first;
        const char* second;
    } cases[] = {
        {"Bob [GM]", "Bob", " [GM]"},
        {"Bob", "Bob", ""},
        {"Bob[GM]", "Bob[GM]", ""},
        {"A", "A", ""},
        {" [", "", " ["},
        {"", "", ""},
    };
    for(const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CreaturePtr c(new Creature);
        c->setName(k.name);
        EXPECT_EQ(c->getNameText().getText(), k.name);
        EXPECT_EQ(c->getFirstNamePart().getText(), "") << "untouched without a gender texture";
        EXPECT_EQ(c->getSecondNamePart().getText(), "");
        // Setting the texture after the name performs the split, so no second setName is needed.
        c->setGenderTexture("/gender.png");
        EXPECT_EQ(c->getFirstNamePart().getText(), k.first);
        EXPECT_EQ(c->getSecondNamePart().getText(), k.second);
    }
}

TEST_F(CreatureTest, NameBallsAreCroppedAndCached)
{
    const CreaturePtr c(new Creature), other(new Creature);
    c->setNameBall(BallItem);
    ASSERT_TRUE(c->getNameBallTexture());
    // The texture has the size of the ball's box, not of the whole item sprite.
    EXPECT_EQ(c->getNameBallTexture()->getSize(), kBallBox.size());
    other->setNameBall(BallItem);
    EXPECT_EQ(other->getNameBallTexture(), c->getNameBallTexture()) << "one texture per item id";

    // The creature starts with a ball, so the first refused id also shows that the old texture is
    // dropped. -65436 has 100 in its low 16 bits and is refused all the same, unlike the positive
    // 65536 + BallItem below.
    for(int id : {0, -1, -65436, 65536, BallItem + 2, BlankItem, 99}) {
        c->setNameBall(id);
        EXPECT_FALSE(c->getNameBallTexture()) << id;
    }
    c->setNameBall(65536 + BallItem);
    EXPECT_TRUE(c->getNameBallTexture()) << "the low 16 bits name the item";
}

TEST_F(CreatureTest, JumpRisesAndLands)
{
    const CreaturePtr c(new Creature);
    c->jump(40, 500);
    EXPECT_EQ(c->getJumpOffset(), PointF(0, 0));
    // One millisecond at a time to 250, half the duration, where the arc reaches its full height.
    for(int t = 0; t < 250; ++t)
        after(1);
    EXPECT_EQ(c->getJumpOffset(), PointF(40, 40));
    c->jump(10, 100);
    // Gives a wrongly accepted jump the chance to move the offset before it is checked.
    after(0);
    EXPECT_EQ(c->getJumpOffset(), PointF(40, 40)) << "a jump in the air is ignored";
    for(int t = 250; t < 500; ++t) {
        after(1);
        EXPECT_LE(c->getJumpOffset().y, 40.0f);
    }
    EXPECT_EQ(c->getJumpOffset(), PointF(0, 0));
    drain();

    // A height of 0, or a duration of 0 or less, must not leave an event behind.
    for(const auto& [height, duration] : std::vector<std::pair<int, int>>{{0, 500}, {40, 0}, {40, -5}}) {
        c->jump(height, duration);
        EXPECT_EQ(g_dispatcher.scheduledEvents(), 0u) << height << " over " << duration;
    }
    // Arcs far beyond int's range still land.
    for(const auto& [height, duration] :
        std::vector<std::pair<int, int>>{{INT_MAX, 1}, {INT_MIN, 2}, {1, INT_MAX}, {INT_MAX, INT_MAX}}) {
        c->jump(height, duration);
        after(1);
        // Repeated while the first arc may still be running or may have landed already; either way
        // the creature must end on the ground.
        c->jump(height, duration);
        // Past INT_MAX ms in steps the dispatcher's 32-bit due times can follow.
        for(int i = 0; i < 3; ++i)
            after(1 << 30);
        // The three waits add up to 3 * 1073741824 = 3221225472 ms, more than INT_MAX, so the
        // longest arc is over by now.
        drain();
        EXPECT_EQ(c->getJumpOffset(), PointF(0, 0)) << height << " over " << duration;
    }
}

TEST_F(CreatureTest, TypeRequestsLeaveTogether)
{
    std::vector<std::pair<int, std::string>> sent;
    const auto creature = [](uint32_t id) {
        const CreaturePtr c(new Creature);
        c->setId(id);
        return c;
    };
    const CreaturePtr a = creature(7), b = creature(9), gendered = creature(11), known = creature(12);
    // These two are given a gender texture and a type before the requests start, and the poll
    // below clears whatever that queued.
    gendered->setGenderTexture("/gender.png");
    known->setType(4);
    after(0);

    a->setType(3);
    b->setType(3);
    gendered->setType(3);
    known->setType(3);
    a->setType(4);
    after(0);
    EXPECT_TRUE(sent.empty()) << "offline the text is dropped";

    // From here texts have somewhere to go. The sender keeps a reference to the local list sent.
    SessionLink::setExtendedOpcodeSender(
        [&](uint8_t opcode, const std::string& text) { sent.emplace_back(opcode, text); });
    // Creature 9 goes before creature 7 here, so the text shows the order of asking rather than of
    // ids.
    b->setType(0);
    a->setType(0);
    b->setType(4);
    a->setType(3);
    EXPECT_TRUE(sent.empty()) << "sent in the next poll";
    after(0);
    // A second poll, to show that the list is emptied once sent and does not go out again.
    after(0);
    // One text under opcode 58, with the ids joined by commas. Each creature had its type set
    // twice since the sender was installed, yet is named once.
    EXPECT_EQ(sent, (std::vector<std::pair<int, std::string>>{{58, "9,7"}})) << "the offline list was emptied";
    // The sender must go before the test returns, as it refers to a local that is then destroyed.
    SessionLink::setExtendedOpcodeSender(nullptr);
}
