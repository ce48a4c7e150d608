// The minimap without a window: its records, pictures read into it, its QVMM files and its screen conversions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/resourcemanager.h"
#include "image/pngencoder.h"
#include "support/bytewriter.h"
#include "support/logcapture.h"
#include "support/vfsfixture.h"
#include "world/minimap.h"

using namespace qvtest;

namespace {

// Exercises the global minimap through its public calls and compares the results with files built
// byte by byte. Helpers make the pieces of a file: a 22 byte header, records of position, length
// and zlib data for blocks of 64 x 64 tiles, and an end record. The tests write such files or
// small PNG pictures into the fixture's directory, load them, and check single tiles, the log or
// the bytes saved again. State stays in g_minimap between calls, so the fixture empties it around
// each test and loops empty it before each case. The conversion tests pass in everything they need
// and use no fixture.
MinimapTile seen(uint8_t color, uint8_t flags = 0, uint8_t speed = 10)
{
    return {static_cast<uint8_t>(MinimapTileWasSeen | flags), color, speed};
}

// The header the minimap writes, its data start pointing just past it.
std::string qvmmHeader(uint16_t version = 1, const std::string& signature = "QVMM")
{
    // The data start is 22: 4 bytes of signature, 2 for the start itself, 2 of version, 4 of flags
    // written as zero, and 10 for the text, a 2 byte length and 8 characters.
    ByteWriter w;
    w.raw(signature).u16(22).u16(version).u32(0).str("QVMM 1.0");
    return w.bytes;
}

std::string compressed(const std::string& bytes)
{
    // The buffer must have room for the worst case before compress2 runs; it then sets length to
    // the bytes really used, and the string is cut to that.
    std::string out(compressBound(uLong(bytes.size())), '\0');
    uLongf length = out.size();
    if(compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                 uLong(bytes.size()), 3) != Z_OK)
        ADD_FAILURE() << "compress2 failed";
    out.resize(length);
    return out;
}

// A block record of the given payload, the length written as the payload's own.
std::string record(int x, int y, int z, const std::string& payload)
{
    // The length field has 16 bits. The longest payload used here, 12305 bytes, fits.
    ByteWriter w;
    w.u16(x).u16(y).u8(z).u16(unsigned(payload.size())).raw(payload);
    return w.bytes;
}

// 4096 tiles, all of one colour, seen.
std::string blockOfColor(uint8_t color)
{
    std::string tiles;
    // Three bytes a tile in the order flags, colour, speed, so a block is 4096 * 3 = 12288 bytes.
    // The speed 10 is the default of seen(), which lets tests compare loaded tiles with
    // seen(color).
    for(int i = 0; i < 4096; ++i)
        tiles += std::string{char(MinimapTileWasSeen), char(color), char(10)};
    return tiles;
}

// A position off the map with no length or data after it, 5 bytes in all. It marks the proper end;
// a file that just stops is a failure.
const std::string kEndRecord = ByteWriter().u16(65535).u16(65535).u8(255).bytes;

class MinimapTest : public VfsFixture {
protected:
    void SetUp() override
    {
        VfsFixture::SetUp();
        // Names given to the minimap are looked up through the resource manager, so the test's
        // directory must be on its search path before a load.
        ASSERT_TRUE(g_resources.addSearchPath(m_dir));
        g_minimap.clean();
    }
    void TearDown() override
    {
        g_minimap.clean();
        VfsFixture::TearDown();
    }

    // Returns the file's raw bytes, so that tests compare what was written and not what a load
    // makes of it.
    std::string saved(const std::string& name = "saved.qvmm")
    {
        g_minimap.saveQvmm(name);
        return read(name);
    }
    // The pixels are RGBA, row by row, and must number width * height * 4 bytes.
    void writePicture(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba)
    {
        std::ostringstream png;
        encodePng(png, width, height, 4, rgba.data());
        write(name, png.str());
    }
};

// Built from kEndRecord, so it has to stay below it: constants in one source file are set up from
// top to bottom.
const std::string kEmptyFile = qvmmHeader() + kEndRecord;

} // namespace

TEST_F(MinimapTest, KeepsRecordsOnlyOnTheMapAndOnlyWhenTheyDifferFromTheDefault)
{
    g_minimap.updateTile(Position(100, 200, 7), MinimapTile());
    EXPECT_EQ(saved(), kEmptyFile) << "the default record made a block";

    g_minimap.updateTile(Position(100, 200, 7), seen(180, MinimapTileNotWalkable, 15));
    // A default record over a known tile is ignored, so the tile keeps its flags, colour and
    // speed.
    g_minimap.updateTile(Position(100, 200, 7), MinimapTile());
    EXPECT_EQ(g_minimap.getTile(Position(100, 200, 7)), seen(180, MinimapTileNotWalkable, 15))
        << "a forgotten tile wipes what was seen";
    EXPECT_FALSE(g_minimap.getTile(Position(100, 200, 7)).isWalkable());
    EXPECT_TRUE(g_minimap.getTile(Position(100, 200, 7)).isPathable());
    // The record keeps speed in tens: 15 is read as 150.
    EXPECT_EQ(g_minimap.getTile(Position(100, 200, 7)).getSpeed(), 150);

    g_minimap.clean();
    // The map runs from 0 to 65534 on both axes and over floors 0 to 15. Each position here breaks
    // one of these limits; its update is dropped and its read gives the default tile.
    for(const Position& off : {Position(65535, 100, 7), Position(-1, 100, 7), Position(100, 65535, 7),
                               Position(100, 100, 16), Position(100, 100, -1)}) {
        SCOPED_TRACE(testing::Message() << off);
        g_minimap.updateTile(off, seen(180));
        EXPECT_EQ(g_minimap.getTile(off), MinimapTile());
    }
    EXPECT_EQ(saved(), kEmptyFile);
}

TEST_F(MinimapTest, SavesSeenBlocksByFloorThenIndexAndLoadsThemBackToEqualBytes)
{
    const struct {
        Position pos;
        MinimapTile tile;
    } squares[] = {
        {Position(65534, 65534, 15), seen(5, MinimapTileNotPathable, 255)},
        {Position(70, 3, 7), seen(30)},
        {Position(0, 0, 7), seen(180, MinimapTileNotWalkable)},
        {Position(5, 64, 7), seen(255, 0, 12)},
        {Position(1, 1, 0), seen(0)},
    };
    // Put in out of order on purpose, floor 15 first and floor 0 last, so that the sorted file
    // below cannot come from the order of the updates.
    for(const auto& square : squares)
        g_minimap.updateTile(square.pos, square.tile);

    const std::string first = saved("first.qvmm");
    g_minimap.clean();
    EXPECT_EQ(g_minimap.getTile(Position(70, 3, 7)), MinimapTile());
    ASSERT_TRUE(g_minimap.loadQvmm("first.qvmm"));
    for(const auto& square : squares)
        EXPECT_EQ(g_minimap.getTile(square.pos), square.tile) << square.pos;
    // Equal bytes after a load and a second save show that nothing was lost or moved on the way.
    EXPECT_EQ(saved("second.qvmm"), first);

    // Read back independently: the header, then (x, y, floor) in floor order, then block index
    // order, each block's tiles three bytes apiece.
    ASSERT_EQ(first.substr(0, 22), qvmmHeader());
    // A block starts at the position rounded down to 64, and a tile's index is y * 64 + x inside
    // it. So (70, 3) is in block (64, 0) at 3 * 64 + 6 = 198, and 65534 = 65472 + 62. On floor 7
    // block (64, 0) comes before (0, 64), as x runs faster than y in the block index.
    const struct {
        int x, y, z;
        int tileIndex;
        MinimapTile tile;
    } records[] = {
        {0, 0, 0, 1 * 64 + 1, seen(0)},
        {0, 0, 7, 0, seen(180, MinimapTileNotWalkable)},
        {64, 0, 7, 3 * 64 + 6, seen(30)},
        {0, 64, 7, 5, seen(255, 0, 12)},
        {65472, 65472, 15, 62 * 64 + 62, seen(5, MinimapTileNotPathable, 255)},
    };
    size_t at = 22;
    const auto u8 = [&] { return uint8_t(first.at(at++)); };
    // The low byte is read in a statement of its own, because C++ does not fix which side of | is
    // evaluated first and each call moves the position on.
    const auto u16 = [&] {
        const int low = u8();
        return low | u8() << 8;
    };
    for(const auto& expected : records) {
        SCOPED_TRACE(testing::Message() << expected.x << " " << expected.y << " " << expected.z);
        EXPECT_EQ(u16(), expected.x);
        EXPECT_EQ(u16(), expected.y);
        EXPECT_EQ(u8(), expected.z);
        const int length = u16();
        std::string tiles(12288, '\0');
        uLongf tilesLength = tiles.size();
        // The buffer is exactly one block, so a payload that expands to more fails here, and one
        // that expands to less fails at the length check.
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(tiles.data()), &tilesLength,
                             reinterpret_cast<const Bytef*>(first.data() + at), uLong(length)),
                  Z_OK);
        ASSERT_EQ(tilesLength, 12288u);
        at += length;
        // Each block was touched by a single update, so every other tile in it must still be the
        // default.
        for(int i = 0; i < 4096; ++i) {
            const MinimapTile tile{uint8_t(tiles[i * 3]), uint8_t(tiles[i * 3 + 1]), uint8_t(tiles[i * 3 + 2])};
            ASSERT_EQ(tile, i == expected.tileIndex ? expected.tile : MinimapTile()) << "tile " << i;
        }
    }
    // Only the end record may follow the fifth block.
    EXPECT_EQ(first.substr(at), kEndRecord);
}

TEST_F(MinimapTest, StopsQuietlyAtTheFirstBlockThatDoesNotExpandToAWholeBlock)
{
    // One byte more than the 12304 that the longest permitted record may have.
    const std::string tooLong(12305, 'x');
    const struct {
        const char* name;
        std::string record;
    } cases[] = {
        // compressBound(12288) is 12304: a longer record is refused before its bytes are read,
        // here where they are not even there.
        {"a length above the bound", ByteWriter().u16(64).u16(0).u8(7).u16(12305).bytes},
        {"a length above the bound, bytes present", record(64, 0, 7, tooLong)},
        {"short by one byte", record(64, 0, 7, compressed(blockOfColor(30).substr(0, 12287)))},
        {"long by three bytes", record(64, 0, 7, compressed(blockOfColor(30) + "abc"))},
        {"not deflated", record(64, 0, 7, "not zlib")},
        {"a floor above 15", record(64, 0, 16, compressed(blockOfColor(30)))},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_minimap.clean();
        // A good block behind the bad one. If the reader skipped the bad record and went on, x =
        // 130 would show colour 5.
        const std::string after = record(128, 0, 7, compressed(blockOfColor(5)));
        write("cut.qvmm", qvmmHeader() + record(0, 0, 7, compressed(blockOfColor(180))) + c.record + after);
        // A bad block ends the reading but not in failure: the load answers true and keeps the
        // block read before it.
        EXPECT_TRUE(g_minimap.loadQvmm("cut.qvmm"));
        EXPECT_EQ(g_minimap.getTile(Position(10, 10, 7)), seen(180));
        EXPECT_EQ(g_minimap.getTile(Position(70, 10, 7)), MinimapTile());
        EXPECT_EQ(g_minimap.getTile(Position(130, 10, 7)), MinimapTile()) << "reading went on";
    }
}

// Here the load itself fails, unlike at a block that does not expand: the bytes run out, or the
// header is refused. The cut record promises 100 bytes and has 10.
TEST_F(MinimapTest, FailuresAreLoggedAndAnswerFalseKeepingTheBlocksReadBefore)
{
    const std::string good = record(0, 0, 7, compressed(blockOfColor(180)));
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"signature", qvmmHeader(1, "QVMX") + kEndRecord, "invalid QVMM file"},
        {"short signature", "QV", "invalid QVMM file"},
        {"version", qvmmHeader(2) + kEndRecord, "QVMM version not supported"},
        {"record cut short", qvmmHeader() + good + ByteWriter().u16(64).u16(0).u8(7).u16(100).bytes + "0123456789",
         nullptr},
        {"no end record", qvmmHeader() + good, nullptr},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_minimap.clean();
        write("bad.qvmm", c.bytes);
        EXPECT_FALSE(g_minimap.loadQvmm("bad.qvmm"));
        const std::string logged = lastLogged();
        EXPECT_NE(logged.find("ERROR: failed to load QVMM minimap: "), std::string::npos) << logged;
        // Rows with a reason fail in the header, before any block. The others fail after a good
        // block, so the message's detail is left open and the kept block is checked instead.
        if(c.reason)
            EXPECT_NE(logged.find(c.reason), std::string::npos) << logged;
        else
            EXPECT_EQ(g_minimap.getTile(Position(10, 10, 7)), seen(180)) << "the block read before is gone";
    }

    EXPECT_FALSE(g_minimap.loadQvmm("missing.qvmm"));
    EXPECT_NE(lastLogged().find("ERROR: failed to load QVMM minimap: "), std::string::npos) << lastLogged();
}

TEST_F(MinimapTest, SavingIntoAnUnwritablePlaceIsLogged)
{
    // Gives the save a seen block to write. The test then looks for the failure in the log.
    g_minimap.updateTile(Position(1, 1, 7), seen(180));
    g_minimap.saveQvmm("no/such/dir/map.qvmm");
    EXPECT_NE(lastLogged().find("ERROR: failed to save QVMM minimap: "), std::string::npos) << lastLogged();
}

TEST_F(MinimapTest, PicturesColourOnlyUnseenSquaresAndTheirBlocksAreNotSaved)
{
    // One row of six pixels.
    const std::vector<uint8_t> rgba = {
        255, 0,   0,   255, // red: 180
        51,  0,   204, 255, // #3300cc: skipped
        0,   255, 0,   0,   // transparent: skipped
        0,   0,   255, 255, // blue: 5, on a seen square
        255, 255, 255, 128, // white, half transparent: 215
        0,   0,   0,   255, // black: 0
    };
    writePicture("area.png", 6, 1, rgba);

    // Lies under the fourth pixel, the blue one, and must come through the picture unchanged.
    g_minimap.updateTile(Position(5003, 100, 7), seen(30, MinimapTileNotWalkable, 20));
    ASSERT_TRUE(g_minimap.loadImage("area.png", Position(5000, 100, 7), 1.0f));
    // Pictures give a colour without the seen flag. Each channel is a level from 0 to 5 and the
    // colour is red * 36 + green * 6 + blue: red is 5 * 36 = 180, and white is 180 + 30 + 5 = 215.
    EXPECT_EQ(g_minimap.getTile(Position(5000, 100, 7)), (MinimapTile{0, 180, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(5001, 100, 7)), MinimapTile());
    EXPECT_EQ(g_minimap.getTile(Position(5002, 100, 7)), MinimapTile());
    EXPECT_EQ(g_minimap.getTile(Position(5003, 100, 7)), seen(30, MinimapTileNotWalkable, 20));
    // Alpha 128 is enough for the colour to be taken, and it comes out as plain white.
    EXPECT_EQ(g_minimap.getTile(Position(5004, 100, 7)), (MinimapTile{0, 215, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(5005, 100, 7)), (MinimapTile{0, 0, 10}));

    // The picture's own block, far from the seen one, is not written; the seen block is, with the
    // picture's colours in it.
    ASSERT_TRUE(g_minimap.loadImage("area.png", Position(9000, 9000, 7), 1.0f));
    // A block is written when it holds a seen tile. All six squares from 5000 to 5005 lie in the
    // block from 4992 to 5055, the same as the seen tile at 5003, while the block at 9000 has
    // picture colours only.
    g_minimap.saveQvmm("both.qvmm");
    g_minimap.clean();
    ASSERT_TRUE(g_minimap.loadQvmm("both.qvmm"));
    EXPECT_EQ(g_minimap.getTile(Position(5000, 100, 7)), (MinimapTile{0, 180, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(9000, 9000, 7)), MinimapTile());

    // A picture square that a tile update has made seen is not painted over again.
    g_minimap.clean();
    ASSERT_TRUE(g_minimap.loadImage("area.png", Position(5000, 100, 7), 1.0f));
    // The update turns a picture square into a seen one, so the second load of the same picture
    // must leave its colour 30 alone.
    g_minimap.updateTile(Position(5000, 100, 7), seen(30));
    ASSERT_TRUE(g_minimap.loadImage("area.png", Position(5000, 100, 7), 1.0f));
    EXPECT_EQ(g_minimap.getTile(Position(5000, 100, 7)), seen(30));
}

TEST_F(MinimapTest, PictureColourFactorsPositionsAndFailures)
{
    writePicture("white.png", 3, 1, std::vector<uint8_t>(12, 255));
    const struct {
        float factor;
        int color;
    } factors[] = {
        {1.0f, 215},  {0.5f, 86},              // 127 each: 2, 2, 2
        {0.01f, 215},                          // 0.01 or less counts as 1
        {0.0f, 215},  {-3.0f, 215}, {1.2f, 0}, // 306 wraps to 50: 0 each
    };
    // The factor multiplies each channel before the levels are taken. At 0.5 white gives 127,
    // level 2, and 2 * 36 + 2 * 6 + 2 = 86. At 1.2 the product 306 does not fit a byte and leaves
    // 50, level 0.
    for(const auto& f : factors) {
        SCOPED_TRACE(f.factor);
        g_minimap.clean();
        ASSERT_TRUE(g_minimap.loadImage("white.png", Position(10, 10, 7), f.factor));
        EXPECT_EQ(g_minimap.getTile(Position(10, 10, 7)).color, f.color);
    }

    // Squares wrap at 65536 on each axis; 65535 itself is off the map.
    g_minimap.clean();
    // The three pixels fall on 65534, 65535 and 65536: the first is kept, the second is off the
    // map, and the third comes round to 0.
    ASSERT_TRUE(g_minimap.loadImage("white.png", Position(65534, 10, 7), 1.0f));
    EXPECT_EQ(g_minimap.getTile(Position(65534, 10, 7)).color, 215);
    EXPECT_EQ(g_minimap.getTile(Position(0, 10, 7)).color, 215);

    g_minimap.clean();
    // A floor or position off the map is no failure. The picture is read, true is returned and no
    // square is coloured.
    EXPECT_TRUE(g_minimap.loadImage("white.png", Position(10, 10, 16), 1.0f));
    EXPECT_TRUE(g_minimap.loadImage("white.png", Position(), 1.0f));
    EXPECT_EQ(saved(), kEmptyFile);
    // The saved file leaves out picture-only blocks anyway, so the square is also read on every
    // floor.
    for(int z = 0; z < 16; ++z)
        EXPECT_EQ(g_minimap.getTile(Position(10, 10, z)), MinimapTile());

    // A picture that cannot be read is logged under the same words as a failed loadQvmm.
    EXPECT_FALSE(g_minimap.loadImage("missing.png", Position(10, 10, 7), 1.0f));
    EXPECT_NE(lastLogged().find("ERROR: failed to load QVMM minimap: "), std::string::npos) << lastLogged();
}

TEST(MinimapConversions, PointsPositionsAndRectanglesOfADrawing)
{
    const Position center(1000, 2000, 7);
    const struct {
        Rect screen;
        float scale;
        Point point;
        Rect rect;
    } cases[] = {
        // 50 x 25 squares from (976, 1988), no offset; the point is the square's middle.
        {Rect(10, 20, 100, 50), 2.0f, Point(59, 45), Rect(28, 14, 64, 64)},
        // 25 x 13 squares from (988, 1994); 13 rows take 52 pixels of 49: shifted up by 1.
        {Rect(0, 0, 100, 49), 4.0f, Point(50, 25), Rect(-13, -38, 128, 128)},
    };
    // For the first case the centre lies 24 columns and 12 rows from the corner, so its point is
    // 10 + 24 * 2 + 1 = 59 and 20 + 12 * 2 + 1 = 45, the 1 being half a square. In the second, y
    // is 6 * 4 + 2 - 1 = 25 because of the shift.
    for(const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(g_minimap.getTilePoint(center, c.screen, center, c.scale), c.point);
        EXPECT_EQ(g_minimap.getTilePosition(c.point, c.screen, center, c.scale), center);
        // The rectangle is 32 squares wide, 64 or 128 pixels, and is centred on the point: 59 - 31
        // = 28 and 45 - 31 = 14.
        EXPECT_EQ(g_minimap.getTileRect(center, c.screen, center, c.scale), c.rect);
        // A position on another floor than the centre has no place in the drawing, which shows as
        // (-1, -1) and a null rectangle.
        EXPECT_EQ(g_minimap.getTilePoint(Position(1000, 2000, 8), c.screen, center, c.scale), Point(-1, -1));
        EXPECT_TRUE(g_minimap.getTileRect(Position(1000, 2000, 8), c.screen, center, c.scale).isNull());
    }
    // Positions are taken as 16 bits, on the centre's floor.
    EXPECT_EQ(g_minimap.getTilePosition(Point(-2, 0), Rect(0, 0, 100, 100), Position(0, 0, 3), 1.0f),
              Position(65485, 65487, 3));

    // An empty rectangle, or a scale that is not finite and positive, shows nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        Rect screen;
        float scale;
    } empties[] = {{Rect(), 1.0f},
                   {Rect(0, 0, 100, 100), 0.0f},
                   {Rect(0, 0, 100, 100), -1.0f},
                   {Rect(0, 0, 100, 100), nan},
                   {Rect(0, 0, 100, 100), inf},
                   {Rect(0, 0, 100, 100), -inf}};
    // Each conversion has its own answer for nothing shown: the point (-1, -1), an invalid
    // position and a null rectangle. NaN and the infinities must be caught before they are turned
    // into int.
    for(const auto& e : empties) {
        SCOPED_TRACE(testing::Message() << e.screen.width() << " " << e.scale);
        EXPECT_EQ(g_minimap.getTilePoint(center, e.screen, center, e.scale), Point(-1, -1));
        EXPECT_FALSE(g_minimap.getTilePosition(Point(5, 5), e.screen, center, e.scale).isValid());
        EXPECT_TRUE(g_minimap.getTileRect(center, e.screen, center, e.scale).isNull());
    }

    // A huge scale holds its steps to the int range instead of wrapping them round.
    EXPECT_EQ(g_minimap.getTilePoint(Position(1001, 2000, 7), Rect(0, 0, 100, 100), center, 1e30f).x, INT_MAX);
    // A tiny scale makes the number of squares huge. Only the floor is checked, as it comes from
    // the centre whatever x and y turn into.
    EXPECT_EQ(g_minimap.getTilePosition(Point(99, 99), Rect(0, 0, 100, 100), center, 1e-30f).z, 7);
}
