// A 3 x 3 float matrix stored row by row, the 2-D translation in the third row.
// Used by the painters (graphics) for their transforms.
#pragma once

#include <array>

#include "stdext/point.h"

// Points are row vectors: (x, y, 1) * M, so A * B applies A first. The nine floats
// go to OpenGL in this order without transposition.
class Matrix3 {
public:
    constexpr Matrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    constexpr Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
    {
    }

    static constexpr Matrix3 identity() { return Matrix3(); }
    static constexpr Matrix3 translation(float x, float y) { return Matrix3(1, 0, 0, 0, 1, 0, x, y, 1); }
    static constexpr Matrix3 scaling(float x, float y) { return Matrix3(x, 0, 0, 0, y, 0, 0, 0, 1); }

    constexpr bool isIdentity() const { return *this == Matrix3(); }

    constexpr Matrix3 transposed() const { return Matrix3(m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]); }

    constexpr PointF map(const PointF& p) const
    {
        return PointF(m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]);
    }

    constexpr Matrix3 operator*(const Matrix3& o) const
    {
        Matrix3 r;
        for(int i = 0; i < 3; ++i)
            for(int j = 0; j < 3; ++j)
                r.m[i * 3 + j] = m[i * 3] * o.m[j] + m[i * 3 + 1] * o.m[3 + j] + m[i * 3 + 2] * o.m[6 + j];
        return r;
    }
    constexpr Matrix3& operator*=(const Matrix3& o) { return *this = *this * o; }

    constexpr float& operator[](int i) { return m[i]; }
    constexpr float operator[](int i) const { return m[i]; }
    constexpr float& operator()(int row, int column) { return m[row * 3 + column]; }
    constexpr float operator()(int row, int column) const { return m[row * 3 + column]; }
    constexpr const float* data() const { return m.data(); }
    constexpr float* data() { return m.data(); }

    constexpr bool operator==(const Matrix3& o) const { return m == o.m; }
    constexpr bool operator!=(const Matrix3& o) const { return !(*this == o); }

private:
    std::array<float, 9> m;
};
