// The hash of a map position for the map-editing tables, computed in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "world/position.h"

// (x * 8192 + y) * 16 + z overflows 32 bits within the map's range.
struct PositionHash64 {
    size_t operator()(const Position& p) const
    {
        return static_cast<size_t>((int64_t(p.x) * 8192 + int64_t(p.y)) * 16 + int64_t(p.z));
    }
};

// Writers visit positions floor first, then row, then column: saves are reproducible.
struct PositionZyxOrder {
    bool operator()(const Position& a, const Position& b) const
    {
        if(a.z != b.z)
            return a.z < b.z;
        if(a.y != b.y)
            return a.y < b.y;
        return a.x < b.x;
    }
};

// x, y and z in decimal separated by single blanks.
inline std::string positionText(const Position& p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z);
}
