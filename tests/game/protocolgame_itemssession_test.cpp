// Item use, containers, trade and store requests of a logged-in session read back from the peer, and the inventory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/recordsfixture.h"
#include "world/container.h"
#include "world/localplayer.h"

namespace qvtest {
namespace {

// Makes a logged-in session act on items, containers, trade and the store, then compares the bytes
// that reached a scripted peer with expected hex frames. The peer has to know beforehand how many
// frames to read, so its steps are built from a count before the login starts. Server messages are
// handed straight to parse, which gives the session containers and inventory without the peer
// sending them. Open containers and features are kept by g_game from one call to the next, so the
// order of steps inside a test matters.
class ItemsSessionTest : public RecordsTest {
protected:
    static std::string gameSteps(std::size_t frames) { return startedSteps(recvFrames(frames) + R"(, {"eof": true})"); }
    // Opens a container of two plain items under the id, as the server does.
    void openContainer(int id)
    {
        // The plain item is its id alone, while the fluid's id is followed by its subtype byte 3.
        Wire w;
        w.u16(PlainItem).str("bag").u8(8).u8(0).u8(2).u16(PlainItem).u16(FluidItem).u8(3);
        parse(0x6E, std::string(1, char(id)) + w.bytes);
    }
};

// A numbered marker follows the calls of each row, so the flat list of frames at the peer can be
// cut back into rows, and a row that expects nothing is proved by its marker coming next. Rows run
// in table order and build on one another: container 0, opened in the third row, serves later
// ones.
TEST_F(ItemsSessionTest, EachActionSendsItsRequestWithWhatTheItemHolds)
{
    // A plain item in slot 1 of container 5 with a stored count byte of 9, the same nowhere, a fluid
    // of subtype 3 in slot 2 and a creature.
    const auto makeItem = [](int id, int count, const Position& position) {
        const ItemPtr item = Item::create(id);
        item->setCount(count);
        item->setPosition(position);
        return item;
    };
    // Slot 1 of container 5 travels as ffff 4500 01: x is 65535, y is 0x40 plus the container id,
    // z is the slot.
    const ItemPtr slotted = makeItem(PlainItem, 9, Container::slotPosition(5, 1));
    const ItemPtr nowhere = makeItem(PlainItem, 9, Position());
    const ItemPtr fluid = makeItem(FluidItem, 3, Container::slotPosition(5, 2));
    const CreaturePtr creature(new Monster);
    creature->setId(0x10000007);
    // The features go off again after the call because g_game keeps them and later rows would send
    // other bytes: openStore sends a bare fa without GameStoreServices, and fa 02 0100 63 with it.
    const auto withFeatures = [](std::vector<Qvc::GameFeature> features, const std::function<void()>& call) {
        for(Qvc::GameFeature f : features)
            g_game.enableFeature(f);
        call();
        for(Qvc::GameFeature f : features)
            g_game.disableFeature(f);
    };

    struct Row {
        const char* what;
        std::function<void()> call;
        std::vector<std::string> frames;
    };
    const Row rows[] = {
        {"open with nothing open", [&] { EXPECT_EQ(g_game.open(slotted, nullptr), 0); }, {"82 ffff450001 6500 01 00"}},
        {"open again before the answer",
         [&] { EXPECT_EQ(g_game.open(slotted, nullptr), 0); },
         {"82 ffff450001 6500 01 00"}},
        {"open with 0 open",
         [&] {
             openContainer(0);
             // Id 0 is taken now, so the next free id, 1, is returned and sent as the last byte.
             // The two requests before this row both got 0, since asking alone opens nothing until
             // the 0x6E answer is parsed.
             EXPECT_EQ(g_game.open(slotted, nullptr), 1);
         },
         {"82 ffff450001 6500 01 01"}},
        {"open in place of a container",
         [&] { EXPECT_EQ(g_game.open(slotted, g_game.getContainer(0)), 0); },
         {"82 ffff450001 6500 01 00"}},
        {"open nothing", [&] { EXPECT_EQ(g_game.open(nullptr, nullptr), -1); }, {}},
        {"use a thing that is nowhere", [&] { g_game.use(nowhere); }, {"82 ffff000000 6500 ff 01"}},
        {"use nothing", [&] { g_game.use(nullptr); }, {}},
        {"use inventory items without a type",
         [&] {
             g_game.useInventoryItem(0);
             g_game.useInventoryItem(FirstFreeItemId);
         },
         {}},
        {"use an inventory item", [&] { g_game.useInventoryItem(PlainItem); }, {"82 ffff000000 6500 00 00"}},
        {"use with a creature", [&] { g_game.useWith(slotted, creature); }, {"84 ffff450001 6500 01 07000010"}},
        {"use with an item", [&] { g_game.useWith(slotted, fluid); }, {"83 ffff450001 6500 01 ffff450002 6700 02"}},
        {"use with from nowhere", [&] { g_game.useWith(nowhere, creature); }, {"84 ffff000000 6500 ff 07000010"}},
        {"use with nothing",
         [&] {
             g_game.useWith(slotted, nullptr);
             g_game.useWith(nullptr, creature);
             g_game.useInventoryItemWith(PlainItem, nullptr);
         },
         {}},
        {"use an inventory item with",
         [&] {
             // The target picks the opcode: 84 names a creature by its id, low byte first, and 83
             // names an item by position, id and stack byte. The source is sent with stack byte
             // 00, where a thing that is nowhere gets ff.
             g_game.useInventoryItemWith(PlainItem, creature);
             g_game.useInventoryItemWith(PlainItem, fluid);
         },
         {"84 ffff000000 6500 00 07000010", "83 ffff000000 6500 00 ffff450002 6700 02"}},
        {"buy and equip send the count byte",
         [&] {
             // The stored 9 goes out here, then the amount 2 and the two flags as 01 00.
             g_game.buyItem(slotted, 2, true, false);
             g_game.equipItem(slotted);
         },
         {"7a 6500 09 02 01 00", "77 6500 09"}},
        {"sell and ask send the subtype",
         [&] {
             // The plain item's stored 9 is not used here: its subtype goes out as 1, the fluid's
             // as 3.
             g_game.sellItem(slotted, 2, true);
             g_game.sellItem(fluid, 1, false);
             g_game.requestItemInfo(fluid, 4);
             g_game.requestItemInfo(slotted, 0);
         },
         {"7b 6500 01 02 01", "7b 6700 03 01 00", "f3 03 6700 04", "f3 01 6500 00"}},
        {"inspect an NPC's item", [&] { g_game.inspectNpcTrade(slotted); }, {"79 6500 01"}},
        {"nil objects",
         [&] {
             g_game.equipItem(nullptr);
             g_game.requestItemInfo(nullptr, 0);
             g_game.refreshContainer(nullptr);
             g_game.openParent(nullptr);
             g_game.close(nullptr);
             g_game.buyItem(nullptr, 1, false, false);
             g_game.sellItem(nullptr, 1, false);
             g_game.inspectNpcTrade(nullptr);
             g_game.requestTrade(slotted, nullptr);
             g_game.requestTrade(nullptr, creature);
         },
         {}},
        {"trade", [&] { g_game.requestTrade(slotted, creature); }, {"7d ffff450001 6500 01 07000010"}},
        {"container requests",
         [&] {
             // Closing sends a request and leaves the container in place until the server answers,
             // so the next two calls, and the script row at the end, can still name container 0.
             g_game.close(g_game.getContainer(0));
             g_game.openParent(g_game.getContainer(0));
             g_game.refreshContainer(g_game.getContainer(0));
         },
         {"87 00", "88 00", "ca 00"}},
        {"seek and browse without their features",
         [&] {
             g_game.seekInContainer(0, 5);
             g_game.browseField(Position(100, 200, 7));
         },
         {}},
        {"seek and browse",
         [&] {
             withFeatures({Qvc::GameContainerPages, Qvc::GameBrowseField}, [&] {
                 g_game.seekInContainer(0, 5);
                 g_game.browseField(Position(100, 200, 7));
             });
         },
         {"cc 00 0500", "cb 6400 c800 07"}},
        {"player trade",
         [&] {
             g_game.inspectTrade(true, 3);
             g_game.acceptTrade();
             g_game.rejectTrade();
             g_game.closeNpcTrade();
         },
         {"7e 01 03", "7f", "80", "7c"}},
        {"store",
         [&] {
             // Number widths differ by field: offer 7 takes four bytes and the 5 coins two, while
             // 10 is one byte in fd and four in fe. Strings carry a two-byte length, so bob is
             // 0300 626f62.
             g_game.buyStoreOffer(7, 1, "x");
             g_game.openStore(2, "c");
             g_game.requestStoreOffers("c", 2);
             g_game.transferCoins("bob", 5);
             g_game.openTransactionHistory(10);
             g_game.requestTransactionHistory(2, 10);
         },
         {"fc 07000000 01 0100 78", "fa", "fb 0100 63", "ef 0300 626f62 0500", "fd 0a", "fe 0200 0a000000"}},
        {"store services",
         [&] {
             withFeatures({Qvc::GameStoreServices}, [&] {
                 g_game.openStore(2, "c");
                 g_game.requestStoreOffers("c", 2);
             });
         },
         {"fa 02 0100 63", "fb 02 0100 63"}},
        {"scripts, nil objects first",
         [&] {
             // Script calls count as made inside an input event while this is set. The nil calls
             // send nothing, nor does the seek, whose feature is off by now.
             inInputEvent = true;
             run(R"(
                 g_game.equipItem(nil) g_game.requestItemInfo(nil, 0) g_game.refreshContainer(nil)
                 assert(g_game.open(nil) == -1)
                 g_game.seekInContainer(0, 1)
                 g_game.refreshContainer(g_game.getContainer(0))
                 g_game.acceptTrade()
             )");
             inInputEvent = false;
         },
         {"ca 00", "7f"}},
    };
    std::size_t frames = 0;
    // One marker is added per row, so the buy and equip row counts 2 + 1 = 3.
    for(const Row& row : rows)
        frames += row.frames.size() + 1;
    Peer peer(gameSteps(frames));
    ASSERT_TRUE(loginStarted(peer));

    for(std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        rows[i].call();
        sendMarker(*protocol, i);
    }
    // The stream keeps its order, so once the last marker has arrived every earlier frame has too,
    // and the session can be cut.
    EXPECT_TRUE(settleUntil([&] { return peer.saw(markerLine(std::size(rows) - 1)); }, 10000));
    g_game.forceLogout();
    std::vector<std::string> lines = peer.finish();
    // Rows begin right after this frame. If it is missing, next lands past the end and the first
    // ASSERT_LT below fails before anything is read out of range.
    std::size_t next = std::find(lines.begin(), lines.end(), frameLine("a0 02 00 01")) - lines.begin() + 1;
    for(std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        std::vector<std::string> sent;
        while(next < lines.size() && lines[next] != markerLine(i))
            sent.push_back(lines[next++]);
        ASSERT_LT(next, lines.size()) << "no marker for this row";
        ++next;
        std::vector<std::string> expected;
        for(const std::string& frame : rows[i].frames)
            expected.push_back(frameLine(frame));
        EXPECT_EQ(sent, expected);
    }
}

// The change hook gets the slot, the new item and the old one, so filling slot 3 notes "3 102 nil"
// and emptying it "3 nil 102".
TEST_F(ItemsSessionTest, InventorySlotsTakeTheirItemsAndEmpty)
{
    Peer peer(gameSteps(0));
    ASSERT_TRUE(loginStarted(peer));
    run(R"(
        function LocalPlayer.onInventoryChange(self, slot, item, old)
          noted[#noted + 1] = slot .. ' ' .. (item and item:getId() or 'nil') .. ' ' .. (old and old:getId() or 'nil')
        end
    )");
    // Slot 3, then id 0x66 = 102 with its low byte first, then the count 5.
    parse(0x78, bytesOf("03 6600 05"));
    const ItemPtr item = g_game.getLocalPlayer()->getInventoryItem(3);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getPosition(), Position(65535, 3, 0));
    EXPECT_EQ(item->getCountOrSubType(), 5);
    parse(0x79, bytesOf("03"));
    EXPECT_FALSE(g_game.getLocalPlayer()->getInventoryItem(3));
    EXPECT_EQ(noted(), "3 102 nil; 3 nil 102");
    // The hook sits on the LocalPlayer class, not on one object, so it is removed for whatever
    // runs next.
    run("LocalPlayer.onInventoryChange = nil");
}

// Container 2 is opened before 1 with the same contents, yet the fluid comes from 1, so the search
// follows the ids and not the order of opening.
TEST_F(ItemsSessionTest, ItemsAreFoundInOpenContainersInIdOrder)
{
    Peer peer(gameSteps(0));
    ASSERT_TRUE(loginStarted(peer));
    openContainer(2);
    openContainer(1);
    // A lookup of 0 leaves an empty entry that the search passes over.
    EXPECT_FALSE(g_game.getContainer(0));
    const ItemPtr fluid = g_game.findItemInContainers(FluidItem, 3);
    ASSERT_TRUE(fluid);
    EXPECT_EQ(fluid->getParentContainer(), g_game.getContainer(1));
    // A subtype of -1 matches any, while 4 below finds nothing because both fluids hold 3.
    EXPECT_EQ(g_game.findItemInContainers(FluidItem, -1), fluid);
    EXPECT_FALSE(g_game.findItemInContainers(FluidItem, 4));
    EXPECT_FALSE(g_game.findItemInContainers(StackableItem, -1));
    EXPECT_EQ(text("g_game.findItemInContainers(101, -1):getParentContainer():getId()"), "1");
}

} // namespace
} // namespace qvtest
