// The game protocol's shared records: creatures of each version and kind, items, static texts, outfits, references.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/recordsfixture.h"
#include "stdext/color.h"
#include "stdext/exception.h"
#include "world/statictext.h"

namespace qvtest {
namespace {

// The body of a creature record with the fields of the version; look type 2 wearing 1, 2, 3, 4.
Wire creatureBody(int version, bool unknown)
{
    // The outfit has a two-byte look type and an addons byte, as 780 reads it. The body does not
    // fit 770, which has no addons, or 760, which has a one-byte look type.
    Wire w;
    w.u8(80).u8(1).u16(2).u8(1).u8(2).u8(3).u8(4).u8(0); // health, east, outfit with addons 0
    if(version >= 870)
        w.u16(0);                       // mount
    w.u8(5).u8(6).u16(210).u8(0).u8(0); // light, speed, skull, shield
    // The record of a known creature has no emblem, so there the shield is followed directly by
    // the fields of later versions, if any.
    if(unknown)
        w.u8(0); // emblem
    if(version >= 1000)
        w.u8(0); // type
    if(version >= 1036)
        w.u8(0); // icon
    if(version >= 1000)
        w.u8(0xFF).u16(7); // mark, helpers
    // The byte is inverted: 0 makes the creature passable, and the 2 in the test of known records
    // makes it impassable.
    w.u8(0);               // passable
    return w;
}

Wire unknownCreature(int version, uint32_t id, int kind, const std::string& name)
{
    Wire w;
    // 0x61 opens the record of a new creature. The first u32 names a creature to forget, none of
    // interest here, and the second is the id of the new one.
    w.u16(0x61).u32(0).u32(id);
    // Below 910 the kind is not written, so the argument has no effect and the reader has to go by
    // the id.
    if(version >= 910)
        w.u8(unsigned(kind));
    w.str(name).raw(creatureBody(version, true).bytes);
    return w;
}

// Single bytes as written.
std::string byteList(std::initializer_list<unsigned> bytes)
{
    // A u16 in such a list is written as two bytes, low byte first: 500 is 0xF4, 0x01. An item id
    // given as a single element has to be below 256.
    Wire w;
    for(unsigned v : bytes)
        w.u8(v);
    return w.bytes;
}

std::string kindOf(const CreaturePtr& creature)
{
    // A creature that was refused gets a word too, so the case table can expect it just like a
    // kind.
    if(!creature)
        return "null";
    return creature->isPlayer() ? "player" : creature->isMonster() ? "monster" : creature->isNpc() ? "npc" : "?";
}

class RecordsReadersTest : public RecordsTest {};

TEST_F(RecordsReadersTest, NewCreaturesTakeTheirKindFromTheByteOrFromTheIdRanges)
{
    struct Case {
        int version;
        uint32_t id;
        int kind;
        std::string expected;
        std::vector<std::string> errors;
    };
    // At 860 the id decides, and the cases stand at the borders: below 0x10000000 an npc, from
    // there to 0x3FFFFFFF a player, 0x40000000 a monster, 0x80000000 an npc again. At 1098 the
    // byte wins: 0x10000000 with kind 1 is a monster in spite of its id. Kind 5 is logged and
    // gives null.
    const std::vector<Case> cases = {
        {860, 0x0FFFFFFF, 0, "npc", {}},
        {860, 0x10000000, 0, "player", {}},
        {860, 0x3FFFFFFF, 0, "player", {}},
        {860, 0x40000000, 0, "monster", {}},
        {860, 0x80000000, 0, "npc", {}},
        {1098, 0x10000000, 0, "player", {}},
        {1098, 0x10000000, 1, "monster", {}},
        {1098, 0x40000000, 2, "npc", {}},
        {1098, 0x40000000, 5, "null", {"creature type is invalid"}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " id " << c.id << " kind " << c.kind);
        useClientVersion(c.version);
        CreaturePtr creature;
        const auto errors = errorTexts([&] {
            // With 0 as its second argument the reader takes the leading u16 itself, so the bytes
            // start at the 0x61.
            creature = readAll(unknownCreature(c.version, c.id, c.kind, "rat lord").bytes,
                               [&](const InputMessagePtr& msg) { return protocol->getCreature(msg, 0); });
        });
        EXPECT_EQ(kindOf(creature), c.expected);
        EXPECT_EQ(errors, c.errors);
        if(creature) {
            EXPECT_EQ(creature->getId(), c.id);
            // Names come capitalised word by word.
            EXPECT_EQ(creature->getName(), "Rat Lord");
            // The reader also registers the creature with the map. Later records, which carry only
            // the id, depend on finding it there.
            EXPECT_EQ(g_map.getCreatureById(c.id), creature);
            EXPECT_EQ(creature->getHealthPercent(), 80);
            EXPECT_EQ(creature->getDirection(), Qvc::East);
            EXPECT_EQ(creature->getOutfit().getId(), 2);
            EXPECT_EQ(creature->getOutfit().getFeet(), 4);
            EXPECT_EQ(creature->getLight().intensity, 5);
            EXPECT_EQ(creature->getLight().color, 6);
            EXPECT_EQ(creature->getSpeed(), 210);
            EXPECT_TRUE(creature->isPassable());
        }
        // The ids 0x10000000 and 0x40000000 return in later cases with another version or kind,
        // and must not meet the creature made here.
        g_map.clean();
    }
}

TEST_F(RecordsReadersTest, AnUnknownRecordForgetsTheCreatureItNames)
{
    spiedCreature(5, Position(100, 100, 7));
    Wire w;
    // The record is about the new id 0x40000001, yet its first u32 makes the map drop creature 5
    // as well.
    w.u16(0x61).u32(5).u32(0x40000001).u8(1).str("wolf").raw(creatureBody(1098, true).bytes);
    readAll(w.bytes, [&](const InputMessagePtr& msg) { return protocol->getThing(msg); });
    EXPECT_FALSE(g_map.getCreatureById(5));
    EXPECT_TRUE(g_map.getCreatureById(0x40000001));
}

TEST_F(RecordsReadersTest, AKnownRecordRunsTheSettersInOrderAndSkipsTheAbsentBytes)
{
    struct Case {
        int type, icon, mark, unpass;
        std::string calls;
        uint8_t typeAfter, iconAfter;
        bool square, passable;
    };
    // A type or icon of 0xFF means that there is none: its setter does not run, and the 9 or 8 set
    // below stays. A mark of 0xFF takes the static square away, while 5 shows it in that colour.
    const std::vector<Case> cases = {
        {3, 4, 0xFF, 2, "health 50; outfit 2; speed 220; skull 1; shield 2; type 3; icon 4", 3, 4, false, false},
        {0xFF, 0xFF, 5, 0, "health 50; outfit 2; speed 220; skull 1; shield 2", 9, 8, true, true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        const MonsterPtr monster = spiedCreature(0x40000010, Position(100, 100, 7));
        // These start values differ from the sent ones, so a field that was left alone can be told
        // from one that was set.
        monster->setType(9);
        monster->setIcon(8);
        monster->showStaticSquare(Color::white);
        // Drops the notes made so far, so that the list holds only the calls of the record.
        noted();
        Wire w;
        // A known record has one id and no kind, name or emblem. Here follow health 50, direction
        // 3, which is west, look type 2 with its four colours, addons 1 and mount 0.
        w.u16(0x62).u32(0x40000010).u8(50).u8(3).u16(2).u8(1).u8(2).u8(3).u8(4).u8(1).u16(0);
        w.u8(7).u8(9).u16(220).u8(1).u8(2).u8(unsigned(c.type)).u8(unsigned(c.icon)).u8(unsigned(c.mark)).u16(0);
        w.u8(unsigned(c.unpass));
        const ThingPtr thing = readAll(w.bytes, [&](const InputMessagePtr& msg) { return protocol->getThing(msg); });
        // The creature on the map is updated in place; a new object would leave its other holders
        // with old values.
        EXPECT_EQ(thing, monster);
        EXPECT_EQ(noted(), c.calls);
        EXPECT_EQ(monster->getDirection(), Qvc::West);
        EXPECT_EQ(monster->getOutfit().getAddons(), 1);
        EXPECT_EQ(monster->getLight().intensity, 7);
        EXPECT_EQ(monster->getLight().color, 9);
        EXPECT_EQ(monster->getType(), c.typeAfter);
        EXPECT_EQ(monster->getIcon(), c.iconAfter);
        EXPECT_EQ(monster->isShowingStaticSquare(), c.square);
        if(c.square) {
            EXPECT_EQ(monster->getStaticSquareColor(), Color::from8bit(c.mark));
        }
        EXPECT_EQ(monster->isPassable(), c.passable);
        g_map.clean();
    }
}

TEST_F(RecordsReadersTest, AnUnknownRecordSetsItsEmblemUnlessItIsFF)
{
    // 3 is stored as sent, while 0xFF leaves the new creature's emblem at 0.
    for(const auto& [emblem, expected] : std::vector<std::pair<int, int>>{{3, 3}, {0xFF, 0}}) {
        Wire w;
        w.u16(0x61).u32(0).u32(0x40000002).u8(1).str("bat");
        // Written out by hand because creatureBody fixes the emblem at 0. The order of the fields
        // is the same as there.
        w.u8(80).u8(1).u16(2).u8(1).u8(2).u8(3).u8(4).u8(0).u16(0).u8(5).u8(6).u16(210).u8(0).u8(0);
        w.u8(unsigned(emblem)).u8(0).u8(0).u8(0xFF).u16(0).u8(0);
        const CreaturePtr creature =
            readAll(w.bytes, [&](const InputMessagePtr& msg) { return protocol->getCreature(msg, 0); });
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->getEmblem(), expected);
        g_map.clean();
    }
}

TEST_F(RecordsReadersTest, RecordsOfCreaturesNotOnTheMapAreReadToTheirEnd)
{
    // No creature 77 is on the map, so neither the known record nor the turn has anything to
    // update. Both carry their full set of fields, log one error and give null.
    Wire known;
    known.u16(0x62).u32(77).raw(creatureBody(1098, false).bytes);
    Wire turn;
    turn.u16(0x63).u32(77).u8(2).u8(1);
    for(const auto& [bytes, error] : std::vector<std::pair<std::string, std::string>>{
            {known.bytes, "server said that a creature is known, but it's not"}, {turn.bytes, "invalid creature"}}) {
        // Starts as a real item, so a null at the end is the reader's answer and not the initial
        // value.
        ThingPtr thing = ThingPtr(new Item);
        const auto errors = errorTexts(
            [&] { thing = readAll(bytes, [&](const InputMessagePtr& msg) { return protocol->getThing(msg); }); });
        EXPECT_FALSE(thing);
        EXPECT_EQ(errors, std::vector<std::string>{error});
    }
}

TEST_F(RecordsReadersTest, TurnsReadTheirPassableByteFrom953)
{
    for(int version : {910, 953}) {
        SCOPED_TRACE(version);
        useClientVersion(version);
        const MonsterPtr monster = spiedCreature(0x40000003, Position(100, 100, 7));
        // Set against what the byte 0 means. At 953 the turn makes the creature passable; at 910
        // there is no such byte and it stays impassable.
        monster->setPassable(false);
        Wire w;
        w.u16(0x63).u32(0x40000003).u8(3);
        if(version >= 953)
            w.u8(0);
        EXPECT_EQ(readAll(w.bytes, [&](const InputMessagePtr& msg) { return protocol->getThing(msg); }), monster);
        EXPECT_EQ(monster->getDirection(), Qvc::West);
        EXPECT_EQ(monster->isPassable(), version >= 953);
        g_map.clean();
    }
}

TEST_F(RecordsReadersTest, ItemsReadTheBytesTheirTypeAndVersionCarry)
{
    struct Case {
        int version;
        std::string bytes; // after the u16 id
        int id;
        int countOrSubType;
    };
    // The leading 0 at 1098 is the mark byte, which 860 does not have. A stackable item, a fluid
    // and a splash then carry a count or subtype. The animated item's 9 is one more byte at 1098
    // but no count, which stays 1.
    const std::vector<Case> cases = {
        {1098, byteList({0}), PlainItem, 1},       {1098, byteList({0, 5}), StackableItem, 5},
        {1098, byteList({0, 6}), FluidItem, 6},    {1098, byteList({0, 7}), SplashItem, 7},
        {1098, byteList({0, 9}), AnimatedItem, 1}, {860, byteList({}), PlainItem, 1},
        {860, byteList({5}), StackableItem, 5},    {860, byteList({}), AnimatedItem, 1},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " item " << c.id);
        useClientVersion(c.version);
        const std::string bytes = Wire().u16(unsigned(c.id)).bytes + c.bytes;
        const ThingPtr thing = readAll(bytes, [&](const InputMessagePtr& msg) { return protocol->getThing(msg); });
        ASSERT_TRUE(thing && thing->isItem());
        EXPECT_EQ(thing->getId(), uint32_t(c.id));
        EXPECT_EQ(static_cast<Item*>(thing.get())->getCountOrSubType(), c.countOrSubType);
        // The stand-alone record reads the id first.
        const ItemPtr item = readAll(bytes, [&](const InputMessagePtr& msg) { return protocol->getItem(msg, 0); });
        EXPECT_EQ(item->getId(), uint32_t(c.id));
    }
}

TEST_F(RecordsReadersTest, ChargeableItemsCarryACount)
{
    DatBuilder dat;
    dat.format = DatFormat{800, false, false, false};
    // Item ids start at 100, so the second entry is item 101. Its attribute 8 is what makes the
    // reader take a count byte.
    dat.items = {entryWith({}), DatEntry().attr(8)};
    useClientVersion(800);
    ASSERT_TRUE(loadDat(dat));
    const ItemPtr item =
        readAll(Wire().u16(101).u8(3).bytes, [&](const InputMessagePtr& msg) { return protocol->getItem(msg, 0); });
    EXPECT_EQ(item->getCountOrSubType(), 3);
}

TEST_F(RecordsReadersTest, ThingsWithoutATypeEndTheMessage)
{
    // These readers throw where others log. The bytes after an id depend on the thing's type, so
    // without a type there is no telling where the next record starts.
    const auto thing = [&](const InputMessagePtr& msg) { protocol->getThing(msg); };
    const auto item = [&](const InputMessagePtr& msg) { protocol->getItem(msg, 0); };
    const auto creature = [&](const InputMessagePtr& msg) { protocol->getCreature(msg, 0); };
    EXPECT_EQ(thrown(Wire().u16(0).bytes, thing), "invalid thing id");
    EXPECT_EQ(thrown(Wire().u16(0).bytes, item), "unable to create item with invalid id 0");
    EXPECT_EQ(thrown(Wire().u16(FirstFreeItemId).u8(0).bytes, thing),
              "unable to create item with invalid id " + std::to_string(FirstFreeItemId));
    // The creature reader knows the openings 0x61 to 0x63, and 0x64 is already the first item id.
    // In the call after this one, 65536 + PlainItem would turn into the valid PlainItem if it were
    // cut to 16 bits.
    EXPECT_EQ(thrown(Wire().u16(0x64).bytes, creature), "invalid creature opcode");
    // A script's id beyond 16 bits is no item either.
    EXPECT_EQ(
        thrown(Wire().u8(0).bytes, [&](const InputMessagePtr& msg) { protocol->getItem(msg, 65536 + PlainItem); }),
        "unable to create item with invalid id " + std::to_string(65536 + PlainItem));
}

TEST_F(RecordsReadersTest, StaticTextsTakeTextFontAndColour)
{
    // After the opening 0x60 the colour comes first, then the font name and last the text.
    const ThingPtr thing = readAll(Wire().u16(0x60).u8(30).str("verdana").str("for sale").bytes,
                                   [&](const InputMessagePtr& msg) { return protocol->getThing(msg); });
    ASSERT_TRUE(thing && thing->isStaticText());
    const auto* text = static_cast<StaticText*>(thing.get());
    EXPECT_EQ(text->getText(), "for sale");
    EXPECT_EQ(text->getColor(), Color::from8bit(30));
}

TEST_F(RecordsReadersTest, OutfitsFollowTheLookTypeAndTheVersion)
{
    struct Case {
        int version;
        std::string bytes;
        ThingCategory category;
        int id, auxId, addons, mount;
        std::vector<std::string> errors;
    };
    // Look type 2 is one byte at 760 and a u16 at 770; 780 adds the addons and 1098 has a u16
    // mount, where 9, 1 is 0x0109. Look type 0 is followed by an item id instead of colours and
    // addons: 0 there gives effect 13, PlainItem the item itself. The unknown look type 4 ends up
    // as 0 and the unknown item 500 as auxiliary id 0, both with an error line.
    const std::vector<Case> cases = {
        {1098, byteList({2, 0, 1, 2, 3, 4, 3, 9, 1}), ThingCategoryCreature, 2, 0, 3, 0x0109, {}},
        {760, byteList({2, 1, 2, 3, 4}), ThingCategoryCreature, 2, 0, 0, 0, {}},
        {770, byteList({2, 0, 1, 2, 3, 4}), ThingCategoryCreature, 2, 0, 0, 0, {}},
        {780, byteList({2, 0, 1, 2, 3, 4, 1}), ThingCategoryCreature, 2, 0, 1, 0, {}},
        {1098, byteList({0, 0, 0, 0, 0, 0}), ThingCategoryEffect, 128, 13, 0, 0, {}},
        {1098, byteList({0, 0, PlainItem, 0, 0, 0}), ThingCategoryItem, 128, PlainItem, 0, 0, {}},
        {1098, byteList({4, 0, 1, 2, 3, 4, 0, 0, 0}), ThingCategoryCreature, 0, 0, 0, 0, {"invalid outfit looktype 4"}},
        {1098, byteList({0, 0, 0xF4, 0x01, 0, 0}), ThingCategoryItem, 128, 0, 0, 0, {"invalid outfit looktypeex 500"}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " outfit " << c.id << "/" << c.auxId);
        useClientVersion(c.version);
        Outfit outfit;
        const auto errors = errorTexts(
            [&] { outfit = readAll(c.bytes, [&](const InputMessagePtr& msg) { return protocol->getOutfit(msg); }); });
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(outfit.getCategory(), c.category);
        EXPECT_EQ(outfit.getId(), c.id);
        EXPECT_EQ(outfit.getAuxId(), c.auxId);
        EXPECT_EQ(outfit.getAddons(), c.addons);
        EXPECT_EQ(outfit.getMount(), c.mount);
        // Only a creature's look carries colours, in the order head 1, body 2, then feet as the
        // fourth. The body is checked through its colour, which has to match entry 2 of the outfit
        // colours.
        if(c.category == ThingCategoryCreature && c.errors.empty()) {
            EXPECT_EQ(outfit.getHead(), 1);
            EXPECT_EQ(outfit.getFeet(), 4);
            EXPECT_EQ(outfit.getBodyColor(), getOutfitColor(2));
        }
    }
}

TEST_F(RecordsReadersTest, MappedThingsAreFoundByPositionOrByCreatureId)
{
    const Position position(100, 100, 7);
    const ItemPtr ground = Item::create(GroundItem);
    // The ground takes stack position 0, so the creature placed next is found at 1.
    g_map.addThing(ground, position, 0);
    const MonsterPtr monster = spiedCreature(0x40000004, position);
    // The reader has two forms and tells them apart by x: 0xFFFF means that a creature id follows,
    // another x belongs to a position with a stack byte after it.
    const auto mapped = [&](const InputMessagePtr& msg) { return protocol->getMappedThing(msg); };

    EXPECT_EQ(readAll(Wire().pos(100, 100, 7).u8(0).bytes, mapped), ground);
    EXPECT_EQ(readAll(Wire().pos(100, 100, 7).u8(1).bytes, mapped), monster);
    EXPECT_EQ(readAll(Wire().u16(0xFFFF).u32(0x40000004).bytes, mapped), monster);

    ThingPtr missing;
    EXPECT_EQ(errorTexts([&] { missing = readAll(Wire().pos(100, 101, 7).u8(2).bytes, mapped); }),
              std::vector<std::string>{"no thing at pos:100 101 7, stackpos:2"});
    EXPECT_FALSE(missing);
    // The id is printed unsigned: 0x80000001 appears as 2147483649 and not as a negative number.
    EXPECT_EQ(errorTexts([&] { missing = readAll(Wire().u16(0xFFFF).u32(0x80000001).bytes, mapped); }),
              std::vector<std::string>{"no creature with id 2147483649"});
    EXPECT_FALSE(missing);
}

TEST_F(RecordsReadersTest, PositionsAreTwoU16AndAU8)
{
    // The largest x and floor come through unchanged, and 255 does not turn into -1. The reader
    // checks no range, so code that needs a place on the map has to check it, as the map messages
    // do for their centre.
    const Position position = readAll(Wire().pos(65535, 2, 255).bytes,
                                      [&](const InputMessagePtr& msg) { return protocol->getPosition(msg); });
    EXPECT_EQ(position, Position(65535, 2, 255));
}

} // namespace
} // namespace qvtest
