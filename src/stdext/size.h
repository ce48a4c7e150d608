// A 2-D size; -1 x -1 is the invalid size.
#pragma once

#include <istream>
#include <ostream>

#include "stdext/point.h"

// Holds a width and a height as one value, with arithmetic and tests that treat both parts alike.
// Nothing is checked or clamped on the way in: constructors, setters and operators store whatever
// they are given or compute, so a caller asks isValid or isEmpty when a result may have gone
// negative. The default pair of -1 takes part in arithmetic and comparison like other values.
template<class T>
class TSize {
public:
    constexpr TSize() : m_width(-1), m_height(-1) {}
    constexpr TSize(T width, T height) : m_width(width), m_height(height) {}
    // Explicit because it can lose data: going from float to int cuts toward zero, so 2.9 x 3.5
    // becomes 2 x 3.
    template<class U>
    constexpr explicit TSize(const TSize<U>& o)
        : m_width(static_cast<T>(o.width())), m_height(static_cast<T>(o.height()))
    {
    }

    constexpr T width() const { return m_width; }
    constexpr T height() const { return m_height; }
    constexpr void setWidth(T w) { m_width = w; }
    constexpr void setHeight(T h) { m_height = h; }
    constexpr void resize(T w, T h)
    {
        m_width = w;
        m_height = h;
    }

    constexpr bool isNull() const { return m_width == 0 && m_height == 0; }
    // Differs from isValid at zero: 0 x 5 is valid but empty. With float parts, a side of 0.5 also
    // counts as empty.
    constexpr bool isEmpty() const { return m_width < 1 || m_height < 1; }
    constexpr bool isValid() const { return m_width >= 0 && m_height >= 0; }
    // The product is formed in T, so an int result must fit in int. Two negative sides give a
    // positive area (-1 x -1 gives 1), so test validity first.
    constexpr T area() const { return m_width * m_height; }
    // Both sides are converted before the division, so 3 x 2 gives 1.5 rather than 1. A zero
    // height has no finite ratio.
    constexpr float ratio() const { return static_cast<float>(m_width) / static_cast<float>(m_height); }
    constexpr TPoint<T> toPoint() const { return TPoint<T>(m_width, m_height); }

    // Picks the larger value for each side on its own: 10 x 5 expanded to 4 x 8 gives 10 x 8,
    // which is neither input.
    constexpr TSize expandedTo(const TSize& o) const
    {
        return TSize(m_width > o.m_width ? m_width : o.m_width, m_height > o.m_height ? m_height : o.m_height);
    }
    constexpr TSize boundedTo(const TSize& o) const
    {
        return TSize(m_width < o.m_width ? m_width : o.m_width, m_height < o.m_height ? m_height : o.m_height);
    }

    constexpr TSize operator-() const { return TSize(-m_width, -m_height); }
    constexpr TSize operator+(const TSize& o) const { return TSize(m_width + o.m_width, m_height + o.m_height); }
    constexpr TSize operator-(const TSize& o) const { return TSize(m_width - o.m_width, m_height - o.m_height); }
    constexpr TSize operator*(const TSize& o) const { return TSize(m_width * o.m_width, m_height * o.m_height); }
    constexpr TSize operator/(const TSize& o) const { return TSize(m_width / o.m_width, m_height / o.m_height); }
    constexpr TSize operator*(T v) const { return TSize(m_width * v, m_height * v); }
    constexpr TSize operator/(T v) const { return TSize(m_width / v, m_height / v); }
    constexpr TSize& operator+=(const TSize& o)
    {
        m_width += o.m_width;
        m_height += o.m_height;
        return *this;
    }
    constexpr TSize& operator-=(const TSize& o)
    {
        m_width -= o.m_width;
        m_height -= o.m_height;
        return *this;
    }
    constexpr TSize& operator*=(T v)
    {
        m_width *= v;
        m_height *= v;
        return *this;
    }
    constexpr TSize& operator/=(T v)
    {
        m_width /= v;
        m_height /= v;
        return *this;
    }

    constexpr bool operator==(const TSize& o) const { return m_width == o.m_width && m_height == o.m_height; }
    constexpr bool operator!=(const TSize& o) const { return !(*this == o); }

private:
    T m_width, m_height;
};

using Size = TSize<int>;
using SizeF = TSize<float>;

// Text form: width and height separated by white space.
template<class T>
std::ostream& operator<<(std::ostream& out, const TSize<T>& s)
{
    return out << s.width() << " " << s.height();
}

template<class T>
std::istream& operator>>(std::istream& in, TSize<T>& s)
{
    // Read into locals first, so s keeps its old value unless both numbers were read.
    T w, h;
    if(in >> w >> h)
        s.resize(w, h);
    return in;
}
