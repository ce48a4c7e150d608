// The thing type manager: data files read and written, QVB and items XML, markup overrides, lookups and their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdext/xmlattribute.h"
#include "support/datbuilder.h"
#include "support/qvbbuilder.h"
#include "support/worldfixture.h"
#include "support/worldtextbuilder.h"

using namespace qvtest;

namespace {

using Errors = std::vector<std::string>;

// A 1098 file: items with attributes, two-group creatures with animators, an effect and a missile.
DatBuilder richDat(int version)
{
    // The format switches depend on the number alone, while the reader follows the client version
    // that is set, so the two must match when the file is loaded.
    DatBuilder dat;
    dat.format.version = version;
    dat.format.largeSprites = version >= 960;
    dat.format.timing = version >= 1050;
    dat.format.frameGroups = version >= 1057;
    // The items get the ids 100 to 105. Their phases run 1, 2, 3, 1, 2, 3, and the odd ones are
    // two tiles wide.
    for(int i = 0; i < 6; ++i) {
        DatEntry item;
        item.attr(0, u16Bytes(100 + i)).attr(5);
        // Items 101, 103 and 105 carry light, and the lookup test counts these three. The code for
        // light is 22 from version 1000 and 21 before it.
        if(i % 2)
            item.attr(version >= 1000 ? 22 : 21, ByteWriter().u16(4).u16(200).bytes);
        item.group().width = 1 + i % 2;
        item.group().realSize = 64;
        item.group().phases = 1 + i % 3;
        AnimatorBytes timing;
        // The loop counts run from -2 to 3, which covers negative, zero and positive values.
        timing.loopCount = i - 2;
        // Item 104 has 1 + 4 % 3 = 2 phases, so a start phase of 7 lies beyond them. Loading and
        // saving must keep the number as it stands.
        timing.startPhase = i == 4 ? 7 : 0;
        timing.durations = {{100, 150}, {200, 200}, {10, 20}};
        // One pair of durations is kept for each phase of the item.
        timing.durations.resize(size_t(item.group().phases));
        item.group().animator = timing;
        dat.items.push_back(item);
    }
    for(int i = 0; i < 3; ++i) {
        DatEntry creature;
        creature.groups.resize(version >= 1057 ? 2 : 1);
        for(size_t g = 0; g < creature.groups.size(); ++g) {
            DatGroup& group = creature.groups[g];
            group.type = int(g);
            group.layers = 2;
            group.patternX = 4;
            // With two groups the phases add up to 1 + 3 = 4. Versions before 1057 have the first
            // group only, and so one phase.
            group.phases = g == 0 ? 1 : 3;
            AnimatorBytes walk;
            walk.async = g == 1;
            walk.loopCount = 0;
            walk.durations = {{120, 120}, {120, 180}, {60, 60}};
            group.animator = walk;
        }
        dat.creatures.push_back(creature);
    }
    // The single effect has light as well, so a search by attribute has something to find outside
    // the items.
    dat.effects.push_back(DatEntry().attr(version >= 1000 ? 22 : 21, ByteWriter().u16(6).u16(30).bytes));
    dat.missiles.push_back(DatEntry());
    return dat;
}

// The helpers write a built file under a name and load it by that same name, so a test can go on
// using the file afterwards.
class ThingTypeManagerTest : public WorldFilesTest {
protected:
    // The result is passed on, because some tests need the load to succeed before they continue.
    bool loadDat(const DatBuilder& dat, const std::string& name = "things.dat")
    {
        write(name, dat.bytes());
        return g_things.loadDat(name);
    }
    // Loading a QVB returns nothing. Whether it worked has to be asked through isQvbLoaded or the
    // logged errors.
    void loadQvb(const QvbBuilder& qvb, const std::string& name = "items.qvb")
    {
        write(name, qvb.bytes());
        g_things.loadQvb(name);
    }
};

} // namespace

TEST_F(ThingTypeManagerTest, DatSavedAndLoadedIsByteIdentical)
{
    // 860 has neither frame groups nor animation timing and 1098 has both, so the two runs cover
    // both layouts.
    for(int version : {860, 1098}) {
        SCOPED_TRACE(testing::Message() << "version " << version);
        useClientVersion(version);
        const DatBuilder dat = richDat(version);
        ASSERT_TRUE(loadDat(dat));
        EXPECT_EQ(g_things.getDatSignature(), dat.signature);
        // The content revision is the low 16 bits of the signature.
        EXPECT_EQ(g_things.getContentRevision(), dat.signature & 0xFFFF);
        // The list is indexed by id, and items start at 100: the six items end at 105, which makes
        // 106 slots.
        EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 106u);
        // This reference points into the manager's own list, so it is used only before the file is
        // loaded again below.
        const ThingTypePtr& creature = g_things.getThingType(2, ThingCategoryCreature);
        EXPECT_EQ(creature->getAnimationPhases(), version >= 1057 ? 4 : 1);
        EXPECT_EQ(bool(creature->getAnimator()), version >= 1050);
        g_things.saveDat("saved.dat");
        EXPECT_EQ(read("saved.dat"), dat.bytes());
        // Loading the saved file over the data already held and saving once more shows that
        // nothing of the earlier load is left over or doubled.
        ASSERT_TRUE(g_things.loadDat("saved.dat"));
        g_things.saveDat("again.dat");
        EXPECT_EQ(read("again.dat"), dat.bytes());
    }
}

TEST_F(ThingTypeManagerTest, LoadsWithItsEventAndTheExtension)
{
    // The script sets a Lua table named g_things whose handler collects each file name it is
    // given. It must be in place before the first load.
    g_lua.loadBuffer("loaded = '' g_things = { onLoadDat = function(f) loaded = loaded .. f .. ';' end }", "=setup");
    ASSERT_EQ(g_lua.protectedCall(), 0);
    ASSERT_TRUE(loadDat(richDat(1098), "world.dat"));
    // The name without an extension finds the file written a line earlier, and the handler
    // receives the completed name, so both entries read world.dat.
    ASSERT_TRUE(g_things.loadDat("world"));
    g_lua.getGlobal("loaded");
    EXPECT_EQ(g_lua.popString(), "world.dat;world.dat;");
    EXPECT_TRUE(g_things.isDatLoaded());
}

TEST_F(ThingTypeManagerTest, ReadFailuresLogTheirTextAndKeepWhatWasRead)
{
    DatBuilder dat = richDat(1098);
    std::string bytes = dat.bytes();
    // Cutting three bytes off the end leaves the header and the items whole and makes the read
    // fail near the end of the file.
    write("short.dat", bytes.substr(0, bytes.size() - 3));
    const Errors errors = errorsDuring([&] { EXPECT_FALSE(g_things.loadDat("short.dat")); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Failed to read dat 'short.dat': in file '/short.dat': read failed'");
    // A failed load clears the loaded state but does not roll back, so types and signature can be
    // there while isDatLoaded answers false.
    EXPECT_FALSE(g_things.isDatLoaded());
    // The items came before the damage.
    EXPECT_FALSE(g_things.getThingType(105, ThingCategoryItem)->isNull());
    EXPECT_EQ(g_things.getDatSignature(), dat.signature);

    const Errors missing = errorsDuring([&] { EXPECT_FALSE(g_things.loadDat("nothing")); });
    ASSERT_EQ(missing.size(), 1u);
    // Only the start is compared, since the rest of the text comes from the code that opens the
    // file.
    EXPECT_EQ(missing[0].rfind("Failed to read dat 'nothing.dat': ", 0), 0u) << missing[0];
    EXPECT_EQ(missing[0].back(), '\'');
}

TEST_F(ThingTypeManagerTest, SaveRefusals)
{
    // Nothing has been loaded yet, so the save stops at its first check.
    Errors errors = errorsDuring([] { g_things.saveDat("x.dat"); });
    EXPECT_EQ(errors, Errors{"Failed to save 'x.dat': failed to save, dat is not loaded"});

    useClientVersion(770);
    DatBuilder old = richDat(770);
    // Version 770 can be read, which takes the save past the loaded check to the refusal that
    // belongs to the version.
    ASSERT_TRUE(loadDat(old));
    errors = errorsDuring([] { g_things.saveDat("old.dat"); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to save 'old.dat': ", 0), 0u) << errors[0];
    // An empty result means that the refused save left no partial data under that name.
    EXPECT_EQ(read("old.dat"), "");
}

TEST_F(ThingTypeManagerTest, LookupsAnswerTheNullTypesAndLogAsTheySay)
{
    ASSERT_TRUE(loadDat(richDat(1098)));
    // Failed lookups all answer this one shared object, so the checks compare pointers.
    const ThingTypePtr& null = g_things.getNullThingType();
    Errors errors = errorsDuring([&] {
        EXPECT_EQ(g_things.getThingType(50, ThingCategoryItem), null);
        EXPECT_EQ(g_things.getThingType(1, ThingCategoryItem), null);
    });
    EXPECT_TRUE(errors.empty()) << "item ids below 100 are quiet";
    // Category 7 does not exist, and creature 4 is the first id past the three that were loaded.
    // Both are logged, in the order of the calls.
    errors = errorsDuring([&] {
        EXPECT_EQ(g_things.getThingType(5, ThingCategory(7)), null);
        EXPECT_EQ(g_things.getThingType(4, ThingCategoryCreature), null);
    });
    EXPECT_EQ(errors,
              (Errors{"invalid thing type client id 5 in category 7", "invalid thing type client id 4 in category 1"}));
    // The list getter throws for an invalid category, whereas the search by attribute further down
    // answers the same category with an empty list.
    EXPECT_THROW(g_things.getThingTypes(ThingInvalidCategory), stdext::exception);
    EXPECT_EQ(g_things.findThingTypeByAttr(ThingAttrLight, ThingCategoryItem).size(), 3u);
    EXPECT_EQ(g_things.findThingTypeByAttr(ThingAttrLight, ThingCategoryEffect).size(), 1u);
    EXPECT_TRUE(g_things.findThingTypeByAttr(ThingAttrLight, ThingInvalidCategory).empty());
}

TEST_F(ThingTypeManagerTest, QvbPlaceholdersAndShiftedIds)
{
    struct Case {
        int version;
        std::vector<unsigned> serverIds;
        std::vector<unsigned> stored;
        std::vector<unsigned> placeholders;
    };
    // Some id ranges are shifted down, depending on the version: 30005 becomes 5 at 980, and 20005
    // becomes 5 at 860, where 30005 stays as it is. In the first case the jump from 100 to 103
    // leaves 101 and 102 to be filled with placeholders.
    const std::vector<Case> cases = {
        {1098, {100, 103}, {100, 103}, {101, 102}},
        {980, {100, 30005, 101}, {100, 5, 101}, {}},
        {860, {100, 20005}, {100, 5}, {}},
        {860, {100, 30005}, {100, 30005}, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", first " << c.serverIds.back());
        // A load leaves the slots it does not reach, so the types of the case before have to be
        // cleared first.
        g_things.init();
        useClientVersion(c.version);
        QvbBuilder qvb;
        // Name and client id come from the position in the list, so entry i can be recognised
        // under its stored id even when that id was shifted.
        for(size_t i = 0; i < c.serverIds.size(); ++i)
            qvb.item(c.serverIds[i], 200 + unsigned(i), "item" + std::to_string(i));
        loadQvb(qvb);
        ASSERT_TRUE(g_things.isQvbLoaded());
        for(size_t i = 0; i < c.stored.size(); ++i) {
            const ItemTypePtr& type = g_things.getItemType(uint16_t(c.stored[i]));
            EXPECT_EQ(type->getName(), "item" + std::to_string(i));
            EXPECT_EQ(g_things.findItemTypeByClientId(uint16_t(200 + i)), type);
        }
        for(unsigned id : c.placeholders) {
            const ItemTypePtr& type = g_things.getItemType(uint16_t(id));
            // A placeholder reports itself as null but is an object of its own that knows its
            // server id. The shared null type is not used for it.
            EXPECT_TRUE(type->isNull());
            EXPECT_EQ(type->getServerId(), id);
            EXPECT_NE(type, g_things.getNullItemType());
        }
    }
}

TEST_F(ThingTypeManagerTest, QvbAttributesAdvanceByTheirLength)
{
    QvbBuilder qvb;
    // Server and client ids with extra bytes; an unknown attribute; a writable flag with data.
    QvbItem& first = qvb.items.emplace_back();
    // Both ids carry more bytes than they need. If the reader did not step on by the stated
    // length, the leftover bytes would be taken for the next attribute.
    first.add(16, ByteWriter().u16(100).u16(0xEEEE).bytes).add(17, ByteWriter().u16(300).u8(9).bytes);
    first.add(40, "skipped").add(29, "xy").name("sword");
    // The reference to the first item is no longer used at this point, as adding another one may
    // move the elements of the list.
    qvb.item(101, 301, "shield").writable();
    loadQvb(qvb);
    ASSERT_TRUE(g_things.isQvbLoaded());
    EXPECT_EQ(g_things.getQvbMajorVersion(), 3u);
    EXPECT_EQ(g_things.getQvbMinorVersion(), 57u);
    const ItemTypePtr& sword = g_things.getItemType(100);
    EXPECT_EQ(sword->getName(), "sword");
    EXPECT_EQ(sword->getClientId(), 300);
    EXPECT_TRUE(sword->isWritable());
    EXPECT_TRUE(g_things.getItemType(101)->isWritable());
    EXPECT_EQ(g_things.findItemTypeByName("shield"), g_things.getItemType(101));
}

TEST_F(ThingTypeManagerTest, QvbRefusals)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    QvbBuilder shortId;
    // The server id has one byte where two are needed.
    shortId.items.emplace_back().add(16, "\x01", 1);
    QvbBuilder badSize;
    badSize.versionSize = 139;
    QvbBuilder good;
    good.item(100, 100);
    // The copy differs from a good file in its first byte only, so the signature alone can be the
    // cause of the refusal.
    std::string badSignature = good.bytes();
    badSignature[0] = 1;
    const std::vector<Case> cases = {
        {"short id", shortId.bytes(), "invalid qvb file"},
        {"version size", badSize.bytes(), "invalid qvb root attr version size"},
        {"signature", badSignature, "invalid qvb file"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.qvb", c.bytes);
        const Errors errors = errorsDuring([] { g_things.loadQvb("bad.qvb"); });
        EXPECT_EQ(errors, Errors{"Failed to load 'bad.qvb' (QVB file): " + c.error});
    }
    // The flag is checked after all three attempts, so none of them may have set it.
    EXPECT_FALSE(g_things.isQvbLoaded());
}

TEST_F(ThingTypeManagerTest, QvbIdsCountInIntAndRestartPerFile)
{
    // A jump to 65535 fills up to it without wrapping to the types from 0.
    QvbBuilder high;
    // The top id is the largest that fits in 16 bits. A 16-bit counter would go from 65535 back to
    // 0 and run over the low types.
    high.item(100, 1, "low");
    high.item(65535, 2, "top");
    loadQvb(high);
    // Slots 0 to 65535 make 65536 entries. Slot 0 lies below the first id and keeps the shared
    // null type.
    EXPECT_EQ(g_things.getItemTypes().size(), 65536u);
    EXPECT_EQ(g_things.getItemType(100)->getName(), "low");
    EXPECT_TRUE(g_things.getItemType(65534)->isNull());
    EXPECT_EQ(g_things.getItemTypes()[0], g_things.getNullItemType());

    // A second file leaves the slots it does not reach.
    QvbBuilder other;
    other.item(500, 3, "other");
    loadQvb(other, "other.qvb");
    EXPECT_EQ(g_things.getItemType(500)->getName(), "other");
    EXPECT_EQ(g_things.getItemType(65535)->getName(), "top");

    // Each file starts its count at 99 again: the first id of the next file makes no placeholders.
    g_things.init();
    // The first file fills 101 to 199 between its two items, so slot 150 holds a placeholder. The
    // second starts at 300 with a fresh count, so 201 to 299 stay untouched and slot 250 still
    // holds the shared null type. The pointers are compared because isNull is true for
    // placeholders too.
    QvbBuilder first, second;
    first.item(100, 1, "a");
    first.item(200, 2, "b");
    second.item(300, 3, "c");
    loadQvb(first, "first.qvb");
    loadQvb(second, "second.qvb");
    EXPECT_EQ(g_things.getItemType(300)->getName(), "c");
    EXPECT_EQ(g_things.getItemTypes()[250], g_things.getNullItemType());
    EXPECT_NE(g_things.getItemTypes()[150], g_things.getNullItemType());
}

TEST_F(ThingTypeManagerTest, ItemsXmlIdsRangesAndKeys)
{
    // The XML only describes types that a QVB has created, so loading it first is refused.
    Errors errors = errorsDuring([] { g_things.loadXml("items.xml"); });
    EXPECT_EQ(errors, Errors{"Failed to load 'items.xml' (XML file): QVB must be loaded before XML"});

    QvbBuilder qvb;
    for(unsigned id = 100; id <= 110; ++id)
        qvb.item(id, id);
    loadQvb(qvb);
    // An id can be a list of single numbers and ranges. The second entry gives two starts but one
    // end, so it is skipped as a whole and 106 stays unnamed. That entry, the empty key and the
    // foreign tag are passed over without a log line.
    write("items.xml", itemsXml({
                           XmlItem().attr("id", "100-102;105").attr("name", "torch").key("Description", "bright"),
                           XmlItem().attr("fromid", "106;108").attr("toid", "107").attr("name", "never"),
                           XmlItem().attr("fromid", "108").attr("toid", "109").attr("name", "door").key("type", "Door"),
                           XmlItem().attr("id", "110").attr("name", "bow").key("weaponType", "distance").key("", "x"),
                           XmlItem().attr("id", "1-4000000000").attr("name", "huge"),
                           XmlItem().attr("id", "9999").attr("name", "unknown"),
                           XmlItem{"other", {}, {}}.attr("id", "103").attr("name", "not an item"),
                       }));
    errors = errorsDuring([] { g_things.loadXml("items.xml"); });
    // The huge range must be refused as one thing and not walked id by id, which would log a line
    // for each unknown number.
    EXPECT_EQ(errors.size(), 2u) << "the huge range and the unknown id, one line each";
    EXPECT_TRUE(g_things.isXmlLoaded());
    for(unsigned id : {100, 101, 102, 105}) {
        EXPECT_EQ(g_things.getItemType(uint16_t(id))->getName(), "torch") << id;
        EXPECT_EQ(g_things.getItemType(uint16_t(id))->getDesc(), "bright");
    }
    EXPECT_EQ(g_things.getItemType(103)->getName(), "");
    EXPECT_EQ(g_things.getItemType(106)->getName(), "");
    EXPECT_EQ(g_things.getItemType(108)->getCategory(), ItemCategoryDoor);
    EXPECT_EQ(g_things.getItemType(109)->getName(), "door");
    EXPECT_EQ(g_things.getItemType(110)->getCategory(), ItemCategoryWeapon);
    // A lookup that fails answers the shared null type. If the entry for 9999 were written to it,
    // every missing item would take the name.
    EXPECT_EQ(g_things.getNullItemType()->getName(), "");
    // An empty text matches every slot, even those that hold the null type.
    EXPECT_EQ(g_things.findItemTypesByString("").size(), g_things.getItemTypes().size());
    // The search finds parts of a name: orc is inside torch, the name of 100, 101, 102 and 105.
    EXPECT_EQ(g_things.findItemTypesByString("orc").size(), 4u);
    EXPECT_EQ(g_things.findItemTypeByCategory(ItemCategoryDoor).size(), 2u);
}

TEST_F(ThingTypeManagerTest, ItemsXmlRefusals)
{
    QvbBuilder qvb;
    // Without a loaded QVB each case would end at the earlier refusal and not reach the parser.
    qvb.item(100, 100);
    loadQvb(qvb);
    std::string deep;
    // Sixty-five open elements are one more than allowed. The > inside the quotes must not be
    // taken for the end of the tag. The elements are left unclosed, so the expected text also
    // shows that the depth is checked before the XML is parsed.
    for(int i = 0; i < 65; ++i)
        deep += "<a x='>'>";
    // The root and 63 nested elements make exactly 64 levels. The tag inside the comment and the
    // self-closing element must not count, or the text would go over the limit. One more open tag
    // below does so.
    std::string shallow = "<items>";
    for(int i = 0; i < 63; ++i)
        shallow += "<a><!-- <b> --><c/>";
    struct Case {
        std::string text, error;
    };
    const std::vector<Case> cases = {
        {"<items><item id='1'>", "failed to parse 'items.xml': '"},
        {deep, "failed to parse 'items.xml': 'XML nested deeper than 64 elements'"},
        {itemsXml({XmlItem().attr("id", "100")}, "things"), "invalid root tag name"},
    };
    for(const Case& c : cases) {
        write("items.xml", c.text);
        const Errors errors = errorsDuring([] { g_things.loadXml("items.xml"); });
        ASSERT_EQ(errors.size(), 1u) << c.text;
        // Only the start is compared, because the parser adds its own words after the quote in the
        // first case.
        EXPECT_EQ(errors[0].rfind("Failed to load 'items.xml' (XML file): " + c.error, 0), 0u) << errors[0];
    }
    EXPECT_EQ(xmlNestingError(shallow), "");
    EXPECT_NE(xmlNestingError(shallow + "<z>"), "");
}

TEST_F(ThingTypeManagerTest, QvmlOverridesNamedTypesAndLeavesTheNullTypeAlone)
{
    ASSERT_TRUE(loadDat(richDat(1098)));
    // Id 50 is dropped quietly like other item ids below 100, while 70000 is logged with its full
    // number, though it does not fit in 16 bits. Neither may reach the null type, whose opacity is
    // checked to be still 1.
    write("overrides.qvml",
          overridesQvml({
              {"items", "100", {{"opacity", "0.5"}, {"notprewalkable", "true"}, {"full-ground", "true"}}},
              {"items", "101", {{"image", "pictures/chest.png"}}},
              {"items", "50", {{"opacity", "0.25"}}},
              {"items", "70000", {{"opacity", "0.25"}}},
              {"effects", "1", {{"full-ground", "false"}}},
          }));
    Errors errors = errorsDuring([] { EXPECT_TRUE(g_things.loadQvml("overrides")); });
    EXPECT_EQ(errors, Errors{"invalid thing type client id 70000 in category 0"});
    const ThingTypePtr& type = g_things.getThingType(100, ThingCategoryItem);
    EXPECT_FLOAT_EQ(type->getOpacity(), 0.5f);
    EXPECT_TRUE(type->isNotPreWalkable());
    EXPECT_TRUE(type->isFullGround());
    EXPECT_EQ(g_things.getThingType(101, ThingCategoryItem)->getCustomImage(), "pictures/chest.png");
    EXPECT_FLOAT_EQ(g_things.getNullThingType()->getOpacity(), 1.0f);

    // The tag of a block names its category. An unknown one makes the whole load fail, unlike an
    // unknown id, which is skipped.
    write("bad.qvml", overridesQvml({{"things", "1", {{"opacity", "1"}}}}));
    errors = errorsDuring([] { EXPECT_FALSE(g_things.loadQvml("bad.qvml")); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not a valid thing category"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].rfind("Failed to read dat qvml 'bad.qvml': ", 0), 0u);
    EXPECT_EQ(errors[0].back(), '\'');
}

TEST_F(ThingTypeManagerTest, TheScriptSuitesWorldFilesLoad)
{
    // The files are copied from the source tree into the test's own directory, because the loaders
    // are given plain names there.
    const std::string world = std::string(QV_SOURCE_DIR) + "/tests/scriptapi/lua/world/";
    write("world.dat", readFile(world + "world.dat"));
    write("world.qvb", readFile(world + "world.qvb"));
    ASSERT_TRUE(g_things.loadDat("world.dat"));
    EXPECT_EQ(g_things.getContentRevision(), 0x0101);
    const ThingTypePtr& chest = g_things.getThingType(102, ThingCategoryItem);
    EXPECT_EQ(chest->getAnimationPhases(), 3);
    ASSERT_TRUE(chest->getAnimator());
    EXPECT_EQ(chest->getAnimator()->getLoopCount(), 2);
    EXPECT_EQ(g_things.getThingType(1, ThingCategoryCreature)->getFrameGroups().size(), 2u);
    // Saving must give back the stored file byte for byte, so the script suite's data also has to
    // stay in a form the writer can produce.
    g_things.saveDat("copy.dat");
    EXPECT_EQ(read("copy.dat"), read("world.dat"));
    g_things.loadQvb("world.qvb");
    ASSERT_TRUE(g_things.isQvbLoaded());
    EXPECT_EQ(g_things.getItemType(104)->getName(), "stone");
    // 104 is defined but 103 is not, so the stored QVB covers a gap in the ids as well.
    EXPECT_TRUE(g_things.getItemType(103)->isNull());
}
