// QVCM client map files: written from the map and read back, their header, refusals and hostile files.
#include <gtest/gtest.h>

#include "world/mapfilesfixture.h"
#include "world/tile.h"

using namespace qvtest;

namespace {

// A header of the given version and DAT signature, its data start just past it.
std::string qvcmHeader(uint16_t version, uint32_t datSignature, const std::string& world = std::string())
{
    // The fixed parts take 30 bytes: 18 for the identifier and the numbers, 12 for the two
    // strings' length fields and the eight letters of the description. The world name follows at
    // offset 30, so the data starts at 30 plus its length; "Vale" gives 34.
    ByteWriter w;
    w.raw("QVCM").u16(unsigned(30 + world.size())).u16(version).u32(0).str("QVCM 1.0").u32(datSignature).u16(1098);
    w.str(world);
    return w.bytes;
}

// A position of all ones, five bytes, ends the list of tiles; without it a file counts as cut
// short.
std::string endRecord()
{
    return ByteWriter().u16(65535).u16(65535).u8(255).bytes;
}

// No item types by server id are loaded: these files store client ids. The base class resets the
// world name source that some tests set.
class QvcmTest : public MapFilesTest {};

TEST_F(QvcmTest, SavedLoadedAndSavedAgainGiveTheSameBytesAndMap)
{
    SessionLink::setWorldNameSource([] { return std::string("Vale"); });
    tileWith(Position(100, 100, 7), {Ground, Loose});
    // x 40000 is above 32767, so it would come back negative if read as a signed 16-bit number.
    tileWith(Position(40000, 100, 7), {Ground});
    tileWith(Position(5, 6, 0), {Fixed});
    const ItemPtr counted = item(Loose);
    counted->setCount(7);
    g_map.getTile(Position(5, 6, 0))->addThing(counted, 1);
    // Only a creature: written with no items.
    g_map.addThing(monster(9), Position(101, 100, 7), 4);

    g_map.saveQvcm("c.qvcm");
    const std::string first = read("c.qvcm");
    ASSERT_GE(first.size(), 34u);
    EXPECT_EQ(first.substr(0, 4), "QVCM");
    // The data start is stored low byte first, right after the identifier: 30 fixed bytes and 4
    // for "Vale".
    EXPECT_EQ(uint8_t(first[4]) | uint8_t(first[5]) << 8, 30 + 4);
    EXPECT_EQ(first.substr(30, 4), "Vale");
    // The creature's tile is written as its position followed directly by 65535, the mark that
    // ends a tile's items.
    EXPECT_NE(first.find(ByteWriter().u16(101).u16(100).u8(7).u16(65535).bytes), std::string::npos);

    g_map.clean();
    EXPECT_TRUE(g_map.loadQvcm("c.qvcm"));
    const TilePtr tile = g_map.getTile(Position(5, 6, 0));
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->getItems().size(), 2u);
    EXPECT_EQ(tile->getItems()[1]->getCountOrSubType(), 7);
    ASSERT_TRUE(g_map.getTile(Position(40000, 100, 7)));
    ASSERT_TRUE(g_map.getTile(Position(101, 100, 7)));
    EXPECT_TRUE(g_map.getTile(Position(101, 100, 7))->isEmpty());

    // The empty tile is not written again; put the creature back for equal bytes.
    g_map.addThing(monster(9), Position(101, 100, 7), 4);
    g_map.saveQvcm("c.qvcm");
    EXPECT_EQ(read("c.qvcm"), first);
}

// Loading puts a new tile in place of the one already there, so the monster goes. The ids 0 and
// 9999 are skipped without leaving a gap: the fourth entry written lands at stack position 1.
TEST_F(QvcmTest, ABadIdTakesNoSlotAndTheTileIsReplaced)
{
    g_map.addThing(monster(3), Position(10, 10, 7), 4);
    ByteWriter w;
    w.raw(qvcmHeader(1, g_things.getDatSignature()));
    // Each item is a 16-bit id and one byte for its count or subtype, and 65535 in the place of an
    // id ends the tile.
    w.u16(10).u16(10).u8(7).u16(Ground).u8(0).u16(0).u8(0).u16(9999).u8(0).u16(Loose).u8(3).u16(65535);
    // Off the map: read and dropped.
    w.u16(10).u16(10).u8(16).u16(Ground).u8(0).u16(65535);
    w.raw(endRecord());
    write("ids.qvcm", w.bytes);
    EXPECT_TRUE(g_map.loadQvcm("ids.qvcm"));
    const TilePtr tile = g_map.getTile(Position(10, 10, 7));
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->getThings().size(), 2u);
    EXPECT_EQ(tile->getThing(0)->getId(), uint32_t(Ground));
    EXPECT_EQ(tile->getThing(1)->getId(), uint32_t(Loose));
    EXPECT_FALSE(tile->hasCreature());
}

TEST_F(QvcmTest, RefusalsAndWarnings)
{
    write("v2.qvcm", qvcmHeader(2, g_things.getDatSignature()) + endRecord());
    // Only the four identifier bytes are swapped; the rest of the header keeps its length and
    // layout.
    write("sig.qvcm", "QVCX" + qvcmHeader(1, 0).substr(4) + endRecord());
    // Ends right after an item's id, where its count byte is due.
    write("short.qvcm", qvcmHeader(1, g_things.getDatSignature()) + ByteWriter().u16(1).u16(1).u8(7).u16(Ground).bytes);
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"v2.qvcm", "failed to load QVCM map: qvcm version not supported"},
        {"sig.qvcm", "failed to load QVCM map: invalid qvcm file"},
    };
    for(const auto& c : cases) {
        // Starts as the opposite of the expected result, so the check fails if loadQvcm never
        // returns one.
        bool loaded = true;
        EXPECT_EQ(errorsDuring([&] { loaded = g_map.loadQvcm(c.file); }), std::vector<std::string>{c.error});
        EXPECT_FALSE(loaded) << c.file;
    }
    EXPECT_FALSE(g_map.loadQvcm("short.qvcm"));

    ByteWriter other;
    // Another DAT signature is no refusal: it is logged as a warning and the tile is still placed.
    other.raw(qvcmHeader(1, g_things.getDatSignature() + 1)).u16(1).u16(2).u8(7).u16(Ground).u8(0).u16(65535);
    write("dat.qvcm", other.raw(endRecord()).bytes);
    bool loaded = false;
    EXPECT_EQ(warningsDuring([&] { loaded = g_map.loadQvcm("dat.qvcm"); }),
              std::vector<std::string>{"qvcm map loaded was created with a different dat signature"});
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(g_map.getTile(Position(1, 2, 7)));
}

TEST_F(QvcmTest, HostileFilesLogWithoutACrash)
{
    tileWith(Position(100, 100, 7), {Ground, Loose});
    tileWith(Position(200, 100, 8), {Ground});
    g_map.saveQvcm("c.qvcm");
    const std::string whole = read("c.qvcm");
    // The end record comes last, so even a file short of one byte has to be refused.
    for(size_t cut = 0; cut < whole.size(); ++cut) {
        write("cut.qvcm", whole.substr(0, cut));
        EXPECT_FALSE(g_map.loadQvcm("cut.qvcm")) << cut;
    }
    // A data start beyond the file.
    std::string far = whole;
    // Turns the data start into 65535, far past the end of this short file.
    far[4] = char(0xFF);
    far[5] = char(0xFF);
    write("far.qvcm", far);
    EXPECT_FALSE(g_map.loadQvcm("far.qvcm"));
}

TEST_F(QvcmTest, AHeaderPastTheDataStartsRangeIsRefused)
{
    tileWith(Position(100, 100, 7), {Ground});
    // 30 bytes and this name make 65536, one more than the 16-bit data start can hold. The save
    // stops before a file is created.
    SessionLink::setWorldNameSource([] { return std::string(65536 - 30, 'w'); });
    EXPECT_EQ(errorsDuring([] { g_map.saveQvcm("long.qvcm"); }),
              std::vector<std::string>{"failed to save QVCM map: QVCM header longer than 65535 bytes"});
    EXPECT_FALSE(std::filesystem::exists(dir.path / "long.qvcm"));
    // One letter less gives exactly 65535, the largest header that can be written.
    SessionLink::setWorldNameSource([] { return std::string(65535 - 30, 'w'); });
    g_map.saveQvcm("long.qvcm");
    const std::string bytes = read("long.qvcm");
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8, 65535);
    // The data begins right at the stated offset: one tile with its ground, then the end record.
    EXPECT_EQ(bytes.substr(65535),
              ByteWriter().u16(100).u16(100).u8(7).u16(Ground).u8(1).u16(65535).bytes + endRecord());
}

} // namespace
