// The map on the data-files builders' types: valid squares, tiles made and dropped, the aware range, zones and searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "support/mapfixture.h"
#include "world/statictext.h"

using namespace qvtest;

namespace {

// Adds nothing to the map fixture; the name of its own groups these tests as one suite, and each
// test still gets a freshly built fixture.
class MapTileTest : public MapTest {};

} // namespace

// Each bad square steps just past one end of one coordinate: x and y at 65535 and -1, z at 16 and
// -1. Reading, creating, adding, removing and cleaning must all do nothing there. The highest
// valid square is (65534, 65534, 15).
TEST_F(MapTileTest, SquaresOffTheMapHaveNoTile)
{
    for(const Position& pos : {Position(65535, 100, 7), Position(-1, 100, 7), Position(100, 65535, 7),
                               Position(100, -1, 7), Position(100, 100, 16), Position(100, 100, -1)}) {
        SCOPED_TRACE(testing::Message() << pos);
        EXPECT_EQ(g_map.getTile(pos), nullptr);
        EXPECT_EQ(g_map.createTile(pos), nullptr);
        EXPECT_EQ(g_map.getOrCreateTile(pos), nullptr);
        g_map.addThing(item(Ground), pos, -1);
        EXPECT_EQ(g_map.getThing(pos, 0), nullptr);
        EXPECT_FALSE(g_map.removeThingByPos(pos, 0));
        g_map.cleanTile(pos);
    }
    // Floor -1 asks for the tiles of all floors at once, so this one check covers every call made
    // in the loop.
    EXPECT_TRUE(g_map.getTiles(-1).empty()) << "nothing was made";
    const Position last(65534, 65534, 15);
    // Asked before the tile is made, to show that getTile only looks up, while getOrCreateTile
    // fills the square.
    EXPECT_EQ(g_map.getTile(last), nullptr);
    EXPECT_NE(g_map.getOrCreateTile(last), nullptr) << "the last square is on the map";
    EXPECT_EQ(g_map.getTile(last)->getPosition(), last);
}

// The two creators differ on an occupied square: getOrCreateTile hands back the tile with its
// things, while createTile puts an empty one in its place and the old contents leave the map.
// Holding the old pointer through the test keeps that tile alive, so the inequality really means a
// new object.
TEST_F(MapTileTest, NativeCreateReplacesGetOrCreateKeeps)
{
    const Position pos(100, 100, 7);
    const TilePtr old = tileWith(pos, {Ground, Loose});
    EXPECT_EQ(g_map.getOrCreateTile(pos), old);
    EXPECT_EQ(old->getThings().size(), 2u);
    const TilePtr fresh = g_map.createTile(pos);
    EXPECT_NE(fresh, old);
    EXPECT_TRUE(fresh->isEmpty());
    EXPECT_EQ(g_map.getTile(pos), fresh);
    EXPECT_EQ(fresh->getPosition(), pos);
}

TEST_F(MapTileTest, ThingsThroughTheMap)
{
    const Position pos(100, 100, 7);
    const ItemPtr ground = item(Ground), loose = item(Loose);
    g_map.addThing(ground, pos, -1);
    g_map.addThing(loose, pos, -1);
    // Both things were added with stack position -1, which leaves the place to the tile: the
    // ground ends at 0 and the loose item at 1.
    EXPECT_EQ(g_map.getThing(pos, 1), loose);
    EXPECT_EQ(loose->getTile(), g_map.getTile(pos));
    EXPECT_EQ(loose->getStackPos(), 1);

    g_map.colorizeThing(loose, Color::red);
    EXPECT_EQ(loose->getColor(), Color::red);
    g_map.removeThingColor(loose);
    EXPECT_EQ(loose->getColor(), Color::alpha);

    // The first removal takes the item off its tile, so removing the same item again has no tile
    // to work on and reports false, as a null thing does.
    EXPECT_TRUE(g_map.removeThingByPos(pos, 1));
    EXPECT_FALSE(g_map.removeThing(loose)) << "no longer on its tile";
    EXPECT_FALSE(g_map.removeThing(nullptr));
    // The tile stays because its ground is still there. Floor 16 is out of range and gives an
    // empty list, not a failure.
    EXPECT_EQ(g_map.getTiles(7).size(), 1u);
    EXPECT_EQ(g_map.getTiles(-1).size(), 1u);
    EXPECT_TRUE(g_map.getTiles(6).empty());
    EXPECT_TRUE(g_map.getTiles(16).empty());
}

// Cleaning takes the things off a square and drops the tile itself unless it carries flags. Static
// texts are held in a list of the map apart from the tiles, so they need their own check: of two
// texts on the same square only the MessageNone one goes.
TEST_F(MapTileTest, CleanTileDropsOnlyWhatCanGo)
{
    const Position plain(100, 100, 7), flagged(101, 100, 7);
    tileWith(plain, {Ground, Loose});
    tileWith(flagged, {Ground})->setFlag(TILESTATE_PROTECTIONZONE);
    StaticTextPtr said(new StaticText), named(new StaticText);
    said->addMessage("a", Qvc::MessageNone, "hi");
    named->addMessage("a", Qvc::MessageSay, "hi");
    g_map.addThing(said, plain, -1);
    g_map.addThing(named, plain, -1);
    ASSERT_EQ(g_map.getStaticTexts().size(), 2u);

    g_map.cleanTile(plain);
    g_map.cleanTile(flagged);
    EXPECT_EQ(g_map.getTile(plain), nullptr);
    ASSERT_NE(g_map.getTile(flagged), nullptr) << "flags keep a tile";
    EXPECT_TRUE(g_map.getTile(flagged)->isEmpty());
    ASSERT_EQ(g_map.getStaticTexts().size(), 1u) << "the text of mode 0 left";
    EXPECT_EQ(g_map.getStaticTexts()[0], named);
}

TEST_F(MapTileTest, AwareFloorsAndTheDiagonalShift)
{
    // On the centre's own floor the range runs from -12 to +13 in x and from -6 to +7 in y. A
    // square on another floor is first shifted by the floor difference: (1007, 1007, 0) seen from
    // floor 7 moves by -7 to (1000, 1000) and is in range. From floor 7 the aware floors are 0 to
    // 7; from the deeper centres used here they reach two floors up and down.
    struct Case {
        Position center;
        int dx, dy, z;
        bool aware;
    } cases[] = {
        {{1000, 1000, 9}, 12, 6, 10, true},  // shifts to (c.x + 13, c.y + 7)
        {{1000, 1000, 9}, 13, 0, 10, false}, // shifts to c.x + 14
        {{1000, 1000, 9}, -11, -5, 8, true}, // shifts to (c.x - 12, c.y - 6)
        {{1000, 1000, 9}, -12, 0, 8, false}, {{1000, 1000, 9}, 0, 0, 6, false},  {{1000, 1000, 9}, 0, 0, 11, true},
        {{1000, 1000, 9}, 0, 0, 12, false},  {{1000, 1000, 7}, 0, 0, 8, false},  {{1000, 1000, 7}, 7, 7, 0, true},
        {{1000, 1000, 7}, 13, 7, 7, true},   {{1000, 1000, 7}, 14, 0, 7, false}, {{1000, 1000, 7}, -12, -6, 7, true},
        {{1000, 1000, 7}, -13, 0, 7, false}, {{1000, 1000, 7}, 0, -7, 7, false}, {{1000, 1000, 10}, 0, 0, 8, true},
        {{1000, 1000, 10}, 0, 0, 12, true},  {{1000, 1000, 10}, 0, 0, 7, false}, {{1000, 1000, 10}, 0, 0, 13, false},
        {{1000, 1000, 15}, 0, 0, 13, true},  {{5, 5, 3}, -5, -5, 0, false}, // the shift stops at x 0
    };
    for(const Case& c : cases) {
        g_map.setCentralPosition(c.center);
        const Position pos(c.center.x + c.dx, c.center.y + c.dy, int16_t(c.z));
        EXPECT_EQ(g_map.isAwareOfPosition(pos), c.aware) << "centre " << c.center << ", " << pos;
    }
}

// Moving the centre is what triggers the dropping, and the feature flag turns it off. Adding a
// tile outside the range is not refused, so the one on floor 8 exists until the next move.
TEST_F(MapTileTest, ACentreMoveDropsUnawareTilesUnlessKept)
{
    for(bool keep : {false, true}) {
        SCOPED_TRACE(testing::Message() << "feature 72 " << keep);
        g_features.setFeature(Qvc::GameKeepUnawareTiles, keep);
        g_map.setCentralPosition(Position(1000, 1000, 7));
        tileWith(Position(1000, 1000, 7), {Ground});
        tileWith(Position(1013, 1007, 7), {Ground});
        tileWith(Position(990, 1000, 8), {Ground});
        // One step east leaves the tile at x 1013 at +12, inside the limit of +13.
        g_map.setCentralPosition(Position(1001, 1000, 7));
        EXPECT_NE(g_map.getTile(Position(1000, 1000, 7)), nullptr);
        EXPECT_EQ(g_map.getTile(Position(1013, 1007, 7)) != nullptr, true) << "still in range";
        // From x 990 the same tile lies at +23 and goes, while x 1000 at +10 stays. That leaves
        // one tile of three when nothing is kept.
        g_map.setCentralPosition(Position(990, 1000, 7));
        EXPECT_EQ(g_map.getTile(Position(1013, 1007, 7)) != nullptr, keep);
        EXPECT_EQ(g_map.getTile(Position(990, 1000, 8)) != nullptr, keep) << "floor 8 from floor 7";
        EXPECT_EQ(g_map.getTiles(-1).size(), keep ? 3u : 1u);
        // The second pass counts tiles over all floors, so none may be left over from the first.
        g_map.clean();
    }
    // The feature set is global and would otherwise carry the last pass's value into later tests.
    g_features.setFeature(Qvc::GameKeepUnawareTiles, false);
}

TEST_F(MapTileTest, ZonesShownAndColoured)
{
    // Switching zones on with an empty mask picks the default 65, which is 64 | 1; a mask that
    // already has bits is left alone. Switching off clears the mask whatever it held.
    struct Case {
        uint32_t before;
        bool show;
        uint32_t after;
    } cases[] = {{0, true, 65}, {4, true, 4}, {4, false, 0}, {0, false, 0}};
    for(const Case& c : cases) {
        // Clears what the previous case left, so that the mask is exactly the case's starting
        // value; adding zone 0 sets no bit.
        g_map.setShowZones(false);
        g_map.setShowZone(c.before, true);
        g_map.setShowZones(c.show);
        EXPECT_EQ(g_map.getShowZones(), c.after) << "from " << c.before;
        EXPECT_EQ(g_map.showZones(), c.after != 0);
    }
    // The last case left the mask at 0, so this gives the default 65 again. A combined zone counts
    // as shown only when all its bits are: 80 & 65 is 64, not 80. Zone 0 asks for no bit and so
    // always passes.
    g_map.setShowZones(true);
    EXPECT_TRUE(g_map.showZone(64));
    EXPECT_TRUE(g_map.showZone(0));
    EXPECT_FALSE(g_map.showZone(64 | 16));
    g_map.setZoneColor(16, Color::red);
    EXPECT_EQ(g_map.getZoneColor(16), Color::alpha) << "not shown: not stored";
    g_map.setZoneColor(64, Color::red);
    EXPECT_EQ(g_map.getZoneColor(64), Color::red);
    // Taking 64 out of 65 leaves 1.
    g_map.setShowZone(64, false);
    EXPECT_EQ(g_map.getShowZones(), 1u);
}

TEST_F(MapTileTest, FindItemsByIdUpToTheMaximum)
{
    // Four tiles on floors 4 to 7, each with the ground at stack position 0 and two matching items
    // at 1 and 2.
    for(int x = 100; x < 104; ++x)
        tileWith(Position(x, 100, int16_t(x - 96)), {Ground, Loose, Loose});
    // The maximum counts matching items, while the result holds one entry for each position. With
    // 2, both matches come from the first tile and give one entry; with 3, the third comes from a
    // second tile and gives two. A maximum of 0 sets no limit.
    struct Case {
        uint32_t max;
        size_t found;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {0, 4}, {100, 4}}; // the second match on a tile counts, not kept
    for(const Case& c : cases) {
        const Map::ItemsById found = g_map.findItemsById(Loose, c.max);
        EXPECT_EQ(found.size(), c.found) << "maximum " << c.max;
        for(const auto& [pos, each] : found)
            EXPECT_EQ(each, g_map.getThing(pos, 1)) << "the first of the two at " << pos;
    }
    EXPECT_TRUE(g_map.findItemsById(Top, 0).empty());
}

// The attributes are set in mixed order to show that they are independent: clearing the
// descriptions leaves the size and the house file as they were.
TEST_F(MapTileTest, AttributesAndDescriptions)
{
    EXPECT_EQ(g_map.getSize(), Size(0, 0));
    g_map.setWidth(300);
    g_map.setHouseFile("houses.xml");
    g_map.setDescription("one\ntwo");
    g_map.setHeight(200);
    // A second description replaces the first instead of adding to it, and the newline at its end
    // yields a last, empty line.
    g_map.setDescription("first\nsecond\n");
    EXPECT_EQ(g_map.getDescriptions(), (std::vector<std::string>{"first", "second", ""}));
    g_map.clearDescriptions();
    EXPECT_EQ(g_map.getDescriptions(), std::vector<std::string>{""}) << "the split of the empty text";
    EXPECT_EQ(g_map.getSize(), Size(300, 200));
    EXPECT_EQ(g_map.getHouseFile(), "houses.xml");
    EXPECT_EQ(g_map.getSpawnFile(), "");
    g_map.setShowAnimations(false);
    EXPECT_FALSE(g_map.isShowingAnimations());
    g_map.setShowAnimations(true);
    EXPECT_TRUE(g_map.isShowingAnimations());
    EXPECT_TRUE(g_map.isForcingAnimations());
}

// The map knows creatures by id apart from the tiles they stand on, so dropping a tile does not
// forget its creature. The linked player is also put back on the new centre, but by an event that
// runs only when the dispatcher is polled.
TEST_F(MapTileTest, CreaturesStayKnownAndTheLinkedPlayerReturns)
{
    const Position center(1000, 1000, 7);
    g_map.setCentralPosition(center);
    const MonsterPtr far = monster(5);
    const PlayerPtr self = player(7);
    g_map.addCreature(far);
    g_map.addCreature(self);
    g_map.addThing(item(Ground), Position(1010, 1000, 7), -1);
    g_map.addThing(far, Position(1010, 1000, 7), -1);
    g_map.addThing(item(Ground), center, -1);
    g_map.addThing(self, center, -1);
    // The lambda holds its own reference to the player, and the lookup is global, so it is reset
    // further down before the test ends.
    SessionLink::setLocalPlayerLookup([self] { return CreaturePtr(self); });

    // From x 980 the tiles at 1010 and 1000 lie at +30 and +20, both past the limit of +13.
    const Position moved(980, 1000, 7);
    g_map.setCentralPosition(moved);
    EXPECT_EQ(g_map.getCreatureById(5), far) << "known, though off the map";
    EXPECT_EQ(g_map.getTile(Position(1010, 1000, 7)), nullptr);
    EXPECT_EQ(g_map.getTile(center), nullptr) << "the player's tile went too";
    EXPECT_EQ(self->getPosition(), center) << "not before the poll";
    g_dispatcher.poll();
    EXPECT_EQ(self->getPosition(), moved) << "on the centre after the next poll";

    // On its tile at another position, the player stays where it is.
    const Position elsewhere(981, 1000, 7);
    g_map.addThing(item(Ground), elsewhere, -1);
    g_map.addThing(self, elsewhere, -1);
    g_map.setCentralPosition(Position(982, 1000, 7));
    g_dispatcher.poll();
    EXPECT_EQ(self->getPosition(), elsewhere);

    SessionLink::setLocalPlayerLookup(nullptr);
    g_map.setCentralPosition(Position(990, 1000, 7));
    g_dispatcher.poll();
    EXPECT_EQ(self->getPosition(), elsewhere) << "without a linked player nothing moves";

    // No creature here has id 0, and asking to remove it must leave the known ones alone.
    g_map.removeCreatureById(0);
    g_map.removeCreatureById(5);
    EXPECT_EQ(g_map.getCreatureById(5), nullptr);
    EXPECT_EQ(g_map.getCreatureById(7), self);
    // Clears the known creatures and takes them off their tiles, but the tile itself stays, as the
    // next lookup relies on.
    g_map.cleanDynamicThings();
    EXPECT_EQ(g_map.getCreatureById(7), nullptr);
    EXPECT_FALSE(g_map.getTile(elsewhere)->hasCreature()) << "taken off the map";
}

TEST_F(MapTileTest, SpectatorsOnOneFloorOrTheAwareFloors)
{
    // A creature on each floor 4 to 12 at (100, 100); two on floor 7 and 9, listed top of the stack first.
    std::vector<CreaturePtr> byFloor[16];
    uint32_t id = 1;
    for(int z = 4; z <= 12; ++z) {
        const Position pos(100, 100, int16_t(z));
        g_map.addThing(item(Ground), pos, -1);
        const int count = z == 7 || z == 9 ? 2 : 1;
        for(int i = 0; i < count; ++i) {
            const MonsterPtr m = monster(id++);
            g_map.addThing(m, pos, -1);
        }
        const std::vector<CreaturePtr> creatures = g_map.getTile(pos)->getCreatures();
        // getCreatures lists a tile's creatures the other way round from getSpectators, so the
        // expected list is reversed.
        byFloor[z].assign(creatures.rbegin(), creatures.rend());
    }
    // Monster 99 stands on the far corner of the range, +13 and +7, and monster 98 one square past
    // it at +14. Spectators are searched without the diagonal shift: seen from floor 9, a shift of
    // -2 would bring 98 to +12, yet it is expected in no list.
    g_map.addThing(monster(99), Position(113, 107, 7), -1);
    g_map.addThing(monster(98), Position(114, 100, 7), -1);

    // Joins the expected creatures of the given floors in the order given, because the comparisons
    // below also check the order.
    auto floors = [&](std::initializer_list<int> zs) {
        std::vector<CreaturePtr> all;
        for(int z : zs)
            all.insert(all.end(), byFloor[z].begin(), byFloor[z].end());
        return all;
    };
    // The centre's own floor comes first and the others follow in rising order, so from floor 9
    // the sequence is 9, 7, 8, 10, 11.
    std::vector<CreaturePtr> seven = floors({7});
    seven.push_back(g_map.getTile(Position(113, 107, 7))->getCreatures()[0]);
    EXPECT_EQ(g_map.getSpectators(Position(100, 100, 7), false), seven) << "one floor, the corner of the range in";
    std::vector<CreaturePtr> fromSeven = seven;
    const std::vector<CreaturePtr> below = floors({4, 5, 6});
    fromSeven.insert(fromSeven.end(), below.begin(), below.end());
    EXPECT_EQ(g_map.getSpectators(Position(100, 100, 7), true), fromSeven) << "floor 7, then 0 to 6";
    std::vector<CreaturePtr> fromNine = floors({9});
    fromNine.insert(fromNine.end(), seven.begin(), seven.end());
    const std::vector<CreaturePtr> rest = floors({8, 10, 11});
    fromNine.insert(fromNine.end(), rest.begin(), rest.end());
    EXPECT_EQ(g_map.getSpectators(Position(100, 100, 9), true), fromNine) << "floor 9, then 7 to 11";
    EXPECT_EQ(g_map.getSpectators(Position(100, 100, 9), false), floors({9}));
    EXPECT_EQ(g_map.getSpectatorsInSight(Position(100, 100, 7), false), floors({7})) << "a smaller range";
}
