// A place in the game world: a square of the map, or a slot of a container or of the inventory.
#pragma once

#include <cstdint>
#include <ostream>

#include "world/const.h"

class Position {
public:
    // The default is the invalid position, which scripts see as nil.
    Position() = default;
    Position(int32_t x, int32_t y, int16_t z) : x(x), y(y), z(z) {}

    bool isValid() const { return !(x == 65535 && y == 65535 && z == 255); }
    // A square of the map; container and inventory slots lie outside it.
    bool isMapPosition() const { return x >= 0 && x <= 65534 && y >= 0 && y <= 65534 && z >= 0 && z <= 15; }

    bool operator==(const Position& other) const = default;

    // One step away; z stays, and a value that is no direction stays put.
    Position adjacent(Qvc::Direction direction) const
    {
        Position next = *this;
        switch(direction) {
        case Qvc::North:
            --next.y;
            break;
        case Qvc::East:
            ++next.x;
            break;
        case Qvc::South:
            ++next.y;
            break;
        case Qvc::West:
            --next.x;
            break;
        case Qvc::NorthEast:
            ++next.x, --next.y;
            break;
        case Qvc::SouthEast:
            ++next.x, ++next.y;
            break;
        case Qvc::SouthWest:
            --next.x, ++next.y;
            break;
        case Qvc::NorthWest:
            --next.x, --next.y;
            break;
        default:
            break;
        }
        return next;
    }

    int32_t x = 65535;
    int32_t y = 65535;
    int16_t z = 255;
};

// Text form: x, y and z in decimal, separated by single blanks.
inline std::ostream& operator<<(std::ostream& out, const Position& position)
{
    return out << position.x << ' ' << position.y << ' ' << position.z;
}
