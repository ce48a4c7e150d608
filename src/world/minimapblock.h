// 64 x 64 squares of one floor of the minimap, with the texture they are drawn from.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/declarations.h"
#include "world/minimaptile.h"

class MinimapBlock {
public:
    static constexpr int Side = 64;
    static constexpr int TileCount = Side * Side;
    static constexpr int ByteCount = TileCount * static_cast<int>(sizeof(MinimapTile));

    // Out of line: the texture's type is known only there.
    MinimapBlock();
    ~MinimapBlock();
    MinimapBlock(const MinimapBlock&) = delete;
    MinimapBlock& operator=(const MinimapBlock&) = delete;

    static int tileIndex(int x, int y) { return (y % Side) * Side + (x % Side); }

    MinimapTile& getTile(int x, int y) { return m_tiles[tileIndex(x, y)]; }
    const MinimapTile& getTile(int x, int y) const { return m_tiles[tileIndex(x, y)]; }
    // Stores the tile; the texture is out of date only when the colour changed.
    void updateTile(int x, int y, const MinimapTile& tile);

    // The tiles as ByteCount bytes in tile-index order.
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(m_tiles.data()); }
    void setBytes(const uint8_t* bytes);

    // Brings the texture up to date: null when no square has a colour.
    const TexturePtr& getTexture();

    void justSaw() { m_wasSeen = true; }
    bool wasSeen() const { return m_wasSeen; }
    void mustUpdate() { m_mustUpdate = true; }

private:
    std::array<MinimapTile, TileCount> m_tiles{};
    TexturePtr m_texture;
    bool m_mustUpdate = true;
    bool m_wasSeen = false;
};
