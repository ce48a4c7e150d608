// Coordinate buffers: rectangles, quads, outlines and repeated tiles as vertex lists, and how the arrays grow.
#include "graphics/coordinatebuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

// Holds the vertex lists that the coordinate arrays build against hand-worked corners. Simple
// shapes are compared float by float through floats(), bands and tiles as inclusive rectangles
// through rectsOf(). The later tests push the same calls to the ends of the int range and follow
// how the storage grows, and that clearing keeps it.
std::vector<float> floats(const VertexArray& array)
{
    return std::vector<float>(array.vertices(), array.vertices() + array.floatCount());
}

// The rectangles of a buffer of six-vertex rectangles, as left, top, right, bottom (inclusive).
std::vector<Rect> rectsOf(const VertexArray& array)
{
    std::vector<Rect> rects;
    const float* v = array.vertices();
    // Twelve floats make one rectangle of six vertices. The last vertex lies one past the
    // inclusive corner, hence the 1 taken off. Shapes of four vertices cannot be read this way.
    for(uint32_t i = 0; i + 12 <= array.floatCount(); i += 12)
        rects.push_back(Rect(Point(int(v[i]), int(v[i + 1])), Point(int(v[i + 10]) - 1, int(v[i + 11]) - 1)));
    return rects;
}

TEST(CoordinateBuffer, RectanglesAndQuadsReachOnePastTheirCorners)
{
    VertexArray rect;
    rect.addRect(Rect(Point(10, 20), Point(29, 39)));
    // Two triangles that share a diagonal: top left, top right, bottom left, then bottom left, top
    // right, bottom right. The inclusive corner (29, 39) is written as (30, 40), so the width
    // comes out as 20.
    EXPECT_EQ(floats(rect), (std::vector<float>{10, 20, 30, 20, 10, 40, 10, 40, 30, 20, 30, 40}));
    VertexArray quad;
    quad.addQuad(Rect(Point(10, 20), Point(29, 39)));
    EXPECT_EQ(floats(quad), (std::vector<float>{10, 20, 30, 20, 10, 40, 30, 40}));
    VertexArray flipped;
    flipped.addUpsideDownQuad(Rect(Point(10, 20), Point(29, 39)));
    // The same x order as the plain quad with top and bottom exchanged.
    EXPECT_EQ(floats(flipped), (std::vector<float>{10, 40, 30, 40, 10, 20, 30, 20}));
    EXPECT_EQ(quad.vertexCount(), 4u);
}

TEST(CoordinateBuffer, OutlinesAreFourBandsThatNeverOverlap)
{
    // Each band stops one width short of a corner and leaves it to the next, going round
    // clockwise. In the 10 x 10 case the top covers x 0..8 and the right band takes (9, 0).
    // Overlapping corners would be blended twice when drawn translucent. A width of zero or less
    // adds nothing.
    const struct {
        Rect rect;
        int width;
        std::vector<Rect> bands;
    } cases[] = {
        {Rect(0, 0, 10, 10),
         1,
         {Rect(Point(0, 0), Point(8, 0)), Rect(Point(9, 0), Point(9, 8)), Rect(Point(1, 9), Point(9, 9)),
          Rect(Point(0, 1), Point(0, 9))}},
        {Rect(5, 5, 20, 10),
         3,
         {Rect(Point(5, 5), Point(21, 7)), Rect(Point(22, 5), Point(24, 11)), Rect(Point(8, 12), Point(24, 14)),
          Rect(Point(5, 8), Point(7, 14))}},
        // Bands of half the rectangle or more cover it whole, once.
        {Rect(0, 0, 10, 6), 3, {Rect(0, 0, 10, 6)}},
        {Rect(0, 0, 10, 6), 50, {Rect(0, 0, 10, 6)}},
        {Rect(0, 0, 10, 6), -2, {}},
        {Rect(0, 0, 10, 6), 0, {}},
    };
    for(const auto& c : cases) {
        CoordinateBuffer buffer;
        buffer.addRectOutline(c.rect, c.width);
        EXPECT_EQ(rectsOf(buffer.getVertexArray()), c.bands) << "width " << c.width;
        EXPECT_EQ(buffer.getTextureCoordCount(), 0);
    }
}

TEST(CoordinateBuffer, RepeatedTilesGoRowByRowAndClipAtTheEdges)
{
    // In the second case a 64-pixel side holds one tile of 40 and a rest of 24, so the next column
    // starts at 10 + 40 = 50. The clipped tile keeps the source's origin and shrinks its size to
    // 24, which keeps the texels at their scale. A default rectangle on either side gives no
    // tiles.
    const struct {
        Rect dest, src;
        std::vector<Rect> tiles;
        std::vector<Rect> texels;
    } cases[] = {
        {Rect(0, 0, 64, 64),
         Rect(0, 0, 32, 32),
         {Rect(0, 0, 32, 32), Rect(32, 0, 32, 32), Rect(0, 32, 32, 32), Rect(32, 32, 32, 32)},
         {Rect(0, 0, 32, 32), Rect(0, 0, 32, 32), Rect(0, 0, 32, 32), Rect(0, 0, 32, 32)}},
        {Rect(10, 20, 64, 64),
         Rect(5, 6, 40, 40),
         {Rect(10, 20, 40, 40), Rect(50, 20, 24, 40), Rect(10, 60, 40, 24), Rect(50, 60, 24, 24)},
         {Rect(5, 6, 40, 40), Rect(5, 6, 24, 40), Rect(5, 6, 40, 24), Rect(5, 6, 24, 24)}},
        {Rect(0, 0, 64, 64), Rect(), {}, {}},
        {Rect(), Rect(0, 0, 4, 4), {}, {}},
    };
    for(const auto& c : cases) {
        CoordinateBuffer buffer;
        buffer.addRepeatedRects(c.dest, c.src);
        EXPECT_EQ(rectsOf(buffer.getVertexArray()), c.tiles);
        EXPECT_EQ(rectsOf(buffer.getTextureCoordArray()), c.texels);
    }

    // A one-pixel source over a large area stops at the cap instead of building millions of vertices.
    CoordinateBuffer huge;
    // Uncapped, this would be 4096 x 4096 = 16777216 tiles of six vertices each.
    huge.addRepeatedRects(Rect(0, 0, 4096, 4096), Rect(0, 0, 1, 1));
    EXPECT_EQ(huge.getVertexCount(), CoordinateBuffer::kMaxRepeatedTiles * 6);
}

TEST(CoordinateBuffer, RectanglesAtTheEndsOfTheIntRangeDoNotWrap)
{
    // Every corner written lies within the rectangle: far edges one past INT_MAX, never past INT_MIN.
    auto within = [](const VertexArray& array, float low, float high) {
        for(float f : floats(array)) {
            if(f < low || f > high)
                return false;
        }
        return true;
    };
    // float(INT_MAX) already rounds up to 2147483648, and adding 1 does not change it at that
    // size, so kHigh is exactly one past INT_MAX.
    const float kLow = float(INT_MIN), kHigh = float(INT_MAX) + 1.0f;
    const Rect whole(Point(INT_MIN, INT_MIN), Point(INT_MAX, INT_MAX));
    // The counts show which path was taken. The whole range is 4294967296 wide and twice INT_MAX
    // is 4294967294, so even the widest bands stay four, 24 vertices; in a 10 x 10 rectangle they
    // become one. Tiles of 1500000000 need three columns and three rows to cover the range, so
    // nine.
    const struct {
        const char* what;
        std::function<void(CoordinateBuffer&)> add;
        int vertices;
    } cases[] = {
        {"the far corner",
         [](CoordinateBuffer& b) { b.addRect(Rect(Point(INT_MAX, INT_MAX), Point(INT_MAX, INT_MAX))); }, 6},
        {"a quad to the far corner",
         [](CoordinateBuffer& b) { b.addQuad(Rect(0, 0, 5, 5), Rect(Point(0, 0), Point(INT_MAX, INT_MAX))); }, 4},
        {"an outline of the whole range", [&](CoordinateBuffer& b) { b.addRectOutline(whole, 1000); }, 24},
        {"bands of the largest width", [&](CoordinateBuffer& b) { b.addRectOutline(whole, INT_MAX); }, 24},
        {"bands of the largest width in a small rectangle",
         [](CoordinateBuffer& b) { b.addRectOutline(Rect(0, 0, 10, 10), INT_MAX); }, 6},
        {"tiles whose next column lies past the int range",
         [](CoordinateBuffer& b) { b.addRepeatedRects(Rect(0, 0, 2100000000, 30), Rect(0, 0, 2000000000, 30)); }, 12},
        {"tiles over the whole range",
         [&](CoordinateBuffer& b) { b.addRepeatedRects(whole, Rect(0, 0, 1500000000, 1500000000)); }, 6 * 9},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CoordinateBuffer buffer;
        c.add(buffer);
        EXPECT_EQ(buffer.getVertexCount(), c.vertices);
        EXPECT_TRUE(within(buffer.getVertexArray(), kLow, kHigh));
        EXPECT_TRUE(within(buffer.getTextureCoordArray(), kLow, kHigh));
    }
    CoordinateBuffer tiles;
    tiles.addRepeatedRects(Rect(0, 0, 2100000000, 30), Rect(0, 0, 2000000000, 30));
    // Float 12 is the first x of the second tile, float 22 the x of its last vertex. Both values
    // are multiples of 128, the step between floats of this size, so they can be compared exactly.
    EXPECT_EQ(tiles.getVertexArray().vertices()[12], 2000000000.0f) << "the second tile starts where the first ends";
    EXPECT_EQ(tiles.getVertexArray().vertices()[22], 2100000000.0f);
}

TEST(CoordinateBuffer, ArraysDoubleAndKeepTheirCapacityWhenCleared)
{
    VertexArray array;
    EXPECT_EQ(array.capacity(), 64u);
    // 32 vertices are 64 floats, which fills the first capacity exactly without growing it.
    for(int i = 0; i < 32; ++i)
        array.addVertex(float(i), float(-i));
    EXPECT_EQ(array.capacity(), 64u);
    array.addVertex(1, 2);
    EXPECT_EQ(array.floatCount(), 66u);
    EXPECT_EQ(array.capacity(), 128u) << "the 65th float doubles it";
    // Float 62 is the x of the 32nd vertex, written before the array grew.
    EXPECT_EQ(array.vertices()[62], 31.0f) << "what was there is kept";
    for(int i = 0; i < 40; ++i)
        array.addRect(Rect(0, 0, 1, 1));
    // 66 + 40 * 12 = 546 floats, which passes 256 and 512 on the way.
    EXPECT_EQ(array.capacity(), 1024u) << "doubled as often as needed";
    array.clear();
    EXPECT_EQ(array.floatCount(), 0u);
    EXPECT_EQ(array.capacity(), 1024u);

    CoordinateBuffer buffer;
    // With a source rectangle both arrays grow together, and clear() must empty both.
    buffer.addRect(Rect(0, 0, 2, 2), Rect(1, 1, 2, 2));
    EXPECT_EQ(buffer.getVertexCount(), 6);
    EXPECT_EQ(buffer.getTextureCoordCount(), 6);
    buffer.clear();
    EXPECT_EQ(buffer.getVertexCount() + buffer.getTextureCoordCount(), 0);
}

} // namespace
