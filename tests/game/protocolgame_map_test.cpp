// The game protocol's map messages: full maps, scrolls and floor changes, tiles, edits, moves and world objects.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "game/recordsfixture.h"
#include "stdext/exception.h"
#include "world/animatedtext.h"
#include "world/effect.h"
#include "world/missile.h"

namespace qvtest {
namespace {

// The plain item as a tile's first thing: under the environment feature a value comes before it.
std::string tileItem()
{
    Wire w;
    // A reader with the feature on takes the first u16 of a tile as the environment value, so
    // without this 0 the item's id would be taken for it.
    if(g_features.getFeature(Qvc::GameEnvironmentEffect))
        w.u16(0);
    return w.bytes + itemRecord(PlainItem);
}

// A stream of n tiles, empty but for a plain item at the given indices, with the longest skips.
std::string tileStream(int n, const std::vector<int>& items)
{
    // Walks the tiles by index: a round writes the item at i, if there is one, then a marker whose
    // low byte is the number of tiles to skip and whose high byte is 0xFF. tileStream(208, {0,
    // 207}) gives an item, skip 206, an item, skip 0.
    Wire w;
    for(int i = 0; i < n;) {
        const bool hasItem = std::find(items.begin(), items.end(), i) != items.end();
        if(hasItem)
            w.raw(tileItem());
        // The run may not pass the next item, whose bytes have to open a tile of their own. With
        // no item left it ends at n.
        int next = n;
        for(int j : items)
            if(j > i && j < next)
                next = j;
        // The marker also ends the tile at i, hence the - 1, and the skip has one byte. A marker
        // thus covers at most 256 tiles: 2912 empty tiles take eleven with skip 255 and a last one
        // with skip 95, 24 bytes in all.
        const int skip = std::min(next - i - 1, 255);
        w.u8(unsigned(skip)).u8(0xFF);
        i += 1 + skip;
    }
    return w.bytes;
}

bool holdsPlainItem(const Position& position)
{
    // A cleaned tile can be null, so the pointer is tested before its things. The count of one
    // also fails a tile that kept something from before.
    const TilePtr& tile = g_map.getTile(position);
    return tile && tile->getThingCount() == 1 && tile->getThing(0)->getId() == uint32_t(PlainItem);
}

class MapMessagesTest : public RecordsTest {
protected:
    // The session's callbacks as one line.
    std::string fired()
    {
        std::string out;
        // Taking the calls empties their record, so a second use shows just what has fired since
        // the first.
        for(const std::string& call : takeCalls())
            out += (out.empty() ? "" : "; ") + call;
        return out;
    }
};

TEST_F(MapMessagesTest, AFullMapReadsTheFloorsOfItsCentre)
{
    // The markers with skip 255 and the last one together cover the whole map. Floor 7 shows eight
    // floors, 2912 tiles: 11 x 256 = 2816, and the last marker takes its own tile and 0x5F = 95
    // more. Floor 10 has 1820 = 7 x 256 + 28 tiles, floor 14 has 1456 = 5 x 256 + 176.
    struct Case {
        int z;
        int markers;
        int lastSkip;
        int firstFloor, lastFloor;
    };
    // 26 x 14 tiles per floor.
    const std::vector<Case> cases = {{7, 11, 0x5F, 7, 0}, {10, 7, 0x1B, 8, 12}, {14, 5, 0xAF, 12, 15}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.z);
        // The corners of the first and the last floor hold an item that the map cleans.
        const auto corner = [&](int floor, int dx, int dy) {
            // A floor is shifted by one tile in x and y for each level it lies above the centre,
            // and the other way below it. For a centre on floor 10, floor 8 starts at 90, 96 and
            // floor 12 at 86, 92.
            const int offset = c.z - floor;
            return Position(88 + offset + dx, 94 + offset + dy, int16_t(floor));
        };
        // Offsets 25 and 13 are the last column and row of a floor. A floor left out or shifted
        // wrongly would leave one of these items standing.
        const std::vector<Position> corners = {corner(c.firstFloor, 0, 0), corner(c.firstFloor, 25, 13),
                                               corner(c.lastFloor, 0, 0), corner(c.lastFloor, 25, 13)};
        for(const Position& p : corners)
            g_map.addThing(Item::create(PlainItem), p, -1);
        Wire w;
        w.pos(100, 100, c.z);
        for(int i = 0; i < c.markers; ++i)
            w.u16(0xFFFF);
        w.u8(unsigned(c.lastSkip)).u8(0xFF);
        parse(0x64, w.bytes);
        EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, int16_t(c.z)));
        for(const Position& p : corners)
            EXPECT_FALSE(g_map.getTile(p)) << p;
    }
}

TEST_F(MapMessagesTest, OnlyTheFirstMapIsKnownAndEveryOneIsToldAfterThePoll)
{
    const std::string map = Wire().pos(100, 100, 7).raw(tileStream(26 * 14 * 8, {})).bytes;
    parse(0x64, map);
    // Parsing only queues the callbacks; they reach the session when the dispatcher is polled.
    EXPECT_EQ(fired(), "");
    g_dispatcher.poll();
    EXPECT_EQ(fired(), "onMapKnown(); onMapDescription()");
    parse(0x64, map);
    g_dispatcher.poll();
    EXPECT_EQ(fired(), "onMapDescription()");
}

TEST_F(MapMessagesTest, TilesEndAtTheirMarkerAndSkipCountsClearTheTilesAfter)
{
    // Fills the column first, so that a tile found empty afterwards was cleared by the read and
    // not empty from the start.
    for(int y = 100; y < 107; ++y)
        g_map.addThing(Item::create(GroundItem), Position(100, y, 7), -1);
    // A plain item, then five tiles skipped, then one tile opening with its end marker.
    const std::string bytes = tileItem() + Wire().u16(0xFF05).u16(0xFF00).bytes;
    int skip = -1;
    readAll(bytes, [&](const InputMessagePtr& msg) {
        // The area is one tile wide and seven high. The result is the number of tiles still to
        // skip once the area is full; starting at -1, skip shows that the reader really ran.
        return skip = protocol->setFloorDescription(msg, 100, 100, 7, 1, 7, 0, 0);
    });
    EXPECT_EQ(skip, 0);
    EXPECT_TRUE(holdsPlainItem(Position(100, 100, 7)));
    for(int y = 101; y < 107; ++y)
        EXPECT_FALSE(g_map.getTile(Position(100, y, 7))) << y;

    // A skip that runs past the area is handed back, not into the next one.
    readAll(Wire().u16(0xFFFF).bytes, [&](const InputMessagePtr& msg) {
        return skip = protocol->setFloorDescription(msg, 100, 100, 7, 1, 7, 0, 0);
    });
    // The marker ends the first tile and the area has six more, so 6 of the 255 are used up and
    // 249 come back.
    EXPECT_EQ(skip, 255 - 6);
    readAll(Wire().u16(0xFFFF).bytes, [&](const InputMessagePtr& msg) {
        // A one by one map at floor 7 has eight tiles, one per floor. The single marker covers
        // them all and leaves 248 skips over, which have no tile to go to.
        protocol->setMapDescription(msg, 100, 100, 7, 1, 1);
        return 0;
    });
}

TEST_F(MapMessagesTest, TheEnvironmentValueTakesTheFirstSlotUnderItsFeature)
{
    struct Case {
        int version;
        std::string bytes;
        bool item;
    };
    // At 1098 the 7 is the environment value and the 0 after the item's id is its mark byte; 860
    // has neither. The second case opens with the end marker: it is recognised before a value is
    // taken, so a tile can be empty under the feature too.
    const std::vector<Case> cases = {
        {1098, Wire().u16(7).u16(PlainItem).u8(0).u16(0xFF00).bytes, true},
        {1098, Wire().u16(0xFF00).bytes, false},
        {860, Wire().u16(PlainItem).u16(0xFF00).bytes, true},
    };
    for(const Case& c : cases) {
        useClientVersion(c.version);
        int skip = -1;
        readAll(c.bytes, [&](const InputMessagePtr& msg) {
            return skip = protocol->setTileDescription(msg, Position(100, 100, 7));
        });
        EXPECT_EQ(skip, 0);
        EXPECT_EQ(holdsPlainItem(Position(100, 100, 7)), c.item);
        // The second case expects no item on the tile where the first has just put one, so the
        // cases must not share its contents.
        g_map.cleanTile(Position(100, 100, 7));
    }
}

TEST_F(MapMessagesTest, EverySlotFromTheTwelfthIsOneLineTooMany)
{
    // At 860 this item is just its two id bytes, with no mark byte and no environment value in
    // front.
    useClientVersion(860);
    // Slots count from 0. Eleven things fill slots 0 to 10 without a line; thirteen reach slots 11
    // and 12, and both are reported.
    for(const auto& [things, lines] : std::vector<std::pair<int, std::vector<std::string>>>{
            {11, {}},
            {13, {"too many things, pos=100 100 7, stackpos=11", "too many things, pos=100 100 7, stackpos=12"}}}) {
        Wire w;
        for(int i = 0; i < things; ++i)
            w.u16(PlainItem);
        w.u16(0xFF00);
        const auto errors = errorTexts([&] {
            readAll(w.bytes, [&](const InputMessagePtr& msg) {
                return protocol->setTileDescription(msg, Position(100, 100, 7));
            });
        });
        EXPECT_EQ(errors, lines);
        // The tile itself keeps ten.
        EXPECT_EQ(g_map.getTile(Position(100, 100, 7))->getThingCount(), std::min(things, 10));
    }
}

TEST_F(MapMessagesTest, ScrollsReadTheNewRowOrColumnOfEveryFloorThenMoveTheCentre)
{
    struct Case {
        int opcode;
        int tiles;
        // The ends of the stream, its first tile on floor 7 and its last on floor 0, then the
        // centre after the scroll.
        Position first, last, centre;
    };
    // Around 100, 100 floor 7 shows x 88 to 113 and y 94 to 107, so the new row is 93 or 108 and
    // the new column 114 or 87. Floor 0 is shifted by seven: for 0x65 its last tile is at 88 + 7 +
    // 25 = 120, 93 + 7 = 100.
    const std::vector<Case> cases = {
        {0x65, 26 * 8, Position(88, 93, 7), Position(120, 100, 0), Position(100, 99, 7)},
        {0x66, 14 * 8, Position(114, 94, 7), Position(121, 114, 0), Position(101, 100, 7)},
        {0x67, 26 * 8, Position(88, 108, 7), Position(120, 115, 0), Position(100, 101, 7)},
        {0x68, 14 * 8, Position(87, 94, 7), Position(94, 114, 0), Position(99, 100, 7)},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        g_map.setCentralPosition(Position(100, 100, 7));
        // Items at both ends pin down the layout: a floor missed, or rows and columns mixed up,
        // would put the last one elsewhere.
        parse(c.opcode, tileStream(c.tiles, {0, c.tiles - 1}));
        EXPECT_EQ(g_map.getCentralPosition(), c.centre);
        EXPECT_TRUE(holdsPlainItem(c.first));
        EXPECT_TRUE(holdsPlainItem(c.last));
        g_map.clean();
    }

    // Under its feature the scroll reads its reference.
    g_features.enableFeature(Qvc::GameMapMovePosition);
    // The map's own centre is elsewhere, so the result can come only from the position in the
    // message. The new row starts at 200 - 12 = 188, 200 - 7 = 193.
    g_map.setCentralPosition(Position(100, 100, 7));
    parse(0x65, Wire().pos(200, 200, 7).raw(tileStream(26 * 8, {0})).bytes);
    EXPECT_EQ(g_map.getCentralPosition(), Position(200, 199, 7));
    EXPECT_TRUE(holdsPlainItem(Position(188, 193, 7)));
}

TEST_F(MapMessagesTest, FloorChangesReadTheFloorsThatComeIntoSight)
{
    struct Case {
        int opcode;
        Position from;
        // Zero where no floor comes into sight; first and last are then not checked.
        int tiles;
        Position first, last, centre;
    };
    // Up to floor 7 the floors 7 to 0 are in sight, below that two to either side. Going up from 8
    // brings 5 to 0, as 6 and 7 were seen before; going down from 7 brings 8 to 10. From 13 the
    // next would be 16, off the map, and from 6 to 5 nothing new appears. Floors are placed by
    // their distance from the old centre: floor 5 seen from 8 starts at 88 + 3 = 91, 94 + 3 = 97.
    const std::vector<Case> cases = {
        {0xBE, Position(100, 100, 8), 26 * 14 * 6, Position(91, 97, 5), Position(121, 115, 0), Position(101, 101, 7)},
        {0xBE, Position(100, 100, 10), 26 * 14, Position(91, 97, 7), Position(116, 110, 7), Position(101, 101, 9)},
        {0xBF, Position(100, 100, 7), 26 * 14 * 3, Position(87, 93, 8), Position(110, 104, 10), Position(99, 99, 8)},
        {0xBF, Position(100, 100, 9), 26 * 14, Position(85, 91, 12), Position(110, 104, 12), Position(99, 99, 10)},
        {0xBF, Position(100, 100, 13), 0, Position(), Position(), Position(99, 99, 14)},
        {0xBE, Position(100, 100, 6), 0, Position(), Position(), Position(101, 101, 5)},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.centre);
        g_map.setCentralPosition(c.from);
        parse(c.opcode, c.tiles ? tileStream(c.tiles, {0, c.tiles - 1}) : std::string());
        EXPECT_EQ(g_map.getCentralPosition(), c.centre);
        if(c.tiles) {
            EXPECT_TRUE(holdsPlainItem(c.first));
            EXPECT_TRUE(holdsPlainItem(c.last));
        }
        g_map.clean();
    }
}

TEST_F(MapMessagesTest, ACentreOffTheMapIsRefusedBeforeATileIsRead)
{
    struct Case {
        int opcode;
        Position centre; // before the message
        std::string bytes;
        std::string text;
        int unread;
    };
    const std::string tiles = tileStream(26 * 14 * 8, {});
    const int n = int(tiles.size());
    // Floors 16 and -1 lie just outside 0 to 15, and x 65535 is refused both as sent and as the
    // result of a step from 65534. For scrolls and floor changes the text names the centre they
    // would have moved to, not the one before. The whole tile stream, n bytes, stays unread.
    const std::vector<Case> cases = {
        {0x64, Position(100, 100, 7), Wire().pos(100, 100, 16).raw(tiles).bytes, "invalid map centre 100 100 16", n},
        {0x64, Position(100, 100, 7), Wire().pos(65535, 100, 7).raw(tiles).bytes, "invalid map centre 65535 100 7", n},
        {0xBE, Position(100, 100, 0), tiles, "invalid map centre 101 101 -1", n},
        {0xBF, Position(100, 100, 15), tiles, "invalid map centre 99 99 16", n},
        {0x65, Position(100, 0, 7), tiles, "invalid map centre 100 -1 7", n},
        {0x66, Position(65534, 100, 7), tiles, "invalid map centre 65535 100 7", n},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_map.setCentralPosition(c.centre);
        EXPECT_EQ(failure(c.opcode, c.bytes), parseFailure(c.unread + 1, c.opcode, -1, c.text));
        // The check comes before the centre is stored, so a refused message leaves the old one in
        // place.
        EXPECT_EQ(g_map.getCentralPosition(), c.centre);
    }
}

TEST_F(MapMessagesTest, AwareRangesGiveTheirViewAndAnEmptyOneIsRefused)
{
    struct Case {
        int x, y;
        AwareRange range;
        std::string fired;
        std::vector<std::string> errors;
    };
    // A side counts the centre's own tile: 18 wide is 8 left, 9 right and 1, and 14 high is 6 up,
    // 7 down and 1. An even side has its extra tile on the right or at the bottom. A side of 0 has
    // no room for the centre tile and is refused.
    const std::vector<Case> cases = {
        {18, 14, {6, 9, 7, 8}, "onMapChangeAwareRange(18, 14)", {}},
        {17, 13, {6, 8, 6, 8}, "onMapChangeAwareRange(17, 13)", {}},
        {1, 1, {0, 0, 0, 0}, "onMapChangeAwareRange(1, 1)", {}},
        {0, 14, {0, 0, 0, 0}, "", {"invalid aware range 0x14"}},
        {18, 0, {0, 0, 0, 0}, "", {"invalid aware range 18x0"}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.fired);
        // None of the messages gives this range, so it shows whether a message replaced the range
        // or left it alone.
        g_map.setAwareRange(AwareRange{1, 2, 3, 4});
        const auto errors = errorTexts([&] { parse(0x33, Wire().u8(unsigned(c.x)).u8(unsigned(c.y)).bytes); });
        const AwareRange range = g_map.getAwareRange();
        const AwareRange expected = c.errors.empty() ? c.range : AwareRange{1, 2, 3, 4};
        EXPECT_EQ(std::vector<int>({range.top, range.right, range.bottom, range.left}),
                  std::vector<int>({expected.top, expected.right, expected.bottom, expected.left}));
        EXPECT_EQ(fired(), c.fired);
        EXPECT_EQ(errors, c.errors);
    }
}

TEST_F(MapMessagesTest, ThingsAreAddedAtTheirStackPositionFrom841)
{
    for(int version : {840, 841}) {
        SCOPED_TRACE(version);
        useClientVersion(version);
        g_map.addThing(Item::create(GroundItem), Position(100, 100, 7), -1);
        g_map.addThing(Item::create(StackableItem), Position(100, 100, 7), -1);
        Wire w;
        w.pos(100, 100, 7);
        // Position 2 is the first free slot, after the ground and the stackable item. The tile
        // itself would choose 1, so a byte that was read but not used would be noticed.
        if(version >= 841)
            w.u8(2);
        w.u16(PlainItem);
        parse(0x6A, w.bytes);
        // Without a stack position the tile puts the item by its priority, before the other item.
        EXPECT_EQ(g_map.getThing(Position(100, 100, 7), version >= 841 ? 2 : 1)->getId(), uint32_t(PlainItem));
        g_map.clean();
    }
}

TEST_F(MapMessagesTest, TransformsAndRemovalsReadTheirRecordsWhetherOrNotTheThingIsThere)
{
    const Position p(100, 100, 7);
    g_map.addThing(Item::create(GroundItem), p, -1);
    g_map.addThing(Item::create(StackableItem), p, -1);
    // 860: no mark byte; the stackable one carries its count.
    useClientVersion(860);
    // The message names a thing by position and stack position and then carries the new one, which
    // takes over the same slot: the stackable item at 1 becomes the plain one.
    parse(0x6B, Wire().pos(100, 100, 7).u8(1).u16(PlainItem).bytes);
    EXPECT_EQ(g_map.getThing(p, 1)->getId(), uint32_t(PlainItem));

    // Slot 5 is empty. The lookup logs a line with the place and the handler a second, short one,
    // while the message still carries a whole item with its count.
    EXPECT_EQ(errorTexts([&] { parse(0x6B, Wire().pos(100, 100, 7).u8(5).u16(StackableItem).u8(3).bytes); }),
              (std::vector<std::string>{"no thing at pos:100 100 7, stackpos:5", "no thing"}));

    // Only the ground at 0 is left after this, so the same message sent again finds nothing at 1.
    parse(0x6C, Wire().pos(100, 100, 7).u8(1).bytes);
    EXPECT_EQ(g_map.getTile(p)->getThingCount(), 1);
    EXPECT_EQ(errorTexts([&] { parse(0x6C, Wire().pos(100, 100, 7).u8(1).bytes); }),
              (std::vector<std::string>{"no thing at pos:100 100 7, stackpos:1", "no thing"}));
}

TEST_F(MapMessagesTest, MovedCreaturesWalkAndItemsAreNoCreatures)
{
    const MonsterPtr monster = spiedCreature(0x40000020, Position(100, 100, 7));
    // Drops what was noted while the creature was set up, so that the walk is the only entry to
    // compare.
    noted();
    // An x of 0xFFFF says that a creature id follows in place of the rest of the position and the
    // stack byte. The position after the id is the target.
    parse(0x6D, Wire().u16(0xFFFF).u32(0x40000020).pos(101, 100, 7).bytes);
    EXPECT_EQ(monster->getPosition(), Position(101, 100, 7));
    EXPECT_EQ(noted(), "walk 101,100");
    EXPECT_TRUE(monster->isWalking());

    g_map.addThing(Item::create(GroundItem), Position(102, 100, 7), -1);
    // The position form finds the ground at stack position 0. It is a thing but no creature, so
    // the move is refused and the item stays on its tile.
    EXPECT_EQ(errorTexts([&] { parse(0x6D, Wire().pos(102, 100, 7).u8(0).pos(103, 100, 7).bytes); }),
              std::vector<std::string>{"no creature found to move"});
    EXPECT_TRUE(g_map.getTile(Position(102, 100, 7))->getThingCount() == 1);
}

TEST_F(MapMessagesTest, LightEffectsTextsAndMissiles)
{
    parse(0x82, Wire().u8(40).u8(215).bytes);
    EXPECT_EQ(g_map.getLight().intensity, 40);
    EXPECT_EQ(g_map.getLight().color, 215);

    struct EffectCase {
        bool large;
        int id;
        std::vector<std::string> errors;
    };
    // Ids run from 1 to kEffects, which is 3 here, as the text for kEffects + 1 shows. The wide
    // 0x0101 would pass as the valid id 1 if its high byte were dropped; the error names 257, so
    // both bytes count.
    const std::vector<EffectCase> effects = {{false, 1, {}},
                                             {false, kEffects, {}},
                                             {true, 2, {}},
                                             {false, 0, {"invalid effect id 0"}},
                                             {false, kEffects + 1, {"invalid effect id 4"}},
                                             {true, 0x0101, {"invalid effect id 257"}}};
    for(const EffectCase& c : effects) {
        SCOPED_TRACE(c.id);
        g_features.setFeature(Qvc::GameLargeEffectIds, c.large);
        Wire w;
        w.pos(100, 100, 7);
        // The feature decides whether the id is a u16 or a single byte, and the message has to be
        // written to match.
        c.large ? w.u16(unsigned(c.id)) : w.u8(unsigned(c.id));
        EXPECT_EQ(errorTexts([&] { parse(0x83, w.bytes); }), c.errors);
        const TilePtr& tile = g_map.getTile(Position(100, 100, 7));
        // The tile can be null, so it is tested before its effects are asked for.
        const std::vector<EffectPtr> shown = tile ? tile->getEffects() : std::vector<EffectPtr>();
        ASSERT_EQ(shown.size(), c.errors.empty() ? 1u : 0u);
        if(!shown.empty()) {
            EXPECT_EQ(shown[0]->getId(), uint32_t(c.id));
        }
        g_map.clean();
    }

    parse(0x84, Wire().pos(100, 100, 7).u8(180).str("12").bytes);
    ASSERT_EQ(g_map.getAnimatedTexts().size(), 1u);
    EXPECT_EQ(g_map.getAnimatedTexts()[0]->getText(), "12");
    EXPECT_EQ(g_map.getAnimatedTexts()[0]->getColor(), Color::from8bit(180));
    EXPECT_EQ(g_map.getAnimatedTexts()[0]->getPosition(), Position(100, 100, 7));

    // The target is three tiles to the right in the same row, which gives the direction east.
    // kMissiles is the highest id that is accepted.
    parse(0x85, Wire().pos(100, 100, 7).pos(103, 100, 7).u8(kMissiles).bytes);
    ASSERT_EQ(g_map.getFloorMissiles(7).size(), 1u);
    EXPECT_EQ(g_map.getFloorMissiles(7)[0]->getId(), uint32_t(kMissiles));
    EXPECT_EQ(g_map.getFloorMissiles(7)[0]->getDirection(), Qvc::East);
    // One id just below and one just above the valid range. Neither missile is added, so the floor
    // keeps only the one from before.
    for(int id : {0, kMissiles + 1})
        EXPECT_EQ(errorTexts([&] { parse(0x85, Wire().pos(100, 100, 7).pos(103, 100, 7).u8(unsigned(id)).bytes); }),
                  std::vector<std::string>{"invalid missile id " + std::to_string(id)});
    EXPECT_EQ(g_map.getFloorMissiles(7).size(), 1u);
}

} // namespace
} // namespace qvtest
