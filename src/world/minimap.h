// The minimap (g_minimap): a record of every square ever seen, drawn in blocks and kept in QVMM files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "world/declarations.h"
#include "world/minimapblock.h"
#include "world/minimaptile.h"
#include "world/position.h"

class Minimap {
public:
    static constexpr int Floors = 16;

    // The squares a drawing of a screen rectangle, centre and scale shows, and where they start on screen;
    // worked out once for many conversions of the same drawing.
    struct Grid {
        Rect screen;
        Rect squares;
        Point offset;
        float scale = 0.0f;
        int z = 0;
    };
    // Nothing for an empty rectangle or a scale that is not finite and positive.
    static std::optional<Grid> makeGrid(const Rect& screenRect, const Position& mapCenter, float scale);
    // The screen point of a square's centre; (-1, -1) on another floor.
    static Point getTilePoint(const Grid& grid, const Position& pos);

    void clean();

    // Colours the squares not seen yet from a picture; its blocks are not saved.
    bool loadImage(const std::string& fileName, const Position& topLeft, float colorFactor);
    void saveImage(const std::string&, const Rect&) {}
    bool loadQvmm(const std::string& fileName);
    void saveQvmm(const std::string& fileName);

    // The record of a map tile (the default one for no tile), kept unless it is the default.
    void updateTile(const Position& pos, const TilePtr& tile);
    void updateTile(const Position& pos, const MinimapTile& tile);
    // The default record off the map and where no block exists.
    MinimapTile getTile(const Position& pos) const;

    void draw(const Rect& screenRect, const Position& mapCenter, float scale, const Color& color);
    // Conversions between map squares and screen points for a drawing of these arguments.
    Point getTilePoint(const Position& pos, const Rect& screenRect, const Position& mapCenter, float scale) const;
    Position getTilePosition(const Point& point, const Rect& screenRect, const Position& mapCenter, float scale) const;
    Rect getTileRect(const Position& pos, const Rect& screenRect, const Position& mapCenter, float scale) const;

private:
    static uint32_t blockIndex(int x, int y) { return (y / MinimapBlock::Side) * 1024 + x / MinimapBlock::Side; }
    MinimapBlock& getOrCreateBlock(const Position& pos);
    MinimapBlock* findBlock(const Position& pos);
    const MinimapBlock* findBlock(const Position& pos) const;

    std::array<std::unordered_map<uint32_t, MinimapBlock>, Floors> m_blocks;
};

extern Minimap g_minimap;
