// Container, inventory, trade and store messages fed to a bare protocol, and the session's open containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/recordsfixture.h"
#include "world/container.h"

namespace qvtest {
namespace {

// A test restarts at the version it needs, feeds item messages and looks at three places: the
// session's containers, the notes of the open and close hooks, and the recorded session callbacks.
class ItemMessagesTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        // The hooks note which container an opening replaced and whether a script call would pass
        // the bot check at that moment. They sit on the class itself, so they cover every
        // container opened later.
        run(R"(
            function Container.onOpen(self, previous)
              noted[#noted + 1] = 'open ' .. self:getId() .. ' ' .. self:getName() ..
                                  (previous and (' after ' .. previous:getName()) or '') ..
                                  ' pass ' .. tostring(g_game.checkBotProtection())
            end
            function Container.onClose(self) noted[#noted + 1] = 'close ' .. self:getName() end
        )");
    }
    void TearDown() override
    {
        // The class outlives the test, so its hooks are taken off here, while the base has not yet
        // torn anything down.
        run("Container.onOpen = nil Container.onClose = nil");
        RecordsTest::TearDown();
    }

    // A protocol of its own at the version, the session ended first if it had started.
    void restart(int version)
    {
        // Ending a running game first closes its containers, so a row of a table starts with none
        // left from the row before.
        if(g_game.isOnline())
            g_game.processGameEnd();
        bareProtocol(version);
        // The game starts at the first message where feature 35 is off, not in the middle of a row.
        if(!g_game.getFeature(Qvc::GamePendingLogin)) {
            // Any calls made by the start are dropped at once, so a row's comparison begins with
            // its own message.
            feed("ff");
            takeCalls();
        }
    }
    // Opens a container of plain items under the id.
    void openContainer(int id, const std::string& name, int items = 0)
    {
        // Writes id, container item, name, capacity 36 and no parent; under the pages feature also
        // unlocked, no pages, the size and first index 0; then the items. Their number goes out as
        // one byte, so it must stay below 256.
        Wire w;
        w.u8(unsigned(id));
        w.bytes += itemRecord(PlainItem);
        w.str(name).u8(36).u8(0);
        if(g_game.getFeature(Qvc::GameContainerPages))
            w.u8(1).u8(0).u16(unsigned(items)).u16(0);
        w.u8(unsigned(items));
        for(int i = 0; i < items; ++i)
            w.bytes += itemRecord(PlainItem);
        parse(0x6E, w.bytes);
    }
    static std::vector<int> itemIds(const ContainerPtr& container)
    {
        std::vector<int> ids;
        for(const ItemPtr& i : container->getItems())
            ids.push_back(static_cast<int>(i->getId()));
        return ids;
    }
};

TEST_F(ItemMessagesTest, ContainersOpenWithTheirPagesOnlyUnderFeature40)
{
    struct Row {
        int version;
        bool unlocked, pages;
        int size, firstIndex;
    };
    // At 860 the four page fields are not on the wire and the container must take these defaults.
    // At 1000 they are 0, 1, 300 and 20, so it is locked, has pages, and reports size 300 although
    // only two items arrive.
    for(const Row& row : {Row{860, true, false, 0, 0}, Row{1000, false, true, 300, 20}}) {
        SCOPED_TRACE(row.version);
        restart(row.version);
        noted();
        Wire w;
        w.u8(3);
        w.bytes += itemRecord(PlainItem);
        w.str("bag").u8(8).u8(1);
        // Goes by the version number, where openContainer asks the feature, so here the session's
        // own choice of layout is checked against a fixed one.
        if(row.version >= 984)
            w.u8(0).u8(1).u16(300).u16(20);
        w.u8(2);
        w.bytes += itemRecord(StackableItem, 7) + itemRecord(PlainItem);
        parse(0x6E, w.bytes);

        const ContainerPtr container = g_game.getContainer(3);
        ASSERT_TRUE(container);
        EXPECT_EQ(container->getName(), "bag");
        EXPECT_EQ(container->getCapacity(), 8);
        EXPECT_TRUE(container->hasParent());
        EXPECT_EQ(container->isUnlocked(), row.unlocked);
        EXPECT_EQ(container->hasPages(), row.pages);
        EXPECT_EQ(container->getSize(), row.size);
        EXPECT_EQ(container->getFirstIndex(), row.firstIndex);
        EXPECT_EQ(container->getContainerItem()->getId(), uint32_t(PlainItem));
        EXPECT_EQ(itemIds(container), (std::vector<int>{StackableItem, PlainItem}));
        EXPECT_EQ(container->getItem(0)->getCountOrSubType(), 7);
        // Items get their position from the container's id and their place in the list: the second
        // one lies in slot 1 of container 3.
        EXPECT_EQ(container->getItem(1)->getPosition(), Container::slotPosition(3, 1));
        // The note has no "after" part, since nothing was open under id 3.
        EXPECT_EQ(noted(), "open 3 bag pass true");
    }
}

TEST_F(ItemMessagesTest, AddUpdateAndRemoveReadTheirSlotsInTheWidthOfTheVersion)
{
    for(const int version : {860, 1000}) {
        SCOPED_TRACE(version);
        restart(version);
        const bool wide = version >= 984;
        openContainer(0, "bag", 2);
        const ContainerPtr container = g_game.getContainer(0);
        ASSERT_TRUE(container);
        // Slots take two bytes from 984 and one before; reading the wrong width would shift the
        // item record behind it.
        const auto slot = [&](int s) { return wide ? Wire().u16(unsigned(s)).bytes : Wire().u8(unsigned(s)).bytes; };

        // Without pages an added item always lands in front: there is no slot on the wire.
        parse(0x70, std::string(1, '\0') + (wide ? slot(1) : "") + itemRecord(StackableItem, 3));
        // The wide message names slot 1, so the new item goes between the two others.
        EXPECT_EQ(itemIds(container), wide ? (std::vector<int>{PlainItem, StackableItem, PlainItem})
                                           : (std::vector<int>{StackableItem, PlainItem, PlainItem}));
        // Slot 2 is the last of three in both layouts, so the update replaces the same plain item
        // and changes no order.
        parse(0x71, std::string(1, '\0') + slot(2) + itemRecord(FluidItem, 1));
        EXPECT_EQ(container->getItem(2)->getId(), uint32_t(FluidItem));
        if(wide) {
            // Item id 0: five bytes in all, and no last item comes in.
            parse(0x72, bytesOf("00 0000 0000"));
            EXPECT_EQ(itemIds(container), (std::vector<int>{StackableItem, FluidItem}));
            // Here an item id does follow: slot 1 is taken out and the item sent along joins at
            // the end, so the number of items stays at two.
            parse(0x72, bytesOf("00 0100") + itemRecord(SplashItem, 2));
            EXPECT_EQ(itemIds(container), (std::vector<int>{StackableItem, SplashItem}));
        } else {
            // The old form is just container and slot, and nothing is ever put in at the end.
            parse(0x72, bytesOf("00 00"));
            EXPECT_EQ(itemIds(container), (std::vector<int>{PlainItem, FluidItem}));
        }
    }
}

TEST_F(ItemMessagesTest, AnInvalidItemIdInAnyItemRecordEndsTheMessage)
{
    restart(1000);
    openContainer(0, "bag");
    // The first id with no item type behind it, so the check is made right at the edge of the
    // known ids.
    const std::string bad = itemRecord(FirstFreeItemId);
    const std::string invalid = "unable to create item with invalid id " + std::to_string(FirstFreeItemId);
    struct Row {
        int opcode;
        std::string bytes;
    };
    // One row for each place where an item record can stand: the container's own item, an item in
    // its list, an added, changed or moved-in item, an inventory slot and both sides of a trade.
    // The rows for 0x6E use id 1, away from the container already open.
    const Row rows[] = {
        {0x6E, std::string(1, '\1') + bad},
        {0x6E, std::string(1, '\1') + itemRecord(PlainItem) +
                   Wire().str("x").u8(4).u8(0).u8(1).u8(0).u16(1).u16(0).bytes + Wire().u8(1).bytes + bad},
        {0x70, bytesOf("00 0000") + bad},
        {0x71, bytesOf("00 0000") + bad},
        {0x72, bytesOf("00 0000") + Wire().u16(FirstFreeItemId).bytes},
        {0x78, bytesOf("03") + bad},
        {0x7D, Wire().str("someone").u8(1).bytes + bad},
        {0x7E, Wire().str("someone").u8(1).bytes + bad},
    };
    for(const Row& row : rows) {
        SCOPED_TRACE(row.opcode);
        // The log line must give both the reason and the opcode in decimal, so 0x6E is looked for
        // as 110.
        const std::string line = failure(row.opcode, row.bytes);
        EXPECT_NE(line.find(invalid), std::string::npos) << line;
        EXPECT_NE(line.find("last opcode is " + std::to_string(row.opcode)), std::string::npos) << line;
    }
    // A message that fails halfway must leave nothing behind: container 1 was not opened, and
    // container 0 got no item.
    EXPECT_EQ(g_game.getContainers().size(), 1u);
    EXPECT_EQ(g_game.getContainer(0)->getItemsCount(), 0);
}

TEST_F(ItemMessagesTest, NpcTradeCountsItsEntriesByVersionAndKeepsEveryCountByte)
{
    // Writes into the same list that takeCalls empties, so the offers are compared in the order in
    // which they were sent.
    run(R"(
        function g_game.onOpenNpcTrade(offers)
          for _, o in ipairs(offers) do
            calls[#calls + 1] = string.format('%d/%d %s %d %d %d', o[1]:getId(), o[1]:getCount(), o[2], o[3], o[4], o[5])
          end
        end
    )");
    // The head is everything before the first offer. The one for 910 holds a name of three
    // letters, abc, and then the two-byte count 2.
    struct Row {
        int version;
        std::string head;
    };
    // Feature 5 (from 910) puts the NPC's name first; from 900 the count has two bytes.
    for(const Row& row : {Row{899, "02"}, Row{900, "0200"}, Row{910, "0300616263 0200"}}) {
        SCOPED_TRACE(row.version);
        restart(row.version);
        Wire w;
        w.bytes = bytesOf(row.head);
        // The largest four-byte value shows that the last field is read without a sign: it must
        // arrive as 4294967295, not as -1.
        w.u16(PlainItem).u8(9).str("rope").u32(50).u32(10).u32(0xFFFFFFFF);
        w.u16(StackableItem).u8(20).str("arrows").u32(1).u32(2).u32(3);
        parse(0x7A, w.bytes);
        // A plain item counts 1 whatever its byte: the byte itself is what buying sends.
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"101/1 rope 50 10 4294967295", "102/20 arrows 1 2 3"}));
    }
}

TEST_F(ItemMessagesTest, PlayerGoodsTakeTheirMoneyWholeAndTheirAmountsByFeature39)
{
    struct Row {
        int version;
        bool largeAmounts;
        std::string bytes, call;
    };
    // Money has four bytes at 972 and eight from 973: 0500000001000000 is 5 plus 2 to the 32nd,
    // 4294967301, and the last row is 2 to the 40th. An amount has one byte, or two under the
    // feature, where 0001 is 256.
    const Row rows[] = {
        {972, false, "05000000 01 6500 07", "onPlayerGoods(5, {{Item, 7}})"},
        {972, true, "ffffffff 01 6500 0001", "onPlayerGoods(4294967295, {{Item, 256}})"},
        {973, false, "0500000001000000 02 6500 07 6600 08", "onPlayerGoods(4294967301, {{Item, 7}, {Item, 8}})"},
        {973, true, "0000000000010000 00", "onPlayerGoods(1099511627776, {})"},
    };
    for(const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        restart(row.version);
        // Set after the restart, so that the row and not the version decides the width of the
        // amounts.
        g_game.setFeature(Qvc::GameLargeTradeAmounts, row.largeAmounts);
        parse(0x7B, bytesOf(row.bytes));
        EXPECT_EQ(takeCalls(), std::vector<std::string>{row.call});
    }
    // The feature is kept in the global session, so it is switched off again for whatever runs
    // next.
    g_game.disableFeature(Qvc::GameLargeTradeAmounts);
}

TEST_F(ItemMessagesTest, TradesCarryFormattedNamesAndTheClosingMessagesHaveNoFields)
{
    restart(860);
    g_game.enableFeature(Qvc::GameCapitalisedNames);
    // After the name comes a one-byte count and then that many item records; the second trade has
    // a count of 0 and hands over an empty list.
    parse(0x7D, Wire().str("old hero").u8(2).bytes + itemRecord(PlainItem) + itemRecord(StackableItem, 4));
    parse(0x7E, Wire().str("other one").u8(0).bytes);
    parse(0x7C, "");
    parse(0x7F, "");
    EXPECT_EQ(takeCalls(),
              (std::vector<std::string>{R"(onOwnTrade("Old Hero", {Item, Item}))", R"(onCounterTrade("Other One", {}))",
                                        "onCloseNpcTrade()", "onCloseTrade()"}));
    g_game.disableFeature(Qvc::GameCapitalisedNames);
}

TEST_F(ItemMessagesTest, OpenContainersAreKeptByIdAndClosedInOrder)
{
    restart(860);
    openContainer(0, "bag");
    // Re-opened under its id: the new one opens after the old one, which closes after.
    openContainer(0, "box");
    // The new container is told which one it replaces, so the old one must still be alive, name
    // and all, while the new one opens.
    EXPECT_EQ(noted(), "open 0 bag pass true; open 0 box after bag pass true; close bag");
    EXPECT_EQ(g_game.getContainer(0)->getName(), "box");

    // Closing an id that is not open fires nothing, and the id stays free.
    parse(0x6F, bytesOf("04"));
    EXPECT_EQ(noted(), "");
    // Id 0 is in use and the close for id 4 changed nothing, so the lowest free id is 1.
    EXPECT_EQ(g_game.findEmptyContainerId(), 1);
    // An item for an id that is not open goes nowhere.
    parse(0x70, std::string(1, '\4') + itemRecord(PlainItem));
    EXPECT_FALSE(g_game.getContainer(4));

    openContainer(2, "pack");
    EXPECT_EQ(noted(), "open 2 pack pass true");
    // The keys are sorted because pairs walks a table in no fixed order. An id that is not open
    // comes to the script as nil.
    EXPECT_EQ(text(R"((function()
        local nothing = g_game.getContainer(5)
        local keys = {}
        for id, c in pairs(g_game.getContainers()) do keys[#keys + 1] = id .. '=' .. c:getName() end
        table.sort(keys)
        return tostring(nothing) .. ' ' .. table.concat(keys, ',') end)()
    )"),
              "nil 0=box,2=pack");
    // Ids 0 and 2 are taken: the gap between them is given out before 3.
    EXPECT_EQ(g_game.findEmptyContainerId(), 1);
    // Things in them find their container.
    ItemPtr inside = Item::create(PlainItem);
    // The item is never put into the container. Its parent is looked up from the position alone,
    // so a position in container 7, which is not open, gives null.
    inside->setPosition(Container::slotPosition(2, 0));
    EXPECT_EQ(inside->getParentContainer(), g_game.getContainer(2));
    inside->setPosition(Container::slotPosition(7, 0));
    EXPECT_EQ(inside->getParentContainer(), nullptr);

    parse(0x6F, bytesOf("00"));
    EXPECT_EQ(noted(), "close box");
    // Closing id 0 frees it at once, and it comes before the gap at 1.
    EXPECT_EQ(g_game.findEmptyContainerId(), 0);
    openContainer(1, "sack");
    openContainer(3, "chest");
    noted();
    g_game.processGameEnd();
    // The end of the game closes them by rising id, 1, 2 and 3, although the pack under id 2 was
    // opened first.
    EXPECT_EQ(noted(), "close sack; close pack; close chest");
    EXPECT_TRUE(g_game.getContainers().empty());
}

TEST_F(ItemMessagesTest, TheNewContainersOpenPassesTheRuleAndPutsItBackAsItWas)
{
    restart(860);
    // With this check no call counts as coming from the user, so with denial on a protected script
    // call would be caught. The open hook makes one and must still get through.
    g_game.setInputEventCheck([] { return false; });
    // Both settings are tried because opening must put back the value it found: always switching
    // denial on or always off afterwards would fail one of the passes.
    for(const bool deny : {true, false}) {
        SCOPED_TRACE(deny);
        g_game.setDenyBotCall(deny);
        markLog();
        openContainer(0, "bag");
        // Only the start is compared, since the second pass replaces the first bag and so has more
        // in its note.
        EXPECT_EQ(noted().rfind("open 0 bag", 0), 0u);
        EXPECT_EQ(loggedWith("caught a lua call"), 0);
        EXPECT_EQ(g_game.isDenyingBotCall(), deny);
    }
    // The setting lives in the global session and must not reach later tests.
    g_game.setDenyBotCall(false);
}

TEST_F(ItemMessagesTest, StoreListsAreReadWholeAndItsTextsLogged)
{
    struct Row {
        int version;
        bool details;
        int opcode;
        std::string bytes;
        std::vector<std::string> errors;
    };
    // An offer: id, name, description, price, state; [two u32]; disabled; [reason]; icons; sub-offers.
    const std::string offerHead = "01000000 0100 61 0100 62 0a000000";
    // One icon named ic, followed by a count of 0 sub-offers, which ends the offer.
    const std::string icons = "01 0200 6963 0000";
    // Three rows have an offer in state 2, but only the one at 1098 with details carries the two
    // u32 and a reason, "why". The history message has a short head at 1096 and two u32 before its
    // count at 1097. Its change is signed, so ffffffff prints as -1, and an empty name leaves the
    // line ending in a space.
    const Row rows[] = {
        {1098, false, 0xFC, "0300 636174 0000", {}},
        {1098, true, 0xFC, "0300 636174 0100 " + offerHead + " 02 0000000000000000 01 0300 776879 " + icons, {}},
        {1096, true, 0xFC, "0000 0100 " + offerHead + " 02 00 00 0000", {}},
        {1098, false, 0xFC, "0000 0100 " + offerHead + " 02 01 " + icons, {}},
        {1098, false, 0xFC, "0000 0100 " + offerHead + " 00 00 00 0100 0100 73 0000 02 0100 61 0100 62 0000", {}},
        {1098, false, 0xFB, "01 0000000000000000 0100 0100 61 0000 02 0100 78 0100 79 0000", {}},
        {1098, true, 0xFB, "00 0200 0100 61 0000 01 00 0000 0100 62 0000 05 01 0100 78 0100 61", {}},
        {1096,
         false,
         0xFD,
         "0100 01 03 0500 01 0a000000 0100 61 0600 02 ffffffff 0100 62 0700 03 00000000 0000",
         {"Time 5, type 1, change 10, product name a", "Time 6, type 2, change -1, product name b",
          "Time 7, type 3, change 0, product name "}},
        {1097,
         false,
         0xFD,
         "01000000 02000000 01 0500 01 0a000000 0100 61",
         {"Time 5, type 1, change 10, product name a"}},
        {1098, false, 0xE0, "07 0400 2573256e", {"Store Error: %s%n [7]"}},
    };
    for(const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        restart(row.version);
        // The details flag changes the layout too, so it is set to the row's value after the
        // restart and before the bytes are read.
        g_game.setFeature(Qvc::GameStoreDetails, row.details);
        EXPECT_EQ(errorTexts([&] { parse(row.opcode, bytesOf(row.bytes)); }), row.errors);
        // None of these messages reaches the scripts: the lists are only read through, and the
        // texts go to the log.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{});
    }
    g_game.disableFeature(Qvc::GameStoreDetails);

    markLog();
    // The text is the four characters %s%s. They must show up in the log as they are, which means
    // the text is not taken as a format.
    parse(0xFE, bytesOf("00 0400 25732573 01000000 02000000"));
    EXPECT_EQ(loggedWith("Purchase Complete: %s%s"), 1);
}

} // namespace
} // namespace qvtest
