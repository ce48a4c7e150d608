// Tiles on the data-files builders' types: where things land, what leaves, the top-thing queries and the square's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mapfixture.h"

using namespace qvtest;

namespace {

// The client ids of the stack, bottom first; effects are not in it.
std::vector<int> stackIds(const TilePtr& tile)
{
    // Bottom first is the order of getThings itself; nothing is sorted here, so a comparison with
    // a list also checks the order.
    std::vector<int> ids;
    for(const ThingPtr& thing : tile->getThings())
        ids.push_back(int(thing->getId()));
    return ids;
}

class TileTest : public MapTest {};

} // namespace

TEST_F(TileTest, ItemsLandByPriorityPositionAndLimit)
{
    const Position pos(100, 100, 7);
    // Both have the same client id, so only the pointers tell them apart; getThingStackPos looks
    // for the object, not the id.
    const ItemPtr older = item(Loose), newer = item(Loose);
    TilePtr tile = tileWith(pos, {Ground, Border});
    // An explicit index: 2 is directly after the ground and the border.
    tile->addThing(older, 2);
    tile->addThing(newer, -1);
    EXPECT_EQ(tile->getThingStackPos(newer), 2) << "after the border, before the loose item already there";
    EXPECT_EQ(tile->getThingStackPos(older), 3);
    EXPECT_EQ(newer->getPosition(), pos) << "the tile's position";

    const ItemPtr appended = item(Loose);
    tile->addThing(appended, -2);
    EXPECT_EQ(tile->getThingStackPos(appended), 4) << "-2 goes after all of its own priority";
    const ItemPtr top = item(Top);
    // A top item belongs before the loose ones, so it goes in at 2 and pushes the three loose
    // items to 3, 4 and 5.
    tile->addThing(top, 255);
    EXPECT_EQ(tile->getThingStackPos(top), 2) << "255 finds the place too";

    tile = tileWith(Position(101, 100, 7), {Ground, Loose, Loose});
    const ItemPtr far = item(Loose);
    // An index beyond the end is not an error and leaves no gap; the thing goes to the next free
    // place, 3.
    tile->addThing(far, 50);
    EXPECT_EQ(tile->getThingStackPos(far), 3) << "50 on three things appends";

    // Ten things; the eleventh removes whatever then sits at index 10.
    tile = tileWith(Position(102, 100, 7), {Ground, Loose, Loose, Loose, Loose, Loose, Loose, Loose, Loose, Loose});
    // Keep the pointer before adding: the insertion at index 1 shifts this item from 9 to 10,
    // where the limit of ten removes it.
    const ThingPtr last = tile->getThing(9);
    const ItemPtr eleventh = item(Loose);
    tile->addThing(eleventh, -1);
    EXPECT_EQ(tile->getThings().size(), 10u);
    EXPECT_EQ(tile->getThingStackPos(eleventh), 1) << "the new one stays";
    EXPECT_EQ(tile->getThingStackPos(last), -1) << "the one pushed to index 10 left";
    const ItemPtr atEnd = item(Loose);
    // Here nothing is shifted. The new item itself is at index 10, so the same rule takes it and
    // the old ten remain.
    tile->addThing(atEnd, 10);
    EXPECT_EQ(tile->getThingStackPos(atEnd), -1) << "put at index 10, it is the one removed";
    EXPECT_EQ(tile->getThings().size(), 10u);
}

TEST_F(TileTest, EffectsBesideTheStackTopEffectsFirst)
{
    // The stack is already at its limit of ten, so an effect that counted towards it would push an
    // item out.
    const TilePtr tile =
        tileWith(Position(100, 100, 7), {Ground, Loose, Loose, Loose, Loose, Loose, Loose, Loose, Loose, Loose});
    const EffectPtr first = effect(1), top = effect(2), second = effect(1);
    tile->addThing(first, -1);
    tile->addThing(top, -1);
    // The stack position is ignored for effects: 0 does not bring this one forward. Only being a
    // top effect does, and the rest keep the order in which they were added.
    tile->addThing(second, 0);
    const std::vector<EffectPtr> effects = tile->getEffects();
    ASSERT_EQ(effects.size(), 3u);
    EXPECT_EQ(effects[0], top);
    EXPECT_EQ(effects[1], first);
    EXPECT_EQ(effects[2], second);
    EXPECT_EQ(tile->getThings().size(), 10u) << "effects evict nothing";
    // Unlike getThings, the count includes effects: 10 + 3.
    EXPECT_EQ(tile->getThingCount(), 13);
    EXPECT_EQ(tile->getThingStackPos(first), -1) << "effects have no stack position";

    EXPECT_TRUE(tile->removeThing(first));
    EXPECT_FALSE(tile->removeThing(first)) << "gone already";
    EXPECT_EQ(tile->getThingCount(), 12);
}

TEST_F(TileTest, EffectsHoldAtMost255)
{
    const TilePtr tile = g_map.createTile(Position(100, 100, 7));
    // The count has to stop at 255 and not run on or wrap round; the 45 further effects do not
    // raise it.
    for(int i = 0; i < 300; ++i)
        tile->addThing(effect(1), -1);
    EXPECT_EQ(tile->getThingCount(), 255);
    EXPECT_EQ(tile->getEffects().size(), 255u);
}

TEST_F(TileTest, RemovalByIdentityAndClean)
{
    const TilePtr tile = tileWith(Position(100, 100, 7), {Ground, Loose});
    // Same client id as the loose item in the stack but another object, so removal must refuse it
    // and leave the stack alone.
    const ItemPtr stranger = item(Loose);
    EXPECT_FALSE(tile->removeThing(stranger)) << "an equal item elsewhere is not this one";
    EXPECT_FALSE(tile->removeThing(nullptr));
    tile->addThing(nullptr, -1);
    EXPECT_EQ(tile->getThings().size(), 2u) << "null is ignored";
    // The first index on either side of a stack of two. The table of top-thing queries relies on
    // this: its -1 becomes null through getThing.
    EXPECT_EQ(tile->getThing(-1), nullptr);
    EXPECT_EQ(tile->getThing(2), nullptr);
    EXPECT_EQ(tile->getThing(1)->getId(), uint32_t(Loose));

    tile->addThing(effect(1), -1);
    tile->setFlag(TILESTATE_HOUSE);
    // Clears the stack only. isEmpty looks at the stack alone, so a tile can be empty and still
    // have an effect to draw; that is why canErase has to be asked before a tile is dropped.
    tile->clean();
    EXPECT_TRUE(tile->isEmpty());
    EXPECT_EQ(tile->getThingCount(), 1) << "effects stay";
    EXPECT_EQ(tile->getFlags(), uint32_t(TILESTATE_HOUSE)) << "flags stay";
    EXPECT_TRUE(tile->hasAnythingToDraw());
    EXPECT_FALSE(tile->canErase());
}

TEST_F(TileTest, TranslucentThingsLightTheTileBelow)
{
    // Each case puts one item on the upper tile and asks whether the tile below is lit by it. The
    // last one is on floor 6, where no tile below is touched.
    struct Case {
        int id;
        int z;
        bool lit;
    } cases[] = {{Translucent, 7, true}, {Lens, 7, true}, {Loose, 7, false}, {Translucent, 6, false}};
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.id << " on floor " << c.z);
        // The earlier cases leave a tile on floor 7 or 8. Without this, the floor 6 case would
        // find the old floor 7 tile at its position and not null.
        g_map.clean();
        const Position pos(100, 100, int16_t(c.z));
        const Position below(100, 100, int16_t(c.z + 1));
        const TilePtr tile = tileWith(pos, {Ground});
        const ItemPtr light = item(c.id), glass = item(Translucent);
        tile->addThing(light, -1);
        // Only translucent things start the check: a second one sees the first.
        tile->addThing(glass, -1);
        // The removal checks again, with only the item under test left. For the loose item this
        // shows that light from the glass itself does not linger.
        tile->removeThing(glass);
        const TilePtr& lower = g_map.getTile(below);
        if(c.z != 7) {
            EXPECT_EQ(lower, nullptr) << "nothing below other floors";
            continue;
        }
        ASSERT_NE(lower, nullptr) << "created below";
        EXPECT_EQ(lower->hasFlag(TILESTATE_TRANSLUCENT_LIGHT), c.lit);
        // The item goes first, then the glass comes and goes once more, because removing an item
        // that is not translucent does not start the check by itself.
        tile->removeThing(light);
        tile->addThing(glass, -1);
        tile->removeThing(glass);
        EXPECT_FALSE(lower->hasFlag(TILESTATE_TRANSLUCENT_LIGHT)) << "cleared with the last of them";
    }
}

TEST_F(TileTest, TopThingQueries)
{
    // Indexes into the stack, -1 for none: top, look, use, move, multi-use.
    struct Case {
        // The stack is given bottom first, and some answers differ on purpose. In the longest
        // stack top, look and move stop at the splash, index 4, while use passes over it to the
        // loose item at 5. With a fixed item at 1, move falls back to the ground at 0 and not to
        // the loose item above.
        std::vector<int> stack;
        int top, look, use, move, multiUse;
    } cases[] = {
        {{}, -1, -1, -1, -1, -1},
        {{Ground}, 0, 0, 0, 0, 0},
        {{Ground, Fixed, Loose}, 1, 1, 1, 0, 1},
        {{Ground, Border, Bottom, Top, Splash, Loose}, 4, 4, 5, 4, 3},
        {{Ground, IgnoreLook}, 1, 0, 1, 1, 1},
        {{Ground, Bottom, Splash}, 2, 2, 1, 2, 1},
        {{Top, Border}, 1, 0, 0, 0, 1},
        {{Ground, Loose, ForceUse}, 1, 1, 1, 1, 2},
        {{Ground, Splash}, 1, 1, 0, 1, 0},
    };
    int x = 100;
    for(const Case& c : cases) {
        // A new square for each case, so no stack is mixed with the one before.
        const TilePtr tile = g_map.createTile(Position(x++, 100, 7));
        for(int id : c.stack)
            tile->addThing(item(id), int(tile->getThings().size()));
        SCOPED_TRACE(testing::Message() << "stack of " << c.stack.size());
        // Things are added at the index equal to the current size, which keeps unusual orders such
        // as a top item below a border. The expected indexes mean nothing unless the stack really
        // has that order.
        ASSERT_EQ(stackIds(tile), c.stack);
        auto at = [&](int index) { return tile->getThing(index); };
        // Compares objects, not ids, so two items of one kind could not be mistaken for each
        // other. An expected -1 turns into null.
        EXPECT_EQ(tile->getTopThing(), at(c.top)) << "top";
        EXPECT_EQ(tile->getTopLookThing(), at(c.look)) << "look";
        EXPECT_EQ(tile->getTopUseThing(), at(c.use)) << "use";
        EXPECT_EQ(tile->getTopMoveThing(), at(c.move)) << "move";
        EXPECT_EQ(tile->getTopMultiUseThing(), at(c.multiUse)) << "multi-use";
        EXPECT_EQ(tile->getTopCreature(), nullptr);
    }
}

TEST_F(TileTest, QuestionsOfTheSquare)
{
    struct Case {
        // Without a ground a square is not walkable, whatever lies on it, and has the default
        // speed 100. Walking and path finding are separate answers: a wall stops the first only,
        // the NotPathable item the second only. 255 is the colour of a square whose things give
        // none.
        std::vector<int> stack;
        bool walkable, pathable, lookPossible, clickable, fullGround, opaque;
        int speed;
        int minimapColor;
    } cases[] = {
        {{}, false, true, true, false, false, false, 100, 255},
        {{Loose}, false, true, true, false, false, false, 100, 255},
        {{Ground}, true, true, true, true, false, false, 100, 255},
        {{SlowGround, Loose}, true, true, true, true, false, false, 150, 255},
        {{Ground, Wall}, false, true, true, true, false, false, 100, 255},
        {{Ground, NotPathable}, true, false, true, true, false, false, 100, 255},
        {{Ground, Blocking}, true, true, false, true, false, false, 100, 255},
        {{Loose, Bottom}, false, true, true, true, false, false, 100, 255},
        {{FullGround}, true, true, true, true, true, true, 100, 255},
        {{ColoredGround, Border}, true, true, true, true, false, false, 100, 180},
    };
    int x = 100;
    for(const Case& c : cases) {
        const TilePtr tile = g_map.createTile(Position(x++, 100, 7));
        for(int id : c.stack)
            tile->addThing(item(id), int(tile->getThings().size()));
        SCOPED_TRACE(testing::Message() << "case at x " << x - 1);
        // No creature stands here, so ignoring creatures must not change the answer.
        EXPECT_EQ(tile->isWalkable(false), c.walkable);
        EXPECT_EQ(tile->isWalkable(true), c.walkable);
        EXPECT_EQ(tile->isPathable(), c.pathable);
        EXPECT_EQ(tile->isLookPossible(), c.lookPossible);
        EXPECT_EQ(tile->isClickable(), c.clickable);
        EXPECT_EQ(tile->isFullGround(), c.fullGround);
        EXPECT_EQ(tile->isFullyOpaque(), c.opaque);
        EXPECT_EQ(tile->getGroundSpeed(), c.speed);
        EXPECT_EQ(tile->getMinimapColorByte(), c.minimapColor);
        // Comes last because the override hides the colour of the things from then on, for
        // instance the 180 of the coloured ground.
        tile->overwriteMinimapColor(30);
        EXPECT_EQ(tile->getMinimapColorByte(), 30) << "the override wins";
        EXPECT_FALSE(tile->canErase()) << "a minimap colour keeps a tile";
    }
}

TEST_F(TileTest, FlagsHouseElevationAndSize)
{
    const TilePtr tile = tileWith(Position(100, 100, 7), {HighGround, HighLoose, Loose});
    // Counts the things that raise, here the ground and one loose item; the plain loose item adds
    // nothing. hasElevation asks for at least the given number.
    EXPECT_EQ(tile->getElevation(), 2);
    EXPECT_TRUE(tile->hasElevation(2));
    EXPECT_FALSE(tile->hasElevation(3));
    EXPECT_TRUE(tile->isSingleDimension());
    tile->addThing(item(Corpse), -1);
    EXPECT_FALSE(tile->isSingleDimension()) << "a 2 x 2 corpse";

    tile->setFlag(TILESTATE_HOUSE);
    // The flag alone is not enough; the house id must be other than 0 as well.
    EXPECT_FALSE(tile->isHouseTile()) << "flag 64 with house id 0";
    tile->setHouseId(7);
    EXPECT_TRUE(tile->isHouseTile());
    // setFlags replaces the whole set, so the house flag is gone although the house id is still 7.
    // setFlag and remFlag change only the bits they are given.
    tile->setFlags(TILESTATE_PROTECTIONZONE | TILESTATE_OPTIONALZONE);
    EXPECT_FALSE(tile->isHouseTile());
    EXPECT_TRUE(tile->hasFlag(TILESTATE_PROTECTIONZONE | TILESTATE_OPTIONALZONE));
    EXPECT_FALSE(tile->hasFlag(TILESTATE_PROTECTIONZONE | TILESTATE_HOUSE)) << "every bit asked";
    tile->remFlag(TILESTATE_PROTECTIONZONE);
    EXPECT_EQ(tile->getFlags(), uint32_t(TILESTATE_OPTIONALZONE));
    tile->select();
    EXPECT_TRUE(tile->isSelected());
    tile->unselect();
    EXPECT_FALSE(tile->isSelected());
}

TEST_F(TileTest, CreaturesBeforeOrAfterTheirsByVersion)
{
    // With -1 a creature goes before those already there up to version 853, and after them from
    // 854 on. -2 puts it after them in the old version too.
    struct Case {
        int version;
        int stackPos;
        int expected;
    } cases[] = {{853, -1, 1}, {854, -1, 2}, {853, -2, 2}, {1098, -1, 2}};
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", stack position " << c.stackPos);
        // Set before anything is added, as the version decides the place at the moment of adding.
        useClientVersion(c.version);
        const TilePtr tile = tileWith(Position(100, 100, 7), {Ground});
        const MonsterPtr first = monster(1), second = monster(2);
        tile->addThing(item(Loose), -1);
        tile->addThing(first, -1);
        tile->addThing(second, c.stackPos);
        // The two creatures share indexes 1 and 2, so their positions add up to 3 and one follows
        // from the other.
        EXPECT_EQ(tile->getThingStackPos(first), 3 - c.expected);
        EXPECT_EQ(tile->getThingStackPos(second), c.expected);
        // The loose item was added before both creatures and yet ends above them, at 3.
        EXPECT_EQ(tile->getThing(3)->getId(), uint32_t(Loose)) << "loose items after the creatures";
        const std::vector<CreaturePtr> creatures = tile->getCreatures();
        ASSERT_EQ(creatures.size(), 2u);
        EXPECT_EQ(creatures[0], tile->getThing(1));
        EXPECT_EQ(creatures[1], tile->getThing(2));
    }
}

TEST_F(TileTest, TopCreatureAndQueriesWithCreatures)
{
    const TilePtr tile = tileWith(Position(100, 100, 7), {Ground, Loose});
    const MonsterPtr walker = monster(9), other = monster(10);
    // Walking creatures are kept in a list of their own, apart from the stack. They still keep the
    // tile from being erased and from counting as a single square.
    tile->addWalkingCreature(other);
    tile->addWalkingCreature(walker);
    EXPECT_EQ(tile->getTopCreature(), walker) << "the last walking creature";
    EXPECT_FALSE(tile->hasCreature()) << "walking creatures are not in the stack";
    EXPECT_TRUE(tile->getCreatures().empty());
    EXPECT_FALSE(tile->isSingleDimension());
    EXPECT_FALSE(tile->canErase());

    const MonsterPtr standing = monster(1);
    tile->addThing(standing, -1);
    // The creature goes in below the loose item, which moves to 2. The answers then split: look
    // and multi-use choose the creature, the others the loose item.
    ASSERT_EQ(tile->getThingStackPos(standing), 1);
    EXPECT_EQ(tile->getTopCreature(), standing) << "the stack first";
    EXPECT_EQ(tile->getTopThing(), tile->getThing(2)) << "not a creature";
    EXPECT_EQ(tile->getTopLookThing(), standing);
    EXPECT_EQ(tile->getTopUseThing(), tile->getThing(2));
    EXPECT_EQ(tile->getTopMoveThing(), tile->getThing(2));
    EXPECT_EQ(tile->getTopMultiUseThing(), standing) << "the top creature first";
    // Leaves only the ground and the creature, so that the fallbacks of the queries can be seen.
    tile->removeThing(tile->getThing(2));
    EXPECT_EQ(tile->getTopMoveThing(), standing) << "then the first creature";
    EXPECT_EQ(tile->getTopUseThing(), tile->getThing(0));
    EXPECT_EQ(tile->getTopThing(), standing) << "otherwise the last thing";

    // The standing creature has to leave first, since one in the stack hides the walking ones from
    // getTopCreature.
    tile->removeThing(standing);
    tile->removeWalkingCreature(walker);
    // The second call finds nothing to remove and must not take the other creature instead.
    tile->removeWalkingCreature(walker);
    EXPECT_EQ(tile->getTopCreature(), other) << "only the first occurrence went, then nothing";
    tile->removeWalkingCreature(other);
    EXPECT_EQ(tile->getTopCreature(), nullptr);
}

TEST_F(TileTest, WalkingCreaturesHoldAtMost255)
{
    const TilePtr tile = g_map.createTile(Position(100, 100, 7));
    // The same creature may be in the list more than once. It fills up to the limit, and one
    // removal takes out one entry: 255 becomes 254.
    const MonsterPtr one = monster(1);
    for(int i = 0; i < 300; ++i)
        tile->addWalkingCreature(one);
    EXPECT_EQ(tile->getWalkingCreatures().size(), 255u);
    tile->removeWalkingCreature(one);
    EXPECT_EQ(tile->getWalkingCreatures().size(), 254u);
}

TEST_F(TileTest, WalkableWithInvisibleMonsterAndPlayer)
{
    struct Case {
        // A passable creature does not block, monster or player. The flag passed to the helpers
        // makes a difference for the monster only: monster 2 leaves the square walkable, player 4
        // still blocks it.
        CreaturePtr creature;
        bool passable;
        bool walkable;
    } cases[] = {
        {monster(1), false, false},      {monster(2, true), false, true}, {player(3), false, false},
        {player(4, true), false, false}, {monster(5), true, true},        {player(6, true), true, true},
    };
    int x = 100;
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case at x " << x);
        c.creature->setPassable(c.passable);
        const TilePtr tile = tileWith(Position(x++, 100, 7), {Ground});
        tile->addThing(c.creature, -1);
        EXPECT_EQ(tile->isWalkable(false), c.walkable);
        // With creatures ignored only the ground counts, so the answer is the same in each case.
        EXPECT_TRUE(tile->isWalkable(true)) << "creatures ignored";
        EXPECT_TRUE(tile->hasCreature());
    }
}
