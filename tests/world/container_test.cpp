// Containers: adds, replacements and removals in server slots, their callbacks to scripts, and slot positions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/luainterface.h"
#include "scriptapi/worldobjectsapi.h"
#include "support/thingsfixture.h"
#include "world/container.h"

using namespace qvtest;

namespace {

// Ids of the two item entries that SetUp loads, in list order: the first entry becomes item 100,
// the second item 101.
constexpr int Plain = 100, Fluid = 101;

// Callbacks reach the tests as text. The script function spy hangs recorders on a container, the
// recorders append to the global table calls, and calls() fetches that table joined with "; " and
// emptied. An expected string therefore holds the callbacks since the previous fetch, in the order
// they fired.
class ContainerTest : public ThingsTest {
protected:
    void SetUp() override
    {
        ThingsTest::SetUp();
        DatBuilder dat;
        dat.items = {entryWith({}), entryWith({10})};
        // A fatal failure here makes googletest skip the test body, so no test runs without its
        // item types.
        ASSERT_TRUE(loadDat(dat));
        registerContainerAndThingApi();
        registerItemClassesApi();
        // spy and takeCalls must be globals, as C++ looks them up by name. name writes an item as
        // id@subtype, so fluid 101 with count 10 reads 101@10, and a missing item reads nil.
        run(R"(
            calls = {}
            local function name(item) return item and tostring(item:getId()) .. '@' .. tostring(item:getSubType()) or 'nil' end
            function spy(c)
              c.onOpen = function(self, previous) calls[#calls + 1] = 'open ' .. (previous and previous:getId() or 'nil') end
              c.onClose = function(self) calls[#calls + 1] = 'close' end
              c.onSizeChange = function(self, size) calls[#calls + 1] = 'size ' .. size end
              c.onAddItem = function(self, slot, item) calls[#calls + 1] = 'add ' .. slot .. ' ' .. name(item) end
              c.onUpdateItem = function(self, slot, item, old)
                calls[#calls + 1] = 'update ' .. slot .. ' ' .. name(item) .. ' ' .. name(old)
              end
              c.onRemoveItem = function(self, slot, item) calls[#calls + 1] = 'remove ' .. slot .. ' ' .. name(item) end
            end
            function takeCalls() local out = table.concat(calls, '; ') calls = {} return out end
        )");
    }

    static void run(const std::string& code)
    {
        // The leading @ makes Lua treat the chunk name as a file name in its error messages.
        g_lua.loadBuffer(code, "@spies.lua");
        g_lua.protectedCall(0, 0);
    }
    // A container whose callbacks are recorded, holding fluids of subtypes 1 .. n.
    static ContainerPtr spied(int id, int capacity, bool pages, int size, int firstIndex, int items)
    {
        const ContainerPtr c(
            new Container(id, capacity, "bag", Item::create(Plain), false, true, pages, size, firstIndex));
        // The function goes on the stack before its argument, the order a Lua call needs; the call
        // takes one argument and leaves no result behind.
        g_lua.getGlobal("spy");
        g_lua.pushObject(c);
        g_lua.protectedCall(1, 0);
        std::vector<ItemPtr> list;
        for(int i = 1; i <= items; ++i)
            list.push_back(counted(i));
        // The bulk add fires none of the recorded callbacks, so the log is still empty when a test
        // begins. It leaves the size from the constructor alone too: 3 items given with size 3
        // stay at 3.
        c->onAddItems(list);
        return c;
    }
    static ItemPtr counted(int count, int id = Fluid)
    {
        const ItemPtr item = Item::create(id);
        item->setCount(count);
        return item;
    }
    static std::string calls()
    {
        // One result is asked for and then popped, so the Lua stack ends as it began.
        g_lua.getGlobal("takeCalls");
        g_lua.protectedCall(0, 1);
        return g_lua.popString();
    }
    // The items' counts in list order, each checked for the position of its index.
    static std::vector<int> countsOf(const ContainerPtr& c)
    {
        std::vector<int> counts;
        for(int i = 0; i < c->getItemsCount(); ++i) {
            const ItemPtr item = c->getItem(i);
            // The y part joins 0x40 with the container id, so id 3 gives 0x43, or 67. The z part
            // is the index in the held list, not the server slot, so it must be renewed for the
            // items behind an insert or a removal.
            EXPECT_EQ(item->getPosition(), Position(65535, 0x40 | c->getId(), int16_t(i))) << "item " << i;
            counts.push_back(item->getCountOrSubType());
        }
        return counts;
    }
};

} // namespace

TEST_F(ContainerTest, AddsLandWhereTheScriptsAreTold)
{
    // The first index is 20, so the held items sit in server slots 20 to 22 and scripts are told
    // the slot minus 20.
    const ContainerPtr c = spied(3, 30, false, 3, 20, 3);
    EXPECT_EQ(countsOf(c), (std::vector<int>{1, 2, 3}));
    c->onAddItem(counted(10), 20);
    EXPECT_EQ(calls(), "size 4; add 0 101@10");
    // Slot 22 is index 2. The list 10, 1, 2, 3 becomes 10, 1, 11, 2, 3.
    c->onAddItem(counted(11), 22);
    EXPECT_EQ(calls(), "size 5; add 2 101@11") << "into the middle";
    c->onAddItem(counted(12), 25);
    EXPECT_EQ(calls(), "size 6; add 5 101@12") << "s equal to the count: the back";
    // 40 - 20 = 20 with six items held. Scripts hear 20 although the item lands at index 6, so the
    // reported slot need not be where the item is.
    c->onAddItem(counted(13), 40);
    EXPECT_EQ(calls(), "size 7; add 20 101@13") << "beyond: the back";
    // A slot below the first index gives -1, and this item goes to the back as well.
    c->onAddItem(counted(14), 19);
    EXPECT_EQ(calls(), "size 8; add -1 101@14");
    EXPECT_EQ(countsOf(c), (std::vector<int>{10, 1, 11, 2, 3, 12, 13, 14}));
    EXPECT_EQ(c->getSize(), 8);
}

TEST_F(ContainerTest, PagedAddsAndRemovals)
{
    // One full page of 20 out of 40 items in total, starting at index 0.
    const ContainerPtr c = spied(1, 20, true, 40, 0, 20);
    // Slot 21 is above the capacity of 20, so the item just raises the total; slot 20, equal to
    // the capacity, is still inserted below and makes 21 held items.
    c->onAddItem(counted(50), 21);
    EXPECT_EQ(calls(), "size 41") << "a later page";
    EXPECT_EQ(c->getItemsCount(), 20);
    c->onAddItem(counted(51), 20);
    EXPECT_EQ(calls(), "size 42; add 20 101@51");
    EXPECT_EQ(c->getItemsCount(), 21);

    // Slot 30 is past the 21 held items, so the total drops from 42 to 41 and the list stays as it
    // is.
    c->onRemoveItem(30, nullptr);
    EXPECT_EQ(calls(), "size 41") << "on another page";

    // The last item moves up into the page: its add first, then the removal.
    c->onRemoveItem(0, counted(60));
    // The total goes 41 + 1 = 42 for the add, then down by two to 40. Count 60 ends at index 19,
    // the slot scripts were told, which fits when item 0 leaves the list before the insert, even
    // though its removal is reported last.
    EXPECT_EQ(calls(), "size 42; add 19 101@60; size 40; remove 0 101@1");
    EXPECT_EQ(c->getSize(), 40) << "one lower than before";
    const std::vector<int> counts = countsOf(c);
    EXPECT_EQ(counts.front(), 2);
    EXPECT_EQ(counts[19], 60);
}

TEST_F(ContainerTest, UpdatesRemovalsAndSlotNotFound)
{
    const ContainerPtr c = spied(2, 10, false, 3, 5, 3);
    // Held here so that the item can still be examined after the update has replaced it.
    const ItemPtr second = c->getItem(1);
    c->onUpdateItem(6, counted(9));
    EXPECT_EQ(calls(), "update 1 101@9 101@2");
    EXPECT_EQ(countsOf(c), (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(second->getPosition(), Position(65535, 0x42, 1)) << "the old item keeps its last position";

    // With first index 5 and three items the valid slots are 5 to 7, so 4 and 8 give the indexes
    // -1 and 3, just outside either end.
    for(int slot : {4, 8}) {
        const std::vector<std::string> updateErrors = errorsDuring([&] { c->onUpdateItem(slot, counted(7)); });
        const std::vector<std::string> removeErrors = errorsDuring([&] { c->onRemoveItem(slot, nullptr); });
        // Fatal, because the checks below read element 0.
        ASSERT_EQ(updateErrors.size(), 1u);
        ASSERT_EQ(removeErrors.size(), 1u);
        EXPECT_THAT(updateErrors[0], testing::HasSubstr("slot not found"));
        EXPECT_THAT(removeErrors[0], testing::HasSubstr("slot not found"));
    }
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(countsOf(c), (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(c->getSize(), 3);

    c->onRemoveItem(5, nullptr);
    EXPECT_EQ(calls(), "size 2; remove 0 101@1");
    EXPECT_EQ(countsOf(c), (std::vector<int>{9, 3}));
}

TEST_F(ContainerTest, OpenCloseLookups)
{
    // Both containers have id 4, as when one takes the other's place. The log does not tell whose
    // close was recorded, so isClosed is checked on both.
    const ContainerPtr previous = spied(4, 10, false, 0, 0, 0);
    const ContainerPtr c = spied(4, 10, false, 2, 0, 0);
    c->onAddItems({counted(3, Fluid), counted(5, Fluid)});
    c->onOpen(previous);
    previous->onClose();
    EXPECT_EQ(calls(), "open 4; close");
    EXPECT_TRUE(previous->isClosed());
    EXPECT_FALSE(c->isClosed());
    c->onOpen(nullptr);
    EXPECT_EQ(calls(), "open nil");

    EXPECT_EQ(c->findItemById(Fluid, -1), c->getItem(0)) << "any subtype";
    EXPECT_EQ(c->findItemById(Fluid, 5), c->getItem(1));
    EXPECT_EQ(c->findItemById(Fluid, 6), nullptr);
    EXPECT_EQ(c->findItemById(Plain, -1), nullptr);
    EXPECT_EQ(c->getItem(-1), nullptr);
    EXPECT_EQ(c->getItem(2), nullptr);
}

TEST_F(ContainerTest, ScriptsReadANativeContainer)
{
    // The size of 12 and first index of 4 differ from the single held item, which keeps getSize,
    // getFirstIndex and getItemsCount apart in the text below.
    const ContainerPtr c(new Container(2, 8, "backpack", Item::create(Plain), true, false, true, 12, 4));
    c->onAddItems({counted(7)});
    // table.concat accepts strings and numbers, hence tostring around the booleans and the
    // possibly nil item.
    run(R"(
        function describe(c)
          local p3, p256 = c:getSlotPosition(3), c:getSlotPosition(256)
          local items = c:getItems()
          return table.concat({ p3.x, p3.y, p3.z, p256.z, c:getName(), c:getId(), c:getCapacity(),
            tostring(c:hasParent()), tostring(c:isClosed()), tostring(c:isUnlocked()), tostring(c:hasPages()),
            c:getSize(), c:getFirstIndex(), c:getItemsCount(), #items, items[1]:getCount(),
            c:getItem(0):getStackPos(), c:getContainerItem():getId(), tostring(c:getItem(1)),
            items[1]:getParentContainer() == nil and 'no session' or 'found' }, ' ')
        end
    )");
    g_lua.getGlobal("describe");
    g_lua.pushObject(c);
    g_lua.protectedCall(1, 1);
    // The y of 66 is 0x40 joined with id 2. Slot 3 keeps its number as z, while slot 256 comes
    // back as 0.
    EXPECT_EQ(g_lua.popString(), "65535 66 3 0 backpack 2 8 true false false true 12 4 1 1 1 0 100 nil no session");
}
