// Items: ids, patterns, phases, counts, clones, contents, and their nodes in the map file read and written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/outputbinarytree.h"
#include "support/bytewriter.h"
#include "support/thingsfixture.h"
#include "world/item.h"

using namespace qvtest;

namespace {

// Client ids of the test items, counted up from 100 in the order of the entries in worldDat. The
// two lists must be changed together, since an entry's place in the dat is its id: the eighth
// entry is 107, Bag. SetUp gives each one a server id 1000 higher.
enum : int {
    Stackable = 100,
    Fluid,
    Plain,    // patterns 2 x 3 x 2
    Animated, // 3 phases
    NoPatterns,
    Splash,
    Writable,
    Bag,
    Hangable
};

// Builds the item list that SetUp loads. Tests call it again for a changed copy, such as a shorter
// list or two types swapped, or with another format to get the same items without an animator.
DatBuilder worldDat(const DatFormat& format = DatFormat())
{
    DatBuilder dat;
    dat.format = format;
    // The last numbers of an entry are its patterns in x, y and z and then its phases, so Plain is
    // 2 x 3 x 2 and Animated has 3 phases. NoPatterns has 0 patterns in x, which puts the zero
    // divisor to the test.
    dat.items = {entryWith({5}, 4, 2),    entryWith({10}, 4, 2), entryWith({}, 2, 3, 2), entryWith({}, 1, 1, 1, 3),
                 entryWith({}, 0, 1, 1),  entryWith({11}, 4, 2), entryWith({8}),         entryWith({4}),
                 entryWith({17}, 3, 1, 1)};
    return dat;
}

class ItemTest : public ThingsTest {
protected:
    // The dat comes before the qvb, and a dat that fails to load ends the setup there, as no test
    // here means anything without its types.
    void SetUp() override
    {
        ThingsTest::SetUp();
        ASSERT_TRUE(loadDat(worldDat()));
        QvbBuilder qvb;
        for(int id = Stackable; id <= Hangable; ++id) {
            // Ties server id to client id, so 1102 stands for 102. The name carries the client id,
            // which lets a test see which entry an item was resolved to.
            QvbItem& item = qvb.item(unsigned(id + 1000), unsigned(id), "item " + std::to_string(id));
            if(id == Writable)
                item.writable();
        }
        loadQvb(qvb);
    }

    // Makes an item by client id and then passes the count through setCount. What getCount gives
    // back still depends on the type: 300 reads as 44 on a stackable item and as 1 on a plain one.
    static ItemPtr item(int clientId, int count = 1)
    {
        ItemPtr it = Item::create(clientId);
        it->setCount(count);
        return it;
    }

    struct Patterns {
        int x, y, z;
        bool operator==(const Patterns&) const = default;
    };
    // Starts all three values at -1, so a value still at -1 afterwards is one calculatePatterns
    // left alone. That is how the tests tell "not set" from "set to 0".
    static Patterns patternsOf(const ItemPtr& it)
    {
        Patterns p{-1, -1, -1};
        it->calculatePatterns(p.x, p.y, p.z);
        return p;
    }

    // The item node inside a root node, as the map file holds it.
    static std::string rootWith(const std::string& itemPayload)
    {
        // The length 4 is needed because the literal holds a zero byte, where a plain C string
        // would end. FE opens a node and the byte after it is the type, 0 for the root and 6 for
        // the item; the two FF close item and root. The payload goes in without escaping, so it
        // must not hold FE or FF as data.
        return std::string("\xFE\x00\xFE\x06", 4) + itemPayload + "\xFF\xFF";
    }
    // Reads the first item node of the bytes: its server id makes the item, the rest its attributes.
    static ItemPtr readNode(const std::string& bytes)
    {
        // The order of reads matters: the type byte, then the server id that picks the item, and
        // only then unserializeItem, which goes on from where the node stands. The stream is kept
        // in a local so that it outlives the reading.
        const FileStreamPtr stream = memoryStream(bytes);
        const BinaryTreePtr root = stream->getBinaryTree();
        const BinaryTreePtr node = root->getChildren().at(0);
        EXPECT_EQ(node->getU8(), Item::NodeType);
        const ItemPtr it = Item::createQvb(node->getU16());
        it->unserializeItem(node);
        return it;
    }
    // Writes the item as the only child of a root node. serializeItem closes the item's own node,
    // and endNode here closes the root, so the bytes have the same frame as rootWith and can go
    // straight back into readNode.
    static std::string written(const ItemPtr& it)
    {
        const FileStreamPtr stream = memoryStream();
        const OutputBinaryTreePtr out(new OutputBinaryTree(stream));
        it->serializeItem(out);
        out->endNode();
        return streamBytes(stream);
    }
};

} // namespace

// An id is cut to 16 bits before it is looked up: 65536 + 102 becomes 102. The ids 109, just past
// the list, and -1 name no type, and the item gets id 0 under both numberings.
TEST_F(ItemTest, IdsFromEitherNumbering)
{
    const struct {
        int id;
        uint32_t clientId;
        uint16_t serverId;
    } created[] = {{Plain, Plain, Plain + 1000},
                   {65536 + Plain, Plain, Plain + 1000},
                   {0, 0, 0},
                   {Hangable + 1, 0, 0},
                   {-1, 0, 0}};
    for(const auto& c : created) {
        const ItemPtr it = Item::create(c.id);
        EXPECT_EQ(it->getId(), c.clientId) << "create " << c.id;
        EXPECT_EQ(it->getServerId(), c.serverId) << "create " << c.id;
    }
    const ItemPtr fromQvb = Item::createQvb(Bag + 1000);
    EXPECT_EQ(fromQvb->getId(), uint32_t(Bag));
    EXPECT_EQ(fromQvb->getServerId(), Bag + 1000);
    EXPECT_EQ(fromQvb->getName(), "item 107");

    ItemPtr unknown;
    // A server id that no entry has still gives an item, not null, but with both ids 0. The one
    // error logged names the server id 0, not the 9999 asked for.
    const std::vector<std::string> errors = errorsDuring([&] { unknown = Item::createQvb(9999); });
    EXPECT_EQ(errors, std::vector<std::string>{"invalid thing type, server id: 0"});
    EXPECT_EQ(unknown->getId(), 0u);
    EXPECT_EQ(unknown->getServerId(), 0);
}

// Each way of choosing a pattern is checked once: by stack size, by fluid, by position, and not at
// all. Which one applies depends on the item's type.
TEST_F(ItemTest, PatternTable)
{
    // Both sides of each step in the stack picture. Counts up to 4 use the first row at count - 1,
    // with 0 treated as 1; the second row starts at 5 and moves on at 10, 25 and 50. The z pattern
    // is never written for stacks, hence the -1.
    const int counts[] = {0, 1, 4, 5, 9, 10, 24, 25, 49, 50, 100};
    const Patterns stacked[] = {{0, 0, -1}, {0, 0, -1}, {3, 0, -1}, {0, 1, -1}, {0, 1, -1}, {1, 1, -1},
                                {1, 1, -1}, {2, 1, -1}, {2, 1, -1}, {3, 1, -1}, {3, 1, -1}};
    for(size_t i = 0; i < std::size(counts); ++i)
        EXPECT_EQ(patternsOf(item(Stackable, counts[i])), stacked[i]) << "count " << counts[i];

    // Fluids: the count itself, or through the colour table.
    g_features.disableFeature(Qvc::GameFluidColorTable);
    // With 4 x 2 patterns a colour c lands at x = c % 4 and y = c / 4 % 2. Without the table the
    // count 2 is itself the colour, giving 2, 0; with the table it becomes 7, giving 3, 1.
    EXPECT_EQ(patternsOf(item(Fluid, 2)), (Patterns{2, 0, -1}));
    g_features.enableFeature(Qvc::GameFluidColorTable);
    EXPECT_EQ(patternsOf(item(Fluid, 2)), (Patterns{3, 1, -1})) << "colour 7";
    EXPECT_EQ(patternsOf(item(Splash, 6)), (Patterns{0, 1, -1})) << "colour 4";
    EXPECT_EQ(patternsOf(item(Fluid, 18)), (Patterns{0, 0, -1})) << "past the table";
    g_features.disableFeature(Qvc::GameFluidColorTable);
    EXPECT_EQ(patternsOf(item(Fluid, 18)), (Patterns{2, 0, -1})) << "colour 18: row 4 of 2";
    g_features.enableFeature(Qvc::GameFluidColorTable);

    // Everything else by position; a count of 0 takes its pattern to 0.
    ItemPtr plain = item(Plain);
    // Each coordinate is taken modulo the patterns on its axis: 5 % 2, 7 % 3 and 9 % 2 are all 1.
    plain->setPosition(Position(5, 7, 9));
    EXPECT_EQ(patternsOf(plain), (Patterns{1, 1, 1}));
    ItemPtr flat = item(NoPatterns);
    flat->setPosition(Position(5, 7, 9));
    EXPECT_EQ(patternsOf(flat), (Patterns{0, 0, 0}));

    // Nothing is set without a tile to hang on, or without a type.
    ItemPtr hung = item(Hangable);
    // No tile was put at this position, so the hangable item has nothing to tell it which way to
    // hang and the three values stay at -1.
    hung->setPosition(Position(5, 7, 7));
    EXPECT_EQ(patternsOf(hung), (Patterns{-1, -1, -1}));
    EXPECT_EQ(patternsOf(item(0)), (Patterns{-1, -1, -1}));
}

// Two sources of the phase are covered: the type's animator when the dat carries timing, and the
// clock when it does not. A type with a single phase answers 0 even when animating.
TEST_F(ItemTest, PhasesWithAndWithoutAnAnimator)
{
    const ItemPtr animated = item(Animated);
    const AnimatorPtr& animator = animated->rawGetThingType()->getAnimator();
    ASSERT_TRUE(animator);
    EXPECT_EQ(animated->calculateAnimationPhase(false), 2) << "not animating: the last phase";
    for(int step = 0; step < 4; ++step) {
        // Item and animator are asked within the same frame, before the clock moves, so the two
        // answers can be compared without knowing the animator's own timing.
        EXPECT_EQ(animated->calculateAnimationPhase(true), animator->getPhase());
        time.nextFrame(100);
    }
    EXPECT_EQ(item(Plain)->calculateAnimationPhase(true), 0);

    // Without timing in the file: 500 ms per phase, all items of the type in step.
    useClientVersion(860);
    // The client version is set before the load, and the items below are created after it, so they
    // answer with the types of this format.
    ASSERT_TRUE(loadDat(worldDat(DatFormat{860, false, false, false})));
    const ItemPtr a = item(Animated), b = item(Animated);
    ASSERT_FALSE(a->rawGetThingType()->getAnimator());
    // Moves the clock to a multiple of 1500, the full round of 3 phases at 500 ms, so the steps
    // below start at phase 0. If it is already there it moves one whole round, which changes
    // nothing.
    time.nextFrame(1500 - g_clock.millis() % 1500);
    const struct {
        int advance;
        int phase;
    } steps[] = {{0, 0}, {499, 0}, {1, 1}, {500, 2}, {499, 2}, {1, 0}};
    for(const auto& s : steps) {
        time.nextFrame(s.advance);
        EXPECT_EQ(a->calculateAnimationPhase(true), s.phase) << "at " << g_clock.millis();
        EXPECT_EQ(b->calculateAnimationPhase(true), s.phase);
    }
}

// The count given to setCount is kept for stackable and fluid items; 300 loses its high byte, 300
// - 256 = 44. For a plain item the count is 1 whatever was set, and its sub type depends on the
// client version.
TEST_F(ItemTest, CountsAndSubTypes)
{
    const ItemPtr stack = item(Stackable, 300);
    EXPECT_EQ(stack->getCount(), 44) << "the low byte";
    EXPECT_EQ(item(Plain, 300)->getCount(), 1);
    EXPECT_EQ(item(Fluid, 5)->getSubType(), 5);
    useClientVersion(862);
    EXPECT_EQ(item(Plain, 7)->getSubType(), 1);
    // The boundary for plain items lies between these two versions: a sub type of 1 up to 862 and
    // 0 from 863. Splashes and fluids keep their count as sub type, which is why 7 comes back
    // below.
    useClientVersion(863);
    EXPECT_EQ(item(Plain, 7)->getSubType(), 0);
    EXPECT_EQ(item(Splash, 7)->getSubType(), 7);
}

TEST_F(ItemTest, ClonesAreIndependentAndIdsMeetTheirOwnKeys)
{
    const ItemPtr original = item(Writable, 3);
    original->setText("first");
    original->setActionId(11);
    original->setUniqueId(22);
    original->setPosition(Position(1, 2, 7));
    original->setColor(Color::red);
    const ItemPtr inside = item(Plain);
    original->addContainerItem(inside);

    // The clone is taken once everything is set. Text and ids are then changed on the copy only,
    // so attributes shared between the two would show up in the original.
    const ItemPtr copy = original->clone();
    copy->setText("second");
    copy->setActionId(33);
    EXPECT_EQ(original->getText(), "first");
    EXPECT_EQ(original->getActionId(), 11);
    EXPECT_EQ(copy->getText(), "second");
    EXPECT_EQ(copy->getUniqueId(), 22);
    EXPECT_EQ(copy->getPosition(), Position(1, 2, 7));
    EXPECT_EQ(copy->getColor(), Color::red);
    EXPECT_EQ(copy->getServerId(), original->getServerId());
    EXPECT_EQ(copy->getContainerItem(0), inside) << "the same contained objects";

    // Action id under key 4 and unique id under key 5, each read where it was written.
    EXPECT_EQ(original->getAttributes().get<uint16_t>(4), 11);
    EXPECT_EQ(original->getAttributes().get<uint16_t>(5), 22);
    // Attributes that were never set read as 0, an empty text or an invalid position, so callers
    // need not ask whether the key is there.
    const ItemPtr fresh = item(Plain);
    EXPECT_EQ(fresh->getActionId(), 0);
    EXPECT_EQ(fresh->getText(), "");
    EXPECT_FALSE(fresh->getTeleportDestination().isValid());
}

// Reading, placing and removing are all tried at -1, at 2 and at 1000. Index 2 equals the length,
// so placing there must not append; only addContainerItem makes the list longer.
TEST_F(ItemTest, ContainerIndexesOutsideTheListChangeNothing)
{
    const ItemPtr bag = item(Bag);
    const ItemPtr a = item(Plain), b = item(Stackable), c = item(Fluid);
    bag->addContainerItem(a);
    bag->addContainerItem(b);
    for(int index : {-1, 2, 1000}) {
        EXPECT_EQ(bag->getContainerItem(index), nullptr) << index;
        bag->addContainerItemIndexed(c, index);
        bag->removeContainerItem(index);
    }
    EXPECT_EQ(bag->getContainerItems(), (std::vector<ItemPtr>{a, b}));
    // Placing at 1 replaces b, turning {a, b} into {a, c}, and removing 0 then leaves null in the
    // slot. Later entries keep their index, so code walking the list must expect null.
    bag->addContainerItemIndexed(c, 1);
    bag->removeContainerItem(0);
    EXPECT_EQ(bag->getContainerItems(), (std::vector<ItemPtr>{nullptr, c})) << "a hole, the length kept";
    bag->clearContainerItems();
    EXPECT_TRUE(bag->getContainerItems().empty());
}

// Only ids 100 and 101 are left after the load, while the item still holds 108. It must answer
// through the null type, with patterns untouched and phase 0, instead of reading past the list.
TEST_F(ItemTest, TypeBeyondAReloadedSmallerListIsTheNullType)
{
    const ItemPtr hung = item(Hangable);
    DatBuilder smaller = worldDat();
    smaller.items.resize(2);
    ASSERT_TRUE(loadDat(smaller));
    EXPECT_EQ(hung->rawGetThingType(), g_things.getNullThingType().get());
    EXPECT_EQ(hung->getStackPriority(), 5);
    EXPECT_EQ(patternsOf(hung), (Patterns{-1, -1, -1}));
    EXPECT_EQ(hung->calculateAnimationPhase(true), 0);
}

// The items look up their types before the first reload, so one that held on to the old type would
// answer wrongly afterwards. Three loads follow: swapped types, a shorter list, and a file that
// breaks off.
TEST_F(ItemTest, TypesAlreadyAskedForFollowEveryReload)
{
    const ItemPtr stack = item(Stackable, 7);
    stack->setPosition(Position(101, 100, 7));
    const ItemPtr animated = item(Animated);
    const ItemPtr hung = item(Hangable);
    ASSERT_EQ(patternsOf(stack), (Patterns{0, 1, -1}));
    ASSERT_EQ(animated->calculateAnimationPhase(false), 2);
    ASSERT_TRUE(hung->isHangable());

    // The same ids now name other types: a plain one of 2 x 3 x 2 patterns and one of a single phase.
    DatBuilder swapped = worldDat();
    swapped.items[0] = swapped.items[2];
    swapped.items[3] = swapped.items[2];
    ASSERT_TRUE(loadDat(swapped));
    EXPECT_EQ(stack->rawGetThingType(), g_things.rawGetThingType(Stackable, ThingCategoryItem));
    EXPECT_FALSE(stack->isStackable());
    EXPECT_EQ(stack->getCount(), 1);
    // The patterns now come from the position instead of the count: 101 % 2, 100 % 3 and 7 % 2 are
    // all 1.
    EXPECT_EQ(patternsOf(stack), (Patterns{1, 1, 1}));
    EXPECT_EQ(animated->calculateAnimationPhase(false), 0);

    DatBuilder smaller = worldDat();
    smaller.items.resize(1);
    ASSERT_TRUE(loadDat(smaller));
    EXPECT_EQ(animated->rawGetThingType(), g_things.getNullThingType().get());
    EXPECT_EQ(patternsOf(animated), (Patterns{-1, -1, -1}));
    // The type changed how the count was answered, not the count stored. It read as 1 while id 100
    // was a plain type and is 7 again now.
    EXPECT_EQ(stack->getCount(), 7) << "stackable again";

    // A load that fails at the last entry leaves the lists it had begun: the items answer those.
    const std::string bytes = worldDat().bytes();
    // Dropping the final byte cuts into the last entry, 108. Id 100 was read before the cut and
    // has its new type, while the hangable item gets the null type.
    write("things.dat", bytes.substr(0, bytes.size() - 1));
    const std::vector<std::string> errors = errorsDuring([] { EXPECT_FALSE(g_things.loadDat("things.dat")); });
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(hung->rawGetThingType(), g_things.getNullThingType().get());
    EXPECT_FALSE(hung->isHangable());
    EXPECT_EQ(stack->rawGetThingType(), g_things.rawGetThingType(Stackable, ThingCategoryItem));
    EXPECT_EQ(patternsOf(stack), (Patterns{0, 1, -1}));
}

TEST_F(ItemTest, NodeAttributesReadCountsAndErrors)
{
    // Key 22 = 300: count 44; key 4 and 5 under their own getters.
    const ItemPtr counted =
        readNode(rootWith(ByteWriter().u16(Stackable + 1000).u8(22).u16(300).u8(4).u16(9).u8(5).u16(8).bytes));
    EXPECT_EQ(counted->getCount(), 44);
    EXPECT_EQ(counted->getActionId(), 9);
    EXPECT_EQ(counted->getUniqueId(), 8);

    ItemPtr broken;
    // Key 7 holds a text with a 16-bit length in front. Reading stops at the unknown key 99, since
    // its length cannot be known, but the item keeps the attributes read before it.
    const std::vector<std::string> errors = errorsDuring(
        [&] { broken = readNode(rootWith(ByteWriter().u16(Plain + 1000).u8(7).u16(2).raw("ab").u8(99).u8(1).bytes)); });
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to unserialize QVBM item: invalid item attribute 99"});
    EXPECT_EQ(broken->getDescription(), "ab") << "what was read stays";

    // Key 12 is read as 6, then key 16 asks for more than the two bytes left in the node. Only the
    // start of the message is checked, as the rest comes from the failed read.
    const std::vector<std::string> shortErrors = errorsDuring(
        [&] { broken = readNode(rootWith(ByteWriter().u16(Plain + 1000).u8(12).u8(6).u8(16).u16(1).bytes)); });
    ASSERT_EQ(shortErrors.size(), 1u);
    EXPECT_THAT(shortErrors[0], testing::StartsWith("Failed to unserialize QVBM item: "));
    EXPECT_EQ(broken->getCountOrSubType(), 6);
}

TEST_F(ItemTest, WriterBytesExact)
{
    // Read in any order, written in the writer's.
    const std::string payload = ByteWriter()
                                    .u16(Writable + 1000)
                                    .u8(7)
                                    .u16(4)
                                    .raw("note")
                                    .u8(14)
                                    .u8(3)
                                    .u8(10)
                                    .u16(513)
                                    .u8(5)
                                    .u16(77)
                                    .u8(8)
                                    .u16(100)
                                    .u16(200)
                                    .u8(7)
                                    .u8(15)
                                    .u8(9)
                                    .u8(6)
                                    .u16(0)
                                    .bytes;
    // The keys go in as 7, 14, 10, 5, 8, 15, 6 and come out as 15, 22, 8, 10, 14, 5, 7. The 9
    // given under key 15 is written as 1 there, the count of an item that does not stack, and in
    // full as two bytes under key 22.
    const ItemPtr it = readNode(rootWith(payload));
    const std::string expected = std::string("\xFE\x00", 2) + "\xFE\x06" +
                                 ByteWriter()
                                     .u16(Writable + 1000)
                                     .u8(15)
                                     .u8(1)
                                     .u8(22)
                                     .u16(9)
                                     .u8(8)
                                     .u16(100)
                                     .u16(200)
                                     .u8(7)
                                     .u8(10)
                                     .u16(513)
                                     .u8(14)
                                     .u8(3)
                                     .u8(5)
                                     .u16(77)
                                     .u8(7)
                                     .u16(4)
                                     .raw("note")
                                     .bytes +
                                 "\xFF\xFF";
    EXPECT_EQ(written(it), expected) << "an empty text writes no key 6; unique id alone writes no key 4";

    it->setText("hi");
    // A default position is not valid, which removes the destination from the output, so a
    // teleport is cleared by setting one.
    it->setTeleportDestination(Position());
    const std::string withText = written(it);
    EXPECT_THAT(withText, testing::HasSubstr(ByteWriter().u8(6).u16(2).raw("hi").bytes));
    EXPECT_THAT(withText, testing::Not(testing::HasSubstr(ByteWriter().u8(8).u16(100).bytes)))
        << "the invalid destination is not written";
}

// Contents are written as child nodes, so nesting needs no limit of its own. The null between the
// two entries is left out, and key 23 holds 2, not 3; the inner bag therefore moves from index 2
// to 1.
TEST_F(ItemTest, BagInABagReadsBackWithItsContents)
{
    const ItemPtr outer = item(Bag), inner = item(Bag);
    const ItemPtr coins = item(Stackable, 25);
    coins->setActionId(1234);
    inner->addContainerItem(coins);
    outer->addContainerItem(item(Plain));
    outer->addContainerItem(nullptr);
    outer->addContainerItem(inner);

    const std::string bytes = written(outer);
    const ItemPtr back = readNode(bytes);
    ASSERT_EQ(back->getContainerItems().size(), 2u) << "the empty entry is skipped";
    EXPECT_EQ(back->getAttributes().get<uint32_t>(23), 2u);
    EXPECT_EQ(back->getContainerItem(0)->getServerId(), Plain + 1000);
    const ItemPtr innerBack = back->getContainerItem(1);
    ASSERT_EQ(innerBack->getContainerItems().size(), 1u);
    EXPECT_EQ(innerBack->getContainerItem(0)->getCount(), 25);
    EXPECT_EQ(innerBack->getContainerItem(0)->getActionId(), 1234);
    EXPECT_EQ(written(back), bytes) << "read and written again, the same bytes";

    // A container's child that is not an item node ends the reading.
    const std::string foreign = std::string("\xFE\x00\xFE\x06", 4) + ByteWriter().u16(Bag + 1000).u8(23).u32(1).bytes +
                                "\xFE\x05\x01\xFF\xFF\xFF";
    ItemPtr refused;
    // The bag announces one entry, but its child node has type 5 where an item has 6. The bag
    // itself is still returned, empty.
    const std::vector<std::string> errors = errorsDuring([&] { refused = readNode(foreign); });
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to unserialize QVBM item: invalid container item node"});
    EXPECT_TRUE(refused->getContainerItems().empty());
}
