// A rectangle of two inclusive corners; 0,0,-1,-1 is the null rectangle.
#pragma once

#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>

#include "stdext/point.h"
#include "stdext/size.h"

// Stores the first and last coordinate of each axis, both belonging to the rectangle, so x 10 with
// width 5 runs from 10 to 14. Sizes enter through farEdge and leave through extent, which undo
// each other unless a result had to be held to the range. Edge setters change the size, while the
// move functions carry the opposite edge along; alignIn and bind are built from those moves.
// Corners may be out of order, so the containment and combining functions work on normalized
// copies, and the combining ones first deal with null rectangles.
template<class T>
class TRect {
public:
    // Both extents come out as -1 - 0 + 1 = 0.
    constexpr TRect() : x1(0), y1(0), x2(-1), y2(-1) {}
    constexpr TRect(T x, T y, T width, T height) : x1(x), y1(y), x2(farEdge(x, width)), y2(farEdge(y, height)) {}
    // The second point is itself part of the rectangle: (0, 0) and (9, 9) make it 10 wide, the
    // same as (0, 0) with a size of 10 by 10.
    constexpr TRect(const TPoint<T>& topLeft, const TPoint<T>& bottomRight)
        : x1(topLeft.x), y1(topLeft.y), x2(bottomRight.x), y2(bottomRight.y)
    {
    }
    constexpr TRect(const TPoint<T>& topLeft, const TSize<T>& size)
        : x1(topLeft.x), y1(topLeft.y), x2(farEdge(topLeft.x, size.width())), y2(farEdge(topLeft.y, size.height()))
    {
    }
    // Converts the corners, not the size. From float to int each corner is truncated toward zero,
    // so 0.5 to 9.5 becomes 0 to 9.
    template<class U>
    constexpr explicit TRect(const TRect<U>& o)
        : x1(static_cast<T>(o.left())), y1(static_cast<T>(o.top())), x2(static_cast<T>(o.right())),
          y2(static_cast<T>(o.bottom()))
    {
    }

    // Position does not matter: a zero-sized rectangle at (5, 7) is null too. Both axes must have
    // zero extent, so 0 by 10 is empty but not null.
    constexpr bool isNull() const { return x2 == x1 - 1 && y2 == y1 - 1; }
    constexpr bool isEmpty() const { return x1 > x2 || y1 > y2; }
    constexpr bool isValid() const { return x1 <= x2 && y1 <= y2; }

    constexpr T left() const { return x1; }
    constexpr T top() const { return y1; }
    constexpr T right() const { return x2; }
    constexpr T bottom() const { return y2; }
    // Adds half the span to the left edge, so an int span of even width rounds toward that edge: 0
    // to 9 gives 4.
    constexpr T horizontalCenter() const { return x1 + (x2 - x1) / 2; }
    constexpr T verticalCenter() const { return y1 + (y2 - y1) / 2; }
    constexpr T x() const { return x1; }
    constexpr T y() const { return y1; }
    // Not an absolute value: with corners in reverse order, 10 to 5, the width is -4.
    constexpr T width() const { return extent(x1, x2); }
    constexpr T height() const { return extent(y1, y2); }
    constexpr TPoint<T> topLeft() const { return TPoint<T>(x1, y1); }
    constexpr TPoint<T> bottomRight() const { return TPoint<T>(x2, y2); }
    constexpr TPoint<T> topRight() const { return TPoint<T>(x2, y1); }
    constexpr TPoint<T> bottomLeft() const { return TPoint<T>(x1, y2); }
    constexpr TPoint<T> center() const { return TPoint<T>((x1 + x2) / 2, (y1 + y2) / 2); }
    constexpr TSize<T> size() const { return TSize<T>(width(), height()); }

    // Setting one edge leaves the opposite edge where it is.
    constexpr void setLeft(T pos) { x1 = pos; }
    constexpr void setTop(T pos) { y1 = pos; }
    constexpr void setRight(T pos) { x2 = pos; }
    constexpr void setBottom(T pos) { y2 = pos; }
    constexpr void setX(T x) { x1 = x; }
    constexpr void setY(T y) { y1 = y; }
    constexpr void setTopLeft(const TPoint<T>& p)
    {
        x1 = p.x;
        y1 = p.y;
    }
    constexpr void setBottomRight(const TPoint<T>& p)
    {
        x2 = p.x;
        y2 = p.y;
    }
    constexpr void setTopRight(const TPoint<T>& p)
    {
        x2 = p.x;
        y1 = p.y;
    }
    constexpr void setBottomLeft(const TPoint<T>& p)
    {
        x1 = p.x;
        y2 = p.y;
    }
    // The left edge stays. Width 0 puts the right edge one before the left one.
    constexpr void setWidth(T width) { x2 = farEdge(x1, width); }
    constexpr void setHeight(T height) { y2 = farEdge(y1, height); }
    constexpr void setSize(const TSize<T>& size)
    {
        setWidth(size.width());
        setHeight(size.height());
    }
    constexpr void setRect(T x, T y, T width, T height)
    {
        x1 = x;
        y1 = y;
        x2 = farEdge(x, width);
        y2 = farEdge(y, height);
    }
    // Takes inclusive edges where setRect takes a size: 0, 0, 9, 9 is 10 by 10 here and 9 by 9
    // there.
    constexpr void setCoords(T left, T top, T right, T bottom)
    {
        x1 = left;
        y1 = top;
        x2 = right;
        y2 = bottom;
    }

    // Moving keeps the size.
    constexpr void moveLeft(T pos)
    {
        // The right edge goes first, while x1 still holds the old position. Moving 10 to 14 to
        // position 20 shifts x2 by 10 to 24; with x1 set first the shift would be 0 and the width
        // would change.
        x2 += pos - x1;
        x1 = pos;
    }
    constexpr void moveTop(T pos)
    {
        y2 += pos - y1;
        y1 = pos;
    }
    constexpr void moveRight(T pos)
    {
        // Mirror of moveLeft: the distance is measured from the old x2, so x1 has to be shifted
        // before x2 is overwritten.
        x1 += pos - x2;
        x2 = pos;
    }
    constexpr void moveBottom(T pos)
    {
        y1 += pos - y2;
        y2 = pos;
    }
    constexpr void moveTo(T x, T y)
    {
        moveLeft(x);
        moveTop(y);
    }
    constexpr void moveTo(const TPoint<T>& p) { moveTo(p.x, p.y); }
    constexpr void moveTopLeft(const TPoint<T>& p)
    {
        moveLeft(p.x);
        moveTop(p.y);
    }
    constexpr void moveBottomRight(const TPoint<T>& p)
    {
        moveRight(p.x);
        moveBottom(p.y);
    }
    constexpr void moveTopRight(const TPoint<T>& p)
    {
        moveRight(p.x);
        moveTop(p.y);
    }
    constexpr void moveBottomLeft(const TPoint<T>& p)
    {
        moveLeft(p.x);
        moveBottom(p.y);
    }
    // Subtracts the same half span that horizontalCenter adds, so the two agree afterwards: 0 to 9
    // centred on 50 becomes 46 to 55, and 46 + 4 is 50.
    constexpr void moveHorizontalCenter(T x) { moveLeft(x - (x2 - x1) / 2); }
    constexpr void moveVerticalCenter(T y) { moveTop(y - (y2 - y1) / 2); }
    constexpr void moveCenter(const TPoint<T>& p)
    {
        moveHorizontalCenter(p.x);
        moveVerticalCenter(p.y);
    }

    constexpr void translate(T dx, T dy)
    {
        x1 += dx;
        y1 += dy;
        x2 += dx;
        y2 += dy;
    }
    constexpr void translate(const TPoint<T>& p) { translate(p.x, p.y); }
    constexpr TRect translated(T dx, T dy) const
    {
        TRect r = *this;
        r.translate(dx, dy);
        return r;
    }
    constexpr TRect translated(const TPoint<T>& p) const { return translated(p.x, p.y); }

    // The order is clockwise from the top. Positive amounts push an edge outward and negative ones
    // pull it in; shrinking by more than the size leaves the corners reversed.
    constexpr void expand(T top, T right, T bottom, T left)
    {
        y1 -= top;
        x2 += right;
        y2 += bottom;
        x1 -= left;
    }
    // Each side grows, so the size changes by twice the amount: 0 to 9 expanded by 1 is -1 to 10,
    // width 12.
    constexpr void expand(T add) { expand(add, add, add, add); }
    constexpr TRect expanded(T top, T right, T bottom, T left) const
    {
        TRect r = *this;
        r.expand(top, right, bottom, left);
        return r;
    }
    constexpr TRect expanded(T add) const { return expanded(add, add, add, add); }

    // Edges count as inside; an axis whose corners are reversed is taken in order.
    constexpr bool contains(const TPoint<T>& p, bool insideOnly = false) const
    {
        const TRect n = normalized();
        // Leaves out the edges themselves: for 0 to 9 only 1 to 8 passes on an int axis, and a
        // rectangle one or two wide contains no int point this way.
        if(insideOnly)
            return p.x > n.x1 && p.x < n.x2 && p.y > n.y1 && p.y < n.y2;
        return p.x >= n.x1 && p.x <= n.x2 && p.y >= n.y1 && p.y <= n.y2;
    }
    // Two opposite corners are enough, because the sides are parallel to the axes and everything
    // else in r lies between them.
    constexpr bool contains(const TRect& r) const { return contains(r.topLeft()) && contains(r.bottomRight()); }

    constexpr bool intersects(const TRect& o) const
    {
        // Without this test a null rectangle lying within another would count as a hit: at 5 it
        // runs 5 to 4, and against 0 to 9 both 5 <= 9 and 0 <= 4 hold.
        if(isNull() || o.isNull())
            return false;
        TRect a = normalized(), b = o.normalized();
        // Edges are inclusive, so one shared column is an overlap: 0 to 9 meets 9 to 12 but not 10
        // to 12.
        return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
    }

    // A null rectangle restricts nothing: the intersection with it is the other rectangle.
    constexpr TRect intersection(const TRect& o) const
    {
        if(isNull())
            return o;
        if(o.isNull())
            return *this;
        TRect a = normalized(), b = o.normalized();
        TRect r;
        // Takes the later start and the earlier end. Without overlap the start lands past the end:
        // 0 to 4 with 8 to 9 gives 8 to 4, which isEmpty reports.
        r.x1 = a.x1 > b.x1 ? a.x1 : b.x1;
        r.y1 = a.y1 > b.y1 ? a.y1 : b.y1;
        r.x2 = a.x2 < b.x2 ? a.x2 : b.x2;
        r.y2 = a.y2 < b.y2 ? a.y2 : b.y2;
        return r;
    }

    // Gives the smallest rectangle around both, gaps included: 0 to 4 with 8 to 9 gives 0 to 9. A
    // null rectangle adds nothing, so a union can be built up from a default rectangle.
    constexpr TRect united(const TRect& o) const
    {
        if(isNull())
            return o;
        if(o.isNull())
            return *this;
        TRect a = normalized(), b = o.normalized();
        TRect r;
        r.x1 = a.x1 < b.x1 ? a.x1 : b.x1;
        r.y1 = a.y1 < b.y1 ? a.y1 : b.y1;
        r.x2 = a.x2 > b.x2 ? a.x2 : b.x2;
        r.y2 = a.y2 > b.y2 ? a.y2 : b.y2;
        return r;
    }

    // Swaps an axis only when its extent is negative: 10 to 5 becomes 5 to 10. A zero extent, such
    // as 5 to 4, is kept, because swapping it would turn width 0 into width 2 and a null rectangle
    // into a real one.
    constexpr TRect normalized() const
    {
        TRect r = *this;
        // The first test keeps x1 - 1 from overflowing at the lowest coordinate.
        if(r.x2 < r.x1 && r.x2 < r.x1 - 1) {
            T s = r.x1;
            r.x1 = r.x2;
            r.x2 = s;
        }
        if(r.y2 < r.y1 && r.y2 < r.y1 - 1) {
            T s = r.y1;
            r.y1 = r.y2;
            r.y2 = s;
        }
        return r;
    }

    // Moves the rectangle inside outer by alignment flags (left 1, right 2, top 4,
    // bottom 8, horizontal centre 16, vertical centre 32); other values leave it.
    constexpr void alignIn(const TRect& outer, int flags)
    {
        const TPoint<T> c = outer.center();
        // Matches whole sums of one horizontal and one vertical flag: 5 is left and top, 20
        // horizontal centre and top, 34 right and vertical centre. A lone 4 reaches the default.
        // The size is kept, so a larger rectangle sticks out of outer.
        switch(flags) {
        case 5:
            moveTopLeft(outer.topLeft());
            break;
        case 6:
            moveTopRight(outer.topRight());
            break;
        case 9:
            moveBottomLeft(outer.bottomLeft());
            break;
        case 10:
            moveBottomRight(outer.bottomRight());
            break;
        case 20:
            moveTop(outer.y1);
            moveHorizontalCenter(c.x);
            break;
        case 24:
            moveBottom(outer.y2);
            moveHorizontalCenter(c.x);
            break;
        case 33:
            moveLeft(outer.x1);
            moveVerticalCenter(c.y);
            break;
        case 34:
            moveRight(outer.x2);
            moveVerticalCenter(c.y);
            break;
        case 48:
            moveCenter(c);
            break;
        default:
            break;
        }
    }

    // Moves the rectangle, keeping its size, so that it lies inside bounds where it fits.
    constexpr void bind(const TRect& bounds)
    {
        if(isNull() || bounds.isNull())
            return;
        // Right and bottom come first so that left and top win when the rectangle is too large.
        // With bounds 0 to 9, one at 0 to 19 is moved to -10 to 9, then back to 0 to 19, and
        // overhangs on the right.
        if(x2 > bounds.x2)
            moveRight(bounds.x2);
        if(y2 > bounds.y2)
            moveBottom(bounds.y2);
        if(x1 < bounds.x1)
            moveLeft(bounds.x1);
        if(y1 < bounds.y1)
            moveTop(bounds.y1);
    }

    // Compares corners, so two null rectangles at different positions are not equal.
    constexpr bool operator==(const TRect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
    constexpr bool operator!=(const TRect& o) const { return !(*this == o); }

private:
    // Integer edges and extents are worked out wide and held to T's range: a width or a position near
    // the ends of the range (from a data file, say) must not wrap round to the other end.
    static constexpr bool narrowInteger = std::is_integral_v<T> && sizeof(T) < sizeof(long long);
    // Clamps while the value is still wide; after the cast the excess would already be lost.
    static constexpr T held(long long value)
    {
        return static_cast<T>(
            std::clamp<long long>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }
    // Start 2147483647 with length 10 is held at 2147483647, so the width reads back as 1. The
    // float branch stays in T, since going through long long would drop fractions.
    static constexpr T farEdge(T start, T length)
    {
        if constexpr(narrowInteger)
            return held(static_cast<long long>(start) + length - 1);
        else
            return start + length - 1;
    }
    // The full int range spans 4294967296 values and is held at 2147483647.
    static constexpr T extent(T first, T last)
    {
        if constexpr(narrowInteger)
            return held(static_cast<long long>(last) - first + 1);
        else
            return last - first + 1;
    }

    T x1, y1, x2, y2;
};

using Rect = TRect<int>;
using RectF = TRect<float>;

// Text form: x, y, width and height separated by white space.
template<class T>
std::ostream& operator<<(std::ostream& out, const TRect<T>& r)
{
    // Writes the size rather than the far corner, which is the form the reading operator passes to
    // setRect.
    return out << r.left() << " " << r.top() << " " << r.width() << " " << r.height();
}

template<class T>
std::istream& operator>>(std::istream& in, TRect<T>& r)
{
    // All four numbers must be read before r changes. 10 10 5 5 gives the corners 10, 10 and 14,
    // 14.
    T x, y, w, h;
    if(in >> x >> y >> w >> h)
        r.setRect(x, y, w, h);
    return in;
}
