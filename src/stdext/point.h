// A 2-D point of int or float coordinates.
#pragma once

#include <cmath>
#include <istream>
#include <ostream>

// Does component-wise arithmetic on a coordinate pair and reads and writes it as text. The plain
// operators return new points, while the compound ones change the point in place and return it for
// chaining. Results stay in T, so an int point divides with truncation; length and distance are
// the exception and come back as float. Conversion between coordinate types has to be written out.
template<class T>
class TPoint {
public:
    constexpr TPoint() : x(0), y(0) {}
    constexpr TPoint(T x, T y) : x(x), y(y) {}
    // Explicit because it can lose data: going from float to int, 2.7 becomes 2 and -2.7 becomes
    // -2.
    template<class U>
    constexpr explicit TPoint(const TPoint<U>& o) : x(static_cast<T>(o.x)), y(static_cast<T>(o.y))
    {
    }

    // The origin is the null point, so null cannot be told apart from a real position at 0, 0.
    constexpr bool isNull() const { return x == 0 && y == 0; }
    constexpr T manhattanLength() const { return (x < 0 ? -x : x) + (y < 0 ? -y : y); }
    // The squares are summed in T and only then turned into a float: (3, 4) gives 25, then 5.
    float length() const { return std::sqrt(static_cast<float>(x * x + y * y)); }
    float distanceFrom(const TPoint& o) const { return (*this - o).length(); }

    constexpr TPoint operator-() const { return TPoint(-x, -y); }
    constexpr TPoint operator+(const TPoint& o) const { return TPoint(x + o.x, y + o.y); }
    constexpr TPoint operator-(const TPoint& o) const { return TPoint(x - o.x, y - o.y); }
    constexpr TPoint operator*(const TPoint& o) const { return TPoint(x * o.x, y * o.y); }
    constexpr TPoint operator/(const TPoint& o) const { return TPoint(x / o.x, y / o.y); }
    constexpr TPoint operator*(T v) const { return TPoint(x * v, y * v); }
    // For int, (7, -7) / 2 gives (3, -3). An int divisor must not be zero.
    constexpr TPoint operator/(T v) const { return TPoint(x / v, y / v); }
    constexpr TPoint operator+(T v) const { return TPoint(x + v, y + v); }
    constexpr TPoint operator-(T v) const { return TPoint(x - v, y - v); }
    constexpr TPoint& operator+=(const TPoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr TPoint& operator-=(const TPoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr TPoint& operator*=(T v)
    {
        x *= v;
        y *= v;
        return *this;
    }
    constexpr TPoint& operator/=(T v)
    {
        x /= v;
        y /= v;
        return *this;
    }

    constexpr bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const TPoint& o) const { return !(*this == o); }

    T x, y;
};

using Point = TPoint<int>;
using PointF = TPoint<float>;

// Text form: the two coordinates separated by white space.
template<class T>
std::ostream& operator<<(std::ostream& out, const TPoint<T>& p)
{
    return out << p.x << " " << p.y;
}

template<class T>
std::istream& operator>>(std::istream& in, TPoint<T>& p)
{
    // Read into locals first, so a failed read leaves p as it was and the stream in its failed
    // state.
    T x, y;
    if(in >> x >> y)
        p = TPoint<T>(x, y);
    return in;
}
