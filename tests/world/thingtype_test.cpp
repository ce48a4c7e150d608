// Thing type entries: the attribute codes of each version, geometry, the reader's refusals and writing back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "markup/qvmlnode.h"
#include "stdext/exception.h"
#include "support/bytewriter.h"
#include "support/datbuilder.h"
#include "support/worldfixture.h"
#include "world/thingtype.h"

using namespace qvtest;

namespace {

// The layout follows the feature switches live at the moment of the call, so a test has to choose
// its client version before it builds or compares bytes. The reader and the builder then agree on
// the layout, which is why a test that sets no version can still use readEntry.
DatFormat currentFormat()
{
    DatFormat format;
    format.version = g_features.getClientVersion();
    format.largeSprites = g_features.getFeature(Qvc::GameLargeSpriteIds);
    format.timing = g_features.getFeature(Qvc::GameAnimationTiming);
    format.frameGroups = g_features.getFeature(Qvc::GameFrameGroups);
    return format;
}

// Reads the entry and checks that it used every byte.
ThingTypePtr readEntry(const DatEntry& entry, ThingCategory category = ThingCategoryItem)
{
    // Creatures alone pass true here; a test that compares creature bytes has to pass the same
    // flag.
    const std::string bytes = datEntryBytes(entry, currentFormat(), category == ThingCategoryCreature);
    FileStreamPtr in = memoryStream(bytes);
    ThingTypePtr type(new ThingType);
    type->unserialize(100, category, in);
    // The position catches an attribute that takes too few or too many bytes even when its own
    // value looks right. It is an EXPECT because the function must still return the type.
    EXPECT_EQ(in->tell(), bytes.size());
    return type;
}

// The codes come from the client version set now, not from the one the type was read with. The
// chargeable test depends on that: it reads at 780 and writes at 1000.
std::string written(const ThingType& type)
{
    FileStreamPtr out = memoryStream();
    type.serialize(out);
    return streamBytes(out);
}

// Intensity comes first, then color, two bytes each, so light(3, 200) makes four bytes.
std::string light(unsigned intensity, unsigned color)
{
    return ByteWriter().u16(intensity).u16(color).bytes;
}

// Each number differs from the others, so two fields read in the wrong order would show up in the
// checks of the 1000 case.
std::string market()
{
    return ByteWriter().u16(4).u16(3031).u16(3032).str("gold").u16(2).u16(50).bytes;
}

} // namespace

TEST(ThingTypeEntry, AttributeCodesMapByVersion)
{
    // The value holds the bytes that follow the code and stays empty for a plain flag. A null
    // check means that the presence of the key is all there is to test.
    struct Case {
        int version;
        int code;
        std::string value;
        ThingAttr key;
        std::function<void(const ThingType&)> check;
    };
    // One code can stand for different keys. Code 8 is chargeable at 780 but writable with a
    // length at 860, and code 16 is light at 740 but a bare flag at 1000. Displacement has no
    // bytes at 740 and yields the fixed 8,8, while at 780 it reads two numbers.
    const std::vector<Case> cases = {
        {740, 5, "", ThingAttrMultiUse, nullptr},
        {740, 6, "", ThingAttrForceUse, nullptr},
        {740, 1, "", ThingAttrOnBottom, nullptr},
        {740, 0, u16Bytes(150), ThingAttrGround, [](const ThingType& t) { EXPECT_EQ(t.getGroundSpeed(), 150); }},
        {740, 16, light(3, 200), ThingAttrLight,
         [](const ThingType& t) {
             EXPECT_EQ(t.getLight().intensity, 3);
             EXPECT_EQ(t.getLight().color, 200);
         }},
        {740, 20, "", ThingAttrDisplacement, [](const ThingType& t) { EXPECT_EQ(t.getDisplacement(), Point(8, 8)); }},
        {740, 19, u16Bytes(9), ThingAttrElevation, [](const ThingType& t) { EXPECT_EQ(t.getElevation(), 9); }},
        {740, 22, u16Bytes(77), ThingAttrMinimapColor, [](const ThingType& t) { EXPECT_EQ(t.getMinimapColor(), 77); }},
        {740, 28, "", ThingAttrAnimateAlways, nullptr},
        {740, 29, u16Bytes(5), ThingAttrLensHelp, [](const ThingType& t) { EXPECT_EQ(t.getLensHelp(), 5); }},
        {750, 23, "", ThingAttrRotateable, nullptr},
        {750, 17, "", ThingAttrFloorChange, nullptr},
        {780, 8, "", ThingAttrChargeable, [](const ThingType& t) { EXPECT_FALSE(t.isWritable()); }},
        {780, 9, u16Bytes(500), ThingAttrWritable, [](const ThingType& t) { EXPECT_EQ(t.getMaxTextLength(), 500); }},
        {780, 25, ByteWriter().u16(4).u16(6).bytes, ThingAttrDisplacement,
         [](const ThingType& t) { EXPECT_EQ(t.getDisplacement(), Point(4, 6)); }},
        {780, 23, "", ThingAttrDontHide, nullptr},
        {860, 8, u16Bytes(300), ThingAttrWritable, [](const ThingType& t) { EXPECT_EQ(t.getMaxTextLength(), 300); }},
        {1000, 16, "", ThingAttrNoMoveAnimation, nullptr},
        {1000, 17, "", ThingAttrPickupable, nullptr},
        {1000, 22, light(7, 215), ThingAttrLight, [](const ThingType& t) { EXPECT_EQ(t.getLight().intensity, 7); }},
        {1000, 34, market(), ThingAttrMarket,
         [](const ThingType& t) {
             const MarketData m = t.getMarketData();
             EXPECT_EQ(m.name, "gold");
             EXPECT_EQ(m.category, 4);
             EXPECT_EQ(m.tradeAs, 3031);
             EXPECT_EQ(m.showAs, 3032);
             EXPECT_EQ(m.restrictVocation, 2);
             EXPECT_EQ(m.requiredLevel, 50);
         }},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", code " << c.code);
        // The version must be set before readEntry, since both the builder and the reader look it
        // up there.
        useClientVersion(c.version);
        ThingTypePtr type = readEntry(DatEntry().attr(c.code, c.value));
        EXPECT_TRUE(type->hasAttribute(c.key));
        // Calling an empty std::function throws, so the cases with nullptr have to be skipped.
        if(c.check)
            c.check(*type);
    }
}

TEST(ThingTypeEntry, OnlyTheEndCodeGivesNoAttributes)
{
    useClientVersion(860);
    ThingTypePtr type = readEntry(DatEntry());
    // Asking for every key from 0 to 255 also reveals an attribute stored under a key nobody
    // expected.
    for(int key = 0; key < 256; ++key)
        EXPECT_FALSE(type->hasAttribute(ThingAttr(key))) << key;
    // Reading an entry is enough to end the null state, even when it has no attributes. The light
    // color still answers 215, its default.
    EXPECT_FALSE(type->isNull());
    EXPECT_EQ(type->getLight().color, 215);
    EXPECT_EQ(type->getMarketData().name, "");
}

TEST(ThingTypeEntry, ExactSizeFromFootprintAndRealSize)
{
    struct Case {
        int width, height, realSize, exact;
    };
    // The real size is stored for footprints above 1x1 only, so the 99 of the first case is lost
    // and the exact size is one tile, 32. For 2x1 the real size counts up to the longer side: 40
    // stays 40, but 80 is cut to 2 * 32 = 64.
    for(const Case& c : {Case{1, 1, 99, 32}, Case{2, 1, 40, 40}, Case{2, 1, 80, 64}, Case{2, 2, 64, 64}}) {
        DatEntry entry;
        entry.group().width = c.width;
        entry.group().height = c.height;
        entry.group().realSize = c.realSize;
        ThingTypePtr type = readEntry(entry);
        EXPECT_EQ(type->getExactSizeValue(), c.exact) << c.width << "x" << c.height << " real " << c.realSize;
        // Testing the width alone is enough here, because no case is one tile wide and taller than
        // one.
        EXPECT_EQ(type->getRealSize(), c.width > 1 ? c.realSize : 0);
    }
}

TEST(ThingTypeEntry, ReaderRefusesCorruptEntries)
{
    useClientVersion(860);
    DatEntry endless;
    // None of the 255 codes is the end code 255. The zero bytes behind them keep the stream from
    // running dry, so the refusal must come from the reader's own count and not from a failed
    // read.
    std::string codes(255, '\x01');
    FileStreamPtr in = memoryStream(codes + std::string(16, '\0'));
    ThingTypePtr type(new ThingType);
    try {
        type->unserialize(100, ThingCategoryItem, in);
        // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL() << "read an attribute list without end";
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "corrupt data (id: 100, category: 0, count: 255, lastAttr: 1)");
    }

    // 255^7 wraps a 32-bit product to a small number; the total is kept in 64 bits.
    struct Case {
        int width, height, layers, patterns, phases;
    };
    // The limit is 4096 sprites. The first case gives 65 * 64 = 4160. The last has 64 * 32 = 2048
    // in a single phase and passes the limit only through its 3 phases, 6144 in all.
    for(const Case& c : {Case{65, 64, 1, 1, 1}, Case{255, 255, 255, 255, 255}, Case{64, 32, 1, 1, 3}}) {
        DatEntry entry;
        DatGroup& g = entry.group();
        g.width = c.width;
        g.height = c.height;
        g.layers = c.layers;
        g.patternX = g.patternY = g.patternZ = c.patterns;
        g.phases = c.phases;
        // Only the header: the reader must stop before the sprite ids.
        ByteWriter bytes;
        // 255 closes an empty attribute list. The 64 is the real size, present because each
        // footprint here is larger than 1x1.
        bytes.u8(255).u8(unsigned(c.width)).u8(unsigned(c.height)).u8(64);
        bytes.u8(unsigned(c.layers)).u8(unsigned(c.patterns)).u8(unsigned(c.patterns)).u8(unsigned(c.patterns));
        bytes.u8(unsigned(c.phases));
        ThingTypePtr big(new ThingType);
        try {
            // The stream holds nine bytes. A reader that went on to the sprite ids would fail with
            // a read error, whose text does not match the one expected below.
            big->unserialize(100, ThingCategoryItem, memoryStream(bytes.bytes));
            FAIL() << "read " << g.cells() << " sprites";
        } catch(const stdext::exception& e) {
            EXPECT_STREQ(e.what(), "a thing type has more than 4096 sprites");
        }
    }
}

TEST(ThingTypeEntry, WritesBackWhatItReadForEveryWritableVersion)
{
    struct Case {
        int version;
        DatEntry entry;
    };
    // The entry is taken by value, so the helper alters its own copy and hands that back.
    auto group = [](DatEntry e, int w, int h, int layers, int phases) {
        e.group().width = w;
        e.group().height = h;
        e.group().realSize = 48;
        e.group().layers = layers;
        e.group().phases = phases;
        e.group().patternX = 2;
        return e;
    };
    // The negative loop count and start phase check that signed values survive the round trip.
    // There is one pair of durations for each of the three phases.
    AnimatorBytes timing;
    timing.loopCount = -1;
    timing.startPhase = -1;
    timing.durations = {{100, 200}, {300, 300}, {50, 60}};
    // The comparison is made on bytes, so an entry must list its attributes in the order in which
    // serialize writes them. That is not the order of the codes: here 16 comes last, after 34.
    DatEntry animated = group(DatEntry().attr(0, u16Bytes(100)).attr(5).attr(34, market()).attr(16), 2, 2, 2, 3);
    animated.group().animator = timing;
    const std::vector<Case> cases = {
        {780, group(DatEntry().attr(0, u16Bytes(20)).attr(9, u16Bytes(80)).attr(22, light(5, 9)).attr(8), 1, 1, 1, 1)},
        {780, group(DatEntry().attr(25, ByteWriter().u16(3).u16(4).bytes).attr(26, u16Bytes(16)), 2, 1, 1, 2)},
        {860, group(DatEntry().attr(8, u16Bytes(300)).attr(21, light(1, 2)).attr(33, market()).attr(254), 1, 2, 2, 4)},
        {1000, group(DatEntry().attr(17).attr(22, light(3, 4)).attr(25, ByteWriter().u16(8).u16(8).bytes).attr(16), 2,
                     2, 1, 1)},
        {1098, animated},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        useClientVersion(c.version);
        ThingTypePtr type = readEntry(c.entry);
        // The expected bytes are built from the entry again under the same version, so reader and
        // writer are both held to the builder's layout.
        EXPECT_EQ(written(*type), datEntryBytes(c.entry, currentFormat(), false));
    }
}

TEST(ThingTypeEntry, CreatureFrameGroupsWriteBackAsRead)
{
    useClientVersion(1098);
    DatEntry creature;
    // The groups differ in layers, footprint and phases, so the checks can tell which group a
    // value came from.
    creature.groups.resize(2);
    creature.groups[0].type = 0;
    creature.groups[0].layers = 2;
    creature.groups[0].patternX = 4;
    creature.groups[1].type = 1;
    creature.groups[1].width = 2;
    creature.groups[1].height = 2;
    creature.groups[1].realSize = 64;
    creature.groups[1].patternX = 4;
    creature.groups[1].phases = 3;
    AnimatorBytes walk;
    walk.async = true;
    walk.loopCount = 0;
    walk.durations = {{120, 120}, {120, 180}, {0, 0}};
    creature.groups[1].animator = walk;
    creature.groups[0].phases = 2;
    ThingTypePtr type = readEntry(creature, ThingCategoryCreature);
    // The last group acts; the phases add up.
    EXPECT_EQ(type->getSize(), Size(2, 2));
    // One layer belongs to the second group, as the first has two. The five phases are 2 + 3.
    EXPECT_EQ(type->getLayers(), 1);
    EXPECT_EQ(type->getAnimationPhases(), 5);
    ASSERT_TRUE(type->getAnimator());
    EXPECT_TRUE(type->getAnimator()->isAsync());
    // The sprite ids of both groups stay in one list, which the writer needs to give each group
    // its own ids back.
    EXPECT_EQ(type->getSprites().size(), size_t(creature.groups[0].cells() + creature.groups[1].cells()));
    EXPECT_EQ(written(*type), datEntryBytes(creature, currentFormat(), true));
}

TEST(ThingTypeEntry, ChargeableHasNoCodeFromVersion1000AndMarkupKeyIsNeverWritten)
{
    useClientVersion(780);
    ThingTypePtr type = readEntry(DatEntry().attr(2).attr(8));
    ASSERT_TRUE(type->isChargeable());
    // The override comes from markup and not from the data file, so the type now holds a key that
    // the file format has no code for.
    QVMLNodePtr overrides = QVMLNode::create("100");
    overrides->addChild(QVMLNode::create("notprewalkable", "true"));
    type->unserializeQvml(overrides);
    ASSERT_TRUE(type->hasAttribute(ThingAttrNotPreWalkable));
    // Switching the version between reading and writing makes serialize look up the codes of 1000
    // for attributes that were read at 780.
    useClientVersion(1000);
    const std::string bytes = written(*type);
    // Code 2 alone is left. Both the chargeable flag and the markup key are dropped without
    // stopping the save.
    EXPECT_EQ(bytes, datEntryBytes(DatEntry().attr(2), currentFormat(), false));
    // readEntry would build its own bytes, so the written ones are read by hand. Ending exactly at
    // their end shows that the dropped attributes left nothing behind.
    FileStreamPtr in = memoryStream(bytes);
    ThingTypePtr again(new ThingType);
    again->unserialize(100, ThingCategoryItem, in);
    EXPECT_EQ(in->tell(), bytes.size());
    EXPECT_TRUE(again->isOnBottom());
    EXPECT_FALSE(again->isChargeable());
}

TEST(ThingTypeEntry, ZeroCountsReadAndWriteButBuildNothing)
{
    useClientVersion(860);
    struct Case {
        int width, height, layers, patternX;
    };
    // The first four cases have a zero factor and so no sprites at all. The last two stay below
    // the reader's limit, with 8 * 8 * 20 = 1280 the larger, and still get no image from
    // composePhase.
    for(const Case& c : {Case{0, 1, 1, 1}, Case{1, 0, 1, 1}, Case{1, 1, 0, 1}, Case{1, 1, 1, 0}, Case{64, 1, 1, 1},
                         Case{8, 8, 1, 20}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " layers " << c.layers << " px "
                                        << c.patternX);
        DatEntry entry;
        entry.group().width = c.width;
        entry.group().height = c.height;
        entry.group().layers = c.layers;
        entry.group().patternX = c.patternX;
        ThingTypePtr type = readEntry(entry);
        EXPECT_EQ(written(*type), datEntryBytes(entry, currentFormat(), false));
        EXPECT_FALSE(type->composePhase(0).image);
        EXPECT_EQ(type->getExactSize(0, 0, 0, 0, 0), 0);
    }
}

TEST(ThingTypeEntry, NewTypeIsNullAndExportRefusesIt)
{
    // Until unserialize runs, a type has the invalid category and a size of -1,-1, and its getters
    // must answer without any sprites to look at.
    ThingTypePtr type(new ThingType);
    EXPECT_TRUE(type->isNull());
    EXPECT_EQ(type->getCategory(), ThingInvalidCategory);
    EXPECT_EQ(type->getSize(), Size(-1, -1));
    EXPECT_EQ(type->getExactSize(0, 0, 0, 0, 0), 0);
    EXPECT_FALSE(type->getTexture(0));
    try {
        type->exportImage("x.png");
        FAIL();
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "cannot export null thingtype");
    }
    DatEntry empty;
    // Zero layers make zero sprites, but the entry has been read and the type is no longer null.
    // The export thus passes its first check and stops at the second, with another text.
    empty.group().layers = 0;
    ThingTypePtr noSprites = readEntry(empty);
    try {
        noSprites->exportImage("x.png");
        FAIL();
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "cannot export thingtype without sprites");
    }
}

TEST(ThingTypeEntry, PathableAndAttributeBytes)
{
    useClientVersion(860);
    // Both text attributes are present, and code 9 is read before code 8. The answer 40 belongs to
    // code 9, so the last length read does not win.
    ThingTypePtr type = readEntry(DatEntry().attr(15).attr(9, u16Bytes(40)).attr(8, u16Bytes(70)));
    EXPECT_EQ(type->getMaxTextLength(), 40);
    EXPECT_TRUE(type->isNotPathable());
    // setPathable changes the attribute itself: true removes the key and false puts it back, so
    // hasAttribute and isNotPathable stay in step.
    type->setPathable(true);
    EXPECT_FALSE(type->isNotPathable());
    EXPECT_FALSE(type->hasAttribute(ThingAttrNotPathable));
    type->setPathable(false);
    EXPECT_TRUE(type->isNotPathable());
}
