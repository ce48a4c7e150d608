// Things: stack priorities, stack positions in slots and on the map, parent containers, position changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/thingsfixture.h"
#include "world/container.h"
#include "world/item.h"
#include "world/map.h"
#include "world/sessionlink.h"

using namespace qvtest;

namespace {

// Loads a small set of item types, one for each stacking class, that the tests refer to by number.
class ThingTest : public ThingsTest {
protected:
    void SetUp() override
    {
        ThingsTest::SetUp();
        // Items get their ids from their place in the list, starting at 100, so inserting an entry
        // would renumber those after it.
        DatBuilder dat;
        // 100 ground, 101 ground on top, 102 border, 103 bottom, 104 top, 105 plain.
        dat.items = {entryWith({0}), entryWith({0, 3}), entryWith({1}), entryWith({2}), entryWith({3}), entryWith({})};
        ASSERT_TRUE(loadDat(dat));
    }
    void TearDown() override
    {
        // The lookup is global and a test's lambda captures its locals by reference, so leaving it
        // set would let a later call reach variables that no longer exist.
        SessionLink::setContainerLookup(nullptr);
        ThingsTest::TearDown();
    }
};

// Counts the notifications a thing gets.
class CountingThing : public Thing {
public:
    // Keeps the arguments of the latest call, so a test can check that the new and the old
    // position come in the right order.
    void onPositionChange(const Position& newPos, const Position& oldPos) override
    {
        ++changes;
        lastNew = newPos;
        lastOld = oldPos;
    }
    int changes = 0;
    Position lastNew, lastOld;
};

} // namespace

TEST_F(ThingTest, StackPriorityByTypeAGroundOnTopStaysGround)
{
    // Item 101 has both the ground and the top flag and gets 0, so ground is decided first. Item
    // 105 has neither flag nor class and falls to 5.
    const struct {
        int id;
        int priority;
    } cases[] = {{100, 0}, {101, 0}, {102, 1}, {103, 2}, {104, 3}, {105, 5}};
    for(const auto& c : cases)
        EXPECT_EQ(Item::create(c.id)->getStackPriority(), c.priority) << "item " << c.id;
    EXPECT_EQ(ThingPtr(new Thing)->getStackPriority(), 5) << "a plain thing has the null type";
}

TEST_F(ThingTest, StackPosOfSlotsAndParentContainer)
{
    const ContainerPtr open(new Container(1, 20, "bag", nullptr, false, true, false, 0, 0));
    // Starts at a value no container uses, so a lookup that never ran can be told from one for the
    // wrong id.
    int asked = -1;
    SessionLink::setContainerLookup([&](int id) {
        asked = id;
        return id == 1 ? open : nullptr;
    });

    const ItemPtr inInventory = Item::create(105);
    // An x of 65535 marks a place that is not on the map; y then names an inventory slot or a
    // container.
    inInventory->setPosition(Position(65535, 3, 0));
    EXPECT_EQ(inInventory->getStackPos(), 0);
    EXPECT_EQ(inInventory->getParentContainer(), nullptr) << "slot 3 is not a container";

    const ItemPtr inContainer = Item::create(105);
    // 0x41 is the container bit 0x40 plus container id 1, so the lookup is asked for 1. Here z is
    // the index inside the container and serves as the stack position, 5.
    inContainer->setPosition(Position(65535, 0x41, 5));
    EXPECT_EQ(inContainer->getStackPos(), 5);
    EXPECT_EQ(inContainer->getParentContainer(), open);
    EXPECT_EQ(asked, 1);

    SessionLink::setContainerLookup(nullptr);
    EXPECT_EQ(inContainer->getParentContainer(), nullptr) << "no session, no container";
}

TEST_F(ThingTest, NoTileGivesMinusOneAndTheError)
{
    const ItemPtr item = Item::create(100);
    // A map position where no tile exists: the item knows where it should be, but nothing there
    // holds it.
    item->setPosition(Position(100, 100, 7));
    EXPECT_EQ(item->getTile(), nullptr);
    EXPECT_FALSE(g_map.removeThing(item));
    // Starts at 0, a valid stack position, so the -1 can only come from the call.
    int stackPos = 0;
    const std::vector<std::string> errors = errorsDuring([&] { stackPos = item->getStackPos(); });
    EXPECT_EQ(stackPos, -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], testing::HasSubstr("got a thing with invalid stackpos"));
}

TEST_F(ThingTest, SetPositionNotifiesOnlyAChange)
{
    // A new thing has an invalid position, which is also what the first notification reports as
    // the old one.
    const stdext::shared_object_ptr<CountingThing> thing(new CountingThing);
    EXPECT_FALSE(thing->getPosition().isValid());
    thing->setPosition(Position(10, 20, 7));
    EXPECT_EQ(thing->changes, 1);
    EXPECT_EQ(thing->lastOld, Position());
    EXPECT_EQ(thing->lastNew, Position(10, 20, 7));
    thing->setPosition(Position(10, 20, 7));
    EXPECT_EQ(thing->changes, 1) << "the same position fires nothing";
    thing->setPosition(Position(10, 20, 8));
    EXPECT_EQ(thing->changes, 2) << "z alone is a change";
}

TEST_F(ThingTest, PlainThingAnswersTheNullType)
{
    const ThingPtr thing(new Thing);
    // A plain Thing ignores the id even though type 104 is loaded, so every answer below comes
    // from the null type.
    thing->setId(104);
    EXPECT_EQ(thing->getId(), 0u);
    EXPECT_EQ(thing->rawGetThingType(), g_things.getNullThingType().get());
    EXPECT_FALSE(thing->isItem() || thing->isEffect() || thing->isMissile() || thing->isCreature() ||
                 thing->isStaticText() || thing->isAnimatedText());
    EXPECT_FALSE(thing->isGround() || thing->isOnTop() || thing->isStackable());
    EXPECT_EQ(thing->getAnimationPhases(), 0);
    EXPECT_EQ(thing->getMarketData().name, "");
}
