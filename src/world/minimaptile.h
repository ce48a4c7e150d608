// One square as the minimap remembers it: seen, walkable and pathable flags, colour index, ground speed.
#pragma once

#include <cstdint>

enum MinimapTileFlags : uint8_t {
    MinimapTileWasSeen = 1,
    MinimapTileNotPathable = 2,
    MinimapTileNotWalkable = 4,
};

// Three bytes, in the order the minimap file keeps them.
struct MinimapTile {
    uint8_t flags = 0;
    // An index of the 6 x 6 x 6 colour cube; 255 for none.
    uint8_t color = 255;
    // Ground speed / 10, rounded up.
    uint8_t speed = 10;

    bool hasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    bool isWalkable() const { return !hasFlag(MinimapTileNotWalkable); }
    bool isPathable() const { return !hasFlag(MinimapTileNotPathable); }
    int getSpeed() const { return speed * 10; }

    bool operator==(const MinimapTile&) const = default;
};

static_assert(sizeof(MinimapTile) == 3, "a block's tiles are written as they lie in memory");
