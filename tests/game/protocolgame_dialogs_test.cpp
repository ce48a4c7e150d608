// The game protocol's dialog, list and window messages fed straight from bytes, through the session's callbacks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/recordsfixture.h"

namespace qvtest {
namespace {

// Each test sets the version and features, feeds messages built to match, and compares the script
// callbacks as text. What a callback gets is therefore checked together with its order among the
// others.
class DialogMessagesTest : public RecordsTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the script below keeps the describe function already
        // there and falls back on it. A mount of -1 in the text means that the outfit table has no
        // mount field at all, which differs from a mount of 0.
        RecordsTest::SetUp();
        // Items by their ids, outfit window previews by the outfit and direction they were given; the plain
        // description's tables hold these too, as it looks each element up by name.
        run(R"(
            local plain = describe
            function describe(v)
              if type(v) == 'userdata' and v:getClassName() == 'Creature' then
                local o = v:getOutfit()
                return string.format('Creature(type %d, mount %d, dir %d)', o.type, o.mount or -1, v:getDirection())
              end
              if type(v) == 'userdata' and v:getClassName() == 'Item' then return 'Item ' .. v:getId() end
              return plain(v)
            end
        )");
    }
    // An outfit record of a look type with its colours, addons and mount as the features say.
    static std::string outfit(int lookType, int mount)
    {
        Wire w;
        // The features are asked when the record is built, so a test must set them before it calls
        // this: a record built earlier would have the wrong width or a mount too many.
        if(g_game.getFeature(Qvc::GameLargeLookTypes))
            w.u16(lookType);
        else
            w.u8(lookType);
        w.u8(1).u8(2).u8(3).u8(4);
        if(g_game.getFeature(Qvc::GameAddons))
            w.u8(0);
        if(g_game.getFeature(Qvc::GameMounts))
            w.u16(mount);
        return w.bytes;
    }
    std::string lastError(int opcode, const std::string& bytes)
    {
        // Keeps what follows the first closing bracket, colon and space, three characters that the
        // line must contain. Only the reason is left, without the details logged in front of it.
        const std::string line = failure(opcode, bytes);
        return line.substr(line.find("): ") + 3);
    }
};

TEST_F(DialogMessagesTest, TextsToEditCarryTheirItemAsTheVersionSaysAndTheDateUnderItsFeature)
{
    // At 1009 the item is a bare two-byte id, and with the date feature off the callback still
    // gets a date, an empty one.
    useVersion(1009);
    features({-Qvc::GameEditTextDate});
    parse(0x96, Wire().u32(5).u16(StackableItem).u16(100).str("text").str("ann").bytes);
    // From here the item is a full record, so a stackable one brings its count along, and the date
    // follows the writer.
    useClientVersion(1010);
    features({Qvc::GameEditTextDate});
    parse(0x96,
          Wire().u32(6).bytes + itemRecord(StackableItem, 9) + Wire().u16(50).str("").str("bo").str("today").bytes);
    parse(0x96, Wire().u32(7).bytes + itemRecord(PlainItem) + Wire().u16(50).str("t").str("w").str("d").bytes);
    // An id without an item type ends the message, so window 8 must be missing from the calls
    // below.
    EXPECT_EQ(lastError(0x96, Wire().u32(8).bytes + itemRecord(4000) + Wire().u16(50).str("t").str("w").str("d").bytes),
              "unable to create item with invalid id 4000");
    // The wire has the byte 3 before the id 9, while the callback gets the id first.
    parse(0x97, Wire().u8(3).u32(9).str("ann,bo").bytes);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           R"(onEditText(5, 102, 100, "text", "ann", ""))",
                           R"(onEditText(6, 102, 50, "", "bo", "today"))",
                           R"(onEditText(7, 101, 50, "t", "w", "d"))",
                           R"(onEditList(9, 3, "ann,bo"))",
                       }));
}

TEST_F(DialogMessagesTest, WithoutTheListTheOutfitWindowOffersEveryLookTypeOfItsRange)
{
    useVersion(772);
    features({-Qvc::GameOutfitList, -Qvc::GameMounts});
    struct Case {
        int first, last;
        std::size_t count;
    };
    // Both ends count, so 128 to 134 gives 7 look types, and a range whose first is above its last
    // gives an empty list. The last case ends on the largest two-byte value, where a 16-bit loop
    // counter would wrap round instead of passing the end.
    const std::vector<Case> cases = {{128, 134, 7}, {10, 5, 0}, {0, 65535, 65536}};
    // Keeps the arguments in a global that the expressions below can look into; of the mounts only
    // the number is kept.
    run(R"(g_game.onOpenOutfitWindow = function(preview, outfits, mount, mounts)
             window = { outfits = outfits, mount = mount, mounts = #mounts } end)");
    for(const Case& c : cases) {
        SCOPED_TRACE(c.last);
        // Must come before the outfit is built: the flag sets the width of its look type, and the
        // same condition sets the width of the two range ends.
        g_game.setFeature(Qvc::GameLargeLookTypes, c.last > 255);
        Wire range;
        if(c.last > 255)
            range.u16(c.first).u16(c.last);
        else
            range.u8(c.first).u8(c.last);
        parse(0xC8, outfit(2, 0) + range.bytes);
        EXPECT_EQ(text("#window.outfits"), std::to_string(c.count));
        EXPECT_EQ(text("window.mount"), "nil");
        EXPECT_EQ(text("window.mounts"), "0");
        // An empty list has no first entry, and indexing it would be a script error. Entries made
        // from a range have an empty name and no addons, so the first case starts with 128||0.
        if(c.count > 0) {
            EXPECT_EQ(text("window.outfits[1][1] .. '|' .. window.outfits[1][2] .. '|' .. window.outfits[1][3]"),
                      std::to_string(c.first) + "||0");
            EXPECT_EQ(text("window.outfits[#window.outfits][1]"), std::to_string(c.last));
        }
    }
}

TEST_F(DialogMessagesTest, TheOutfitWindowListsOutfitsAndMountsWithPreviewsTurnedSouth)
{
    features({Qvc::GameOutfitList, Qvc::GameMounts, Qvc::GameLargeLookTypes});
    // The player's outfit is sent with mount 3, yet its preview shows mount 0: the mount comes as
    // a preview of its own, whose look type is 3.
    parse(0xC8, outfit(2, 3) + Wire().u8(2).u16(1).str("Citizen").u8(1).u16(2).str("Hunter").u8(3).bytes +
                    Wire().u8(1).u16(3).str("Horse").bytes);
    // Without mounts the message stops after the outfits. The callback then gets nil for the mount
    // preview and an empty list, and the outfit table loses its mount field.
    g_game.disableFeature(Qvc::GameMounts);
    parse(0xC8, outfit(1, 0) + Wire().u8(0).bytes);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  R"(onOpenOutfitWindow(Creature(type 2, mount 0, dir 2), {{1, "Citizen", 1}, {2, "Hunter", 3}}, )"
                  R"(Creature(type 3, mount 0, dir 2), {{3, "Horse"}}))",
                  R"(onOpenOutfitWindow(Creature(type 1, mount -1, dir 2), {}, nil, {}))",
              }));
}

TEST_F(DialogMessagesTest, VipsAreAddedAndChangeStateAndAnUnknownOneAppears)
{
    features({-Qvc::GameVipDetails, -Qvc::GamePendingLogin});
    // The short form has id, name and state. The name is sent in lower case and arrives
    // capitalised, and the callback gets an empty description, icon 0 and no notification in place
    // of the details.
    parse(0xD2, Wire().u32(11).str("ann lee").u8(1).bytes);
    features({Qvc::GameVipDetails});
    // The long form puts description, icon and the notify byte before the state, while the
    // callback has the state straight after the name.
    parse(0xD2, Wire().u32(12).str("bo").str("friend").u32(4).u8(1).u8(0).bytes);
    // Without the pending login feature neither message has a state byte: 0xD3 itself means state
    // 1 and 0xD4 state 0. With it, 0xD3 carries the state, as the next one does.
    parse(0xD3, Wire().u32(12).bytes);
    parse(0xD4, Wire().u32(11).bytes);
    g_game.enableFeature(Qvc::GamePendingLogin);
    // Nobody was added under 13. The change is still reported, and an entry with an empty name is
    // made for it.
    parse(0xD3, Wire().u32(13).u8(2).bytes);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           R"(onAddVip(11, "Ann Lee", 1, "", 0, false))",
                           R"(onAddVip(12, "Bo", 0, "friend", 4, true))",
                           R"(onVipStateChange(12, 1))",
                           R"(onVipStateChange(11, 0))",
                           R"(onVipStateChange(13, 2))",
                       }));
    EXPECT_EQ(text("describe(g_game.getVips()[11])"), R"({"Ann Lee", 0, "", 0, false})");
    EXPECT_EQ(text("describe(g_game.getVips()[12])"), R"({"Bo", 1, "friend", 4, true})");
    EXPECT_EQ(text("describe(g_game.getVips()[13])"), R"({"", 2, "", 0, false})");
    // The last value must be a real false: a nil there would not count as a fifth element.
    EXPECT_EQ(text("#g_game.getVips()[13] .. type(g_game.getVips()[13][5])"), "5boolean");
}

TEST_F(DialogMessagesTest, HintsMarksQuestsItemInfoAndDialogs)
{
    parse(0xDC, Wire().u8(7).bytes);
    // With the feature off there is no byte after the text and the mark is added. With it on, a
    // last byte of 1 removes the mark and 0 adds it.
    features({-Qvc::GameAutomapFlagRemoval});
    parse(0xDD, Wire().pos(100, 101, 7).u8(3).str("cave").bytes);
    features({Qvc::GameAutomapFlagRemoval});
    parse(0xDD, Wire().pos(100, 101, 7).u8(3).str("cave").u8(1).bytes);
    parse(0xDD, Wire().pos(100, 102, 7).u8(4).str("lake").u8(0).bytes);
    parse(0xF0, Wire().u16(2).u16(5).str("First").u8(1).u16(6).str("Second").u8(0).bytes);
    parse(0xF1, Wire().u16(5).u8(2).str("a").str("do a").str("b").str("do b").bytes);
    // Unlike in the text window, an unknown id does not end this message: 4000 arrives as an item
    // with id 0 and keeps its text.
    parse(0xF4, Wire().u8(2).u16(PlainItem).u8(1).str("a plain thing").u16(4000).u8(0).str("nothing").bytes);
    useClientVersion(971);
    // The three bytes after the choices are 2, 1 and 1. The callback gets the first two the other
    // way round, as 1 and 2, and the last as true.
    parse(0xFA, Wire()
                    .u32(9)
                    .str("Title")
                    .str("Pick")
                    .u8(2)
                    .str("Ok")
                    .u8(1)
                    .str("Cancel")
                    .u8(2)
                    .u8(1)
                    .str("red")
                    .u8(4)
                    .u8(2)
                    .u8(1)
                    .u8(1)
                    .bytes);
    useClientVersion(970);
    // At 970 the same two bytes come in the callback's order, 1 and then 2, so reading them as at
    // 971 would swap them. A last byte of 2 counts as false.
    parse(0xFA, Wire().u32(10).str("T").str("M").u8(0).u8(0).u8(1).u8(2).u8(2).bytes);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           R"(onTutorialHint(7))",
                           R"(onAddAutomapFlag(pos(100,101,7), 3, "cave"))",
                           R"(onRemoveAutomapFlag(pos(100,101,7), 3, "cave"))",
                           R"(onAddAutomapFlag(pos(100,102,7), 4, "lake"))",
                           R"(onQuestLog({{5, "First", true}, {6, "Second", false}}))",
                           R"(onQuestLine(5, {{"a", "do a"}, {"b", "do b"}}))",
                           R"(onItemInfo({{Item 101, "a plain thing"}, {Item 0, "nothing"}}))",
                           R"(onModalDialog(9, "Title", "Pick", {{1, "Ok"}, {2, "Cancel"}}, 1, 2, {{4, "red"}}, true))",
                           R"(onModalDialog(10, "T", "M", {}, 1, 2, {}, false))",
                       }));
}

} // namespace
} // namespace qvtest
