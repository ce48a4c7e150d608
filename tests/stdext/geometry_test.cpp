// Points, sizes, rectangles and the 3 x 3 matrix.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "stdext/matrix.h"
#include "stdext/rect.h"

// Fixes the integer conventions of points, sizes and rectangles that callers count on, then the
// element order of the matrix. A rectangle includes its right and bottom edges, so its width is
// right - left + 1, and the default one has size 0 x 0 with its right edge at -1. A default Size
// is -1 x -1 and invalid, while 0 x 0 is valid. Later tests apply these rules at the limits of
// int, to reversed corners, and to intersection and alignment.
TEST(Geometry, PointAndSize)
{
    EXPECT_EQ(Point(1, 2) + Point(3, 4), Point(4, 6));
    EXPECT_EQ(Point(1, 2) * 3, Point(3, 6));
    EXPECT_EQ(Point(-3, 4).manhattanLength(), 7);
    EXPECT_FLOAT_EQ(Point(3, 4).length(), 5.0f);
    EXPECT_EQ(PointF(Point(2, -1)), PointF(2.0f, -1.0f));
    EXPECT_TRUE(Point().isNull());

    EXPECT_FALSE(Size().isValid());
    EXPECT_EQ(Size(), Size(-1, -1));
    EXPECT_TRUE(Size(0, 0).isValid());
    EXPECT_TRUE(Size(0, 5).isEmpty());
    EXPECT_EQ(Size(3, 4).area(), 12);
    EXPECT_EQ(Size(3, 9).expandedTo(Size(5, 2)), Size(5, 9));
    EXPECT_EQ(Size(3, 9).boundedTo(Size(5, 2)), Size(3, 2));
}

TEST(Geometry, RectCornersAreInclusive)
{
    const Rect null;
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isValid());
    EXPECT_EQ(null, Rect(0, 0, 0, 0));
    EXPECT_EQ(null.size(), Size(0, 0));
    EXPECT_EQ(null.right(), -1);

    Rect r(10, 20, 5, 3);
    EXPECT_EQ(r.right(), 14);
    EXPECT_EQ(r.bottom(), 22);
    EXPECT_EQ(r.width(), 5);
    EXPECT_EQ(r.size(), Size(5, 3));
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(Rect(Point(10, 20), Point(14, 22)), r);
    EXPECT_EQ(Rect(Point(10, 20), Size(5, 3)), r);

    r.moveTo(0, 0);
    EXPECT_EQ(r, Rect(0, 0, 5, 3));
    // Moves one edge and keeps the left one, so the width becomes 9 - 0 + 1 = 10. expand(1) then
    // pushes all four edges outwards, adding 2 to each extent.
    r.setRight(9);
    EXPECT_EQ(r.width(), 10);
    r.expand(1);
    EXPECT_EQ(r, Rect(-1, -1, 12, 5));
}

TEST(Geometry, RectEdgesAndExtentsNearTheEndsOfIntAreHeldToIt)
{
    // top and bottom are the limits of int here, not edges of a rectangle.
    constexpr int top = std::numeric_limits<int>::max();
    constexpr int bottom = std::numeric_limits<int>::min();
    struct Case {
        Rect rect;
        Point bottomRight;
        Size size;
    };
    // In the first row 10 + top - 1 would overflow, so the right edge stops at top and the width
    // shrinks to top - 10 + 1. In the second only the y axis is cut, since -5 + top - 1 still
    // fits. The third is held at the lower limit and comes out one wide. In the last the corners
    // fit, but the width between them does not.
    const Case cases[] = {
        {Rect(10, 0, top, 1), Point(top, 0), Size(top - 10 + 1, 1)},
        {Rect(Point(-5, 3), Size(top, top)), Point(top - 6, top), Size(top, top - 2)},
        {Rect(bottom, bottom, -5, -5), Point(bottom, bottom), Size(1, 1)},
        {Rect(Point(bottom, -1), Point(top, 0)), Point(top, 0), Size(top, 2)},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(c.rect.bottomRight(), c.bottomRight) << c.rect;
        EXPECT_EQ(c.rect.size(), c.size) << c.rect;
    }
    // Reading from a stream and setSize have to apply the same limits as the constructors.
    Rect parsed;
    std::istringstream("10 0 2147483647 1") >> parsed;
    EXPECT_EQ(parsed, Rect(10, 0, top, 1));
    parsed.setSize(Size(top, top));
    EXPECT_EQ(parsed.bottomRight(), Point(top, top - 1));
}

TEST(Geometry, RectContainsEdgesAndSwapsReversedAxes)
{
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point(0, 0)));
    EXPECT_TRUE(r.contains(Point(9, 9)));
    EXPECT_FALSE(r.contains(Point(10, 9)));
    EXPECT_FALSE(r.contains(Point(-1, 0)));
    // The second argument leaves out the edges, so a corner no longer counts as inside.
    EXPECT_FALSE(r.contains(Point(0, 0), true));
    EXPECT_TRUE(r.contains(Point(5, 5), true));

    Rect reversed;
    reversed.setCoords(9, 9, 0, 0);
    EXPECT_TRUE(reversed.contains(Point(5, 5)));
    EXPECT_TRUE(reversed.contains(Point(0, 9)));
    // Taken as reversed corners, 0 and -1 would enclose the origin, so a null rectangle needs its
    // own answer.
    EXPECT_FALSE(Rect().contains(Point(0, 0)));

    // Edges at the lowest coordinate are tested without overflowing.
    constexpr int lowest = std::numeric_limits<int>::min();
    Rect low;
    low.setCoords(lowest, lowest, 0, 0);
    EXPECT_TRUE(low.contains(Point(lowest, -1)));
    EXPECT_FALSE(low.contains(Point(1, 0)));
}

TEST(Geometry, RectIntersectionTreatsNullAsNoRestriction)
{
    const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 2, 2);
    // The shared columns are 5 to 9, both included, which makes 5.
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_EQ(a.intersection(Rect()), a);
    EXPECT_EQ(Rect().intersection(b), b);
    EXPECT_FALSE(a.intersection(far).isValid());
    EXPECT_TRUE(a.intersects(b));
    EXPECT_FALSE(a.intersects(far));
    EXPECT_EQ(a.united(far), Rect(0, 0, 22, 22));

    Rect reversed;
    reversed.setCoords(14, 14, 5, 5);
    EXPECT_EQ(a.intersection(reversed), Rect(5, 5, 5, 5));
}

TEST(Geometry, RectCentreAndAlignment)
{
    Rect r(0, 0, 4, 2);
    // The centre comes from inclusive corners: (0 + 3) / 2 = 1 and (0 + 1) / 2 = 0, so the top
    // left lands on (10 - 1, 10 - 0).
    r.moveCenter(Point(10, 10));
    EXPECT_EQ(r.topLeft(), Point(9, 10));

    const Rect outer(0, 0, 101, 51);
    struct Case {
        int flags;
        Point topLeft;
    };
    // The far positions are 101 - 10 = 91 and 51 - 5 = 46. Centring matches the centre points: 50
    // - 4 = 46 across, where halving the free space of 91 would give 45. The last two rows have to
    // leave the rectangle where it was.
    const Case cases[] = {
        {5, {0, 0}},   {6, {91, 0}},   {9, {0, 46}},   {10, {91, 46}}, {20, {46, 0}}, {24, {46, 46}},
        {33, {0, 23}}, {34, {91, 23}}, {48, {46, 23}}, {1, {7, 7}},    {0, {7, 7}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Rect inner(7, 7, 10, 5);
        inner.alignIn(outer, c.flags);
        EXPECT_EQ(inner.topLeft(), c.topLeft);
        EXPECT_EQ(inner.size(), Size(10, 5));
    }

    // Sticks out on the right and at the top; bind shifts it inside without changing its size.
    Rect popup(95, -3, 10, 10);
    popup.bind(outer);
    EXPECT_EQ(popup, Rect(91, 0, 10, 10));
}

TEST(Geometry, MatrixMapsRowVectors)
{
    const Matrix3 t = Matrix3::translation(10, 20);
    const Matrix3 s = Matrix3::scaling(2, 3);
    EXPECT_EQ(t.map(PointF(1, 1)), PointF(11, 21));
    EXPECT_EQ(t[6], 10.0f);
    EXPECT_EQ(t[7], 20.0f);
    // Scale first, then translate.
    EXPECT_EQ((s * t).map(PointF(1, 1)), PointF(12, 23));
    // The other order scales the translated point: (11, 21) becomes (22, 63).
    EXPECT_EQ((t * s).map(PointF(1, 1)), PointF(22, 63));
    EXPECT_EQ(Matrix3() * t, t);
    EXPECT_TRUE(Matrix3::identity().isIdentity());
    EXPECT_EQ(t.transposed().transposed(), t);
    EXPECT_EQ(t.transposed()(0, 2), 10.0f);

    const Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Unequal elements expose a mix-up of rows and columns. The first result is 1*1 + 2*4 + 3*7 =
    // 30.
    EXPECT_EQ(m * m, Matrix3(30, 36, 42, 66, 81, 96, 102, 126, 150));
    EXPECT_EQ(m.data()[5], 6.0f);
}
