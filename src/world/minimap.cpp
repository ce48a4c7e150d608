// The minimap's squares and blocks, its drawing and the conversions that go with it, and pictures read into it.
#include "world/minimap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/logger.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "image/image.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/math.h"
#include "world/tile.h"

namespace {

// The squares that a drawing of a screen rectangle shows, and how far the drawing is shifted so
// that the squares fill it.
struct MapArea {
    Rect squares;
    Point offset;
};

// Nothing for an empty rectangle, and for a scale that is not finite and positive, which would
// give no squares or endless ones.
std::optional<MapArea> mapArea(const Rect& screenRect, const Position& center, float scale)
{
    // The comparison runs before any division by the scale, so draw and the conversions can rely
    // on a usable area whenever one is returned.
    if(!screenRect.isValid() || !std::isfinite(scale) || scale <= 0.0f)
        return std::nullopt;
    // The width is rounded down and the height up. A 100 x 100 rectangle at scale 32 gives w = 3
    // and h = 4, so with the centre at (1000, 1000) both left and top are 999.
    const int w = stdext::truncate_to_int(screenRect.width() / static_cast<double>(scale));
    const int h = stdext::truncate_to_int(std::ceil(screenRect.height() / static_cast<double>(scale)));
    const int left = stdext::clamp_to_int(int64_t(center.x) - (w - 1) / 2);
    const int top = stdext::clamp_to_int(int64_t(center.y) - (h - 1) / 2);
    MapArea area;
    area.squares = Rect(left, top, w, h);
    // Half of what the squares measure beyond the rectangle, negative where they fall short. With
    // the 3 x 4 squares above, x is (96 - 100) / 2 = -2 and y is (128 - 100) / 2 = 14. Callers
    // subtract it to get to the screen and add it to get back.
    area.offset.x =
        stdext::truncate_to_int((int64_t(stdext::truncate_to_int(double(w) * scale)) - screenRect.width()) * 0.5);
    area.offset.y =
        stdext::truncate_to_int((int64_t(stdext::truncate_to_int(double(h) * scale)) - screenRect.height()) * 0.5);
    return area;
}

// The 8-bit colour of a picture channel times the colour factor.
int channelLevel(uint8_t channel, float colorFactor)
{
    // The mask wraps instead of saturating: a product of 400 becomes 144, which is level 2.
    // Dividing by 51 maps 0..255 to the levels 0..5 of the colour cube.
    const float product = channel / 255.0f * colorFactor * 255.0f;
    return (stdext::truncate_to_int(product) & 0xFF) / 51;
}

// Levels 1, 0 and 4 of red, green and blue: 1 * 36 + 0 * 6 + 4 = 40.
constexpr uint8_t IgnoredPictureColor = 40; // #3300cc

} // namespace

// Destroys the blocks, so a reference or pointer from getOrCreateBlock or findBlock must not be
// kept across this call.
void Minimap::clean()
{
    for(auto& floor : m_blocks)
        floor.clear();
}

// The floor is not checked here: callers must have ruled out positions off the map. A new block
// starts with default records. At (1000, 2000) the key is 31 * 1024 + 15 = 31759.
MinimapBlock& Minimap::getOrCreateBlock(const Position& pos)
{
    return m_blocks[pos.z][blockIndex(pos.x, pos.y)];
}

// Looks up without inserting, so reading an unknown area creates no blocks. The floor must be in
// range here too.
MinimapBlock* Minimap::findBlock(const Position& pos)
{
    auto& floor = m_blocks[pos.z];
    const auto it = floor.find(blockIndex(pos.x, pos.y));
    return it == floor.end() ? nullptr : &it->second;
}

const MinimapBlock* Minimap::findBlock(const Position& pos) const
{
    // The cast is harmless because the other overload does nothing but a lookup.
    return const_cast<Minimap*>(this)->findBlock(pos);
}

void Minimap::updateTile(const Position& pos, const TilePtr& tile)
{
    // Without a tile this stays the default record, which the other overload drops, so a tile that
    // disappears does not erase what is remembered of its square.
    MinimapTile record;
    if(tile) {
        // Creatures come and go: they never make a square unwalkable here.
        record.flags = MinimapTileWasSeen;
        if(!tile->isWalkable(true))
            record.flags |= MinimapTileNotWalkable;
        if(!tile->isPathable())
            record.flags |= MinimapTileNotPathable;
        record.color = tile->getMinimapColorByte();
        // Rounds up to tens: 150 gives 15 and 151 gives 16. The clamp keeps the result within the
        // byte, so speeds above 2550 are remembered as 2550.
        record.speed = static_cast<uint8_t>(std::clamp((tile->getGroundSpeed() + 9) / 10, 0, 255));
    }
    updateTile(pos, record);
}

void Minimap::updateTile(const Position& pos, const MinimapTile& tile)
{
    // A record made from a tile has the seen flag and so differs from the default. Testing before
    // the block is fetched keeps empty records from creating blocks.
    if(!pos.isMapPosition() || tile == MinimapTile())
        return;
    MinimapBlock& block = getOrCreateBlock(pos);
    block.updateTile(pos.x, pos.y, tile);
    // saveQvmm writes just the blocks marked this way.
    block.justSaw();
}

MinimapTile Minimap::getTile(const Position& pos) const
{
    if(!pos.isMapPosition())
        return MinimapTile();
    const MinimapBlock* block = findBlock(pos);
    return block ? block->getTile(pos.x, pos.y) : MinimapTile();
}

void Minimap::draw(const Rect& screenRect, const Position& mapCenter, float scale, const Color& color)
{
    const std::optional<MapArea> area = mapArea(screenRect, mapCenter, scale);
    if(!area)
        return;

    // The early return lies before this, so each pushState meets its popState.
    g_painter->pushState();
    g_painter->setColor(color);
    // The background shows wherever a block is absent or a square has no colour. White is set
    // afterwards so that the textures are not tinted by it.
    g_painter->fillRect(screenRect);
    g_painter->setColor(Color::white);
    g_painter->setClipRect(screenRect);

    const double blockSide = MinimapBlock::Side * static_cast<double>(scale);
    // A block of at most one pixel is not worth a texture, and the step between blocks must be at
    // least one whole pixel. The centre is tested because its floor indexes m_blocks below.
    if(blockSide > 1.0 && mapCenter.isMapPosition()) {
        const Rect& squares = area->squares;
        // Goes back to the start of the block holding the first square. With left = 100 the origin
        // is 64, and at scale 2 drawing starts 72 pixels before the first square's place. A
        // negative left rounds towards zero instead: -10 gives origin 0, and start then lies to
        // the right by 10 squares.
        const Point origin(squares.left() - squares.left() % MinimapBlock::Side,
                           squares.top() - squares.top() % MinimapBlock::Side);
        const Point start(stdext::clamp_to_int(int64_t(screenRect.left()) - area->offset.x -
                                               stdext::truncate_to_int((int64_t(squares.left()) - origin.x) *
                                                                       static_cast<double>(scale))),
                          stdext::clamp_to_int(int64_t(screenRect.top()) - area->offset.y -
                                               stdext::truncate_to_int((int64_t(squares.top()) - origin.y) *
                                                                       static_cast<double>(scale))));
        const int side = stdext::truncate_to_int(blockSide);
        const Rect source(0, 0, MinimapBlock::Side, MinimapBlock::Side);
        auto& floor = m_blocks[mapCenter.z];

        int blockY = origin.y;
        for(int y = start.y; y < screenRect.bottom() && blockY <= 65535;
            y = stdext::truncate_to_int(y + blockSide), blockY += MinimapBlock::Side) {
            // Negative squares have no valid block key. The loop header still advances both the
            // square and the screen coordinate, so later blocks keep their places.
            if(blockY < 0)
                continue;
            int blockX = origin.x;
            for(int x = start.x; x < screenRect.right() && blockX <= 65535;
                x = stdext::truncate_to_int(x + blockSide), blockX += MinimapBlock::Side) {
                if(blockX < 0)
                    continue;
                const auto it = floor.find(blockIndex(blockX, blockY));
                if(it == floor.end())
                    continue;
                // May rebuild the texture here, which is why drawing needs non-const blocks.
                const TexturePtr& texture = it->second.getTexture();
                if(!texture)
                    continue;
                // Smoothing suits a shrunken map, while enlarged squares keep hard edges. It is
                // set at each drawing because the same texture can be drawn at different scales.
                texture->setSmooth(scale < 1.0f);
                g_painter->drawTexturedRect(Rect(x, y, side, side), texture, source);
            }
        }
    }

    g_painter->popState();
}

std::optional<Minimap::Grid> Minimap::makeGrid(const Rect& screenRect, const Position& mapCenter, float scale)
{
    // Uses the same area as draw, so converted points match the picture on screen.
    const std::optional<MapArea> area = mapArea(screenRect, mapCenter, scale);
    if(!area)
        return std::nullopt;
    return Grid{screenRect, area->squares, area->offset, scale, mapCenter.z};
}

Point Minimap::getTilePoint(const Grid& grid, const Position& pos)
{
    if(pos.z != grid.z)
        return Point(-1, -1);
    // Half a square in whole pixels, 16 at scale 32 and 0 below scale 2. In the example of
    // mapArea, with the screen starting at 0, square x = 1000 lands at 32 + 2 + 16 = 50, the
    // middle of the rectangle.
    const int64_t centring = stdext::truncate_to_int(stdext::truncate_to_int(grid.scale) * 0.5);
    const auto axis = [&](int32_t square, int mapStart, int screenStart, int offset) {
        return stdext::clamp_to_int(
            int64_t(screenStart) +
            stdext::truncate_to_int((int64_t(square) - mapStart) * static_cast<double>(grid.scale)) - offset +
            centring);
    };
    return Point(axis(pos.x, grid.squares.left(), grid.screen.left(), grid.offset.x),
                 axis(pos.y, grid.squares.top(), grid.screen.top(), grid.offset.y));
}

Point Minimap::getTilePoint(const Position& pos, const Rect& screenRect, const Position& mapCenter, float scale) const
{
    const std::optional<Grid> grid = makeGrid(screenRect, mapCenter, scale);
    return grid ? getTilePoint(*grid, pos) : Point(-1, -1);
}

Position Minimap::getTilePosition(const Point& point, const Rect& screenRect, const Position& mapCenter,
                                  float scale) const
{
    const std::optional<MapArea> area = mapArea(screenRect, mapCenter, scale);
    if(!area)
        return Position();
    // Reverses getTilePoint without the centring: x = 50 in that example gives (50 - 2) / 32, cut
    // to 1, hence square 999 + 1 = 1000.
    const auto axis = [&](int coordinate, int mapStart, int screenStart, int offset) {
        const int64_t square =
            mapStart +
            int64_t(stdext::truncate_to_int((int64_t(coordinate) - screenStart + offset) / static_cast<double>(scale)));
        // The cast wraps around the map's edge: square -3 becomes 65533.
        return static_cast<uint16_t>(square);
    };
    return Position(axis(point.x, area->squares.left(), screenRect.left(), area->offset.x),
                    axis(point.y, area->squares.top(), screenRect.top(), area->offset.y), mapCenter.z);
}

Rect Minimap::getTileRect(const Position& pos, const Rect& screenRect, const Position& mapCenter, float scale) const
{
    // Without this test the (-1, -1) of getTilePoint would become a rectangle around that point.
    if(!mapArea(screenRect, mapCenter, scale) || pos.z != mapCenter.z)
        return Rect();
    // The side is 32 pixels times the scale, not the size of one drawn square. At scale 1 it is
    // 32, and the rectangle starts 15 pixels before the point.
    const int side = stdext::truncate_to_int(32.0 * scale);
    const Point point = getTilePoint(pos, screenRect, mapCenter, scale);
    const int left = stdext::clamp_to_int(int64_t(point.x) - (side - 1) / 2);
    const int top = stdext::clamp_to_int(int64_t(point.y) - (side - 1) / 2);
    return Rect(left, top, side, side);
}

bool Minimap::loadImage(const std::string& fileName, const Position& topLeft, float colorFactor)
{
    // A factor near zero or below counts as no adjustment rather than turning the picture black.
    if(colorFactor <= 0.01f)
        colorFactor = 1.0f;
    try {
        const ImagePtr image = Image::load(fileName);
        if(!image)
            stdext::throw_exception(stdext::format("unable to load image '%s'", fileName));
        // Tested after loading, so an unreadable picture fails on any floor, whereas a floor out
        // of range succeeds and paints nothing.
        if(topLeft.z < 0 || topLeft.z >= Floors)
            return true;

        const int bpp = image->getBpp();
        const uint8_t* pixels = image->getPixelData();
        for(int y = 0; y < image->getHeight(); ++y) {
            for(int x = 0; x < image->getWidth(); ++x) {
                const uint8_t* pixel = pixels + (size_t(y) * image->getWidth() + x) * bpp;
                if(bpp == 4 && pixel[3] == 0)
                    continue;
                // The largest index is 5 * 36 + 5 * 6 + 5 = 215, so a picture cannot produce 255,
                // the mark for no colour. Red 255, green 128 and blue 0 at factor 1 give 180 + 12
                // + 0 = 192.
                const int color = channelLevel(pixel[0], colorFactor) * 36 + channelLevel(pixel[1], colorFactor) * 6 +
                                  channelLevel(pixel[2], colorFactor);
                if(color == IgnoredPictureColor)
                    continue;
                // Off the map only at 65535, where the wrap lands a square of the far edge.
                const Position pos(static_cast<uint16_t>(uint32_t(topLeft.x) + uint32_t(x)),
                                   static_cast<uint16_t>(uint32_t(topLeft.y) + uint32_t(y)), topLeft.z);
                if(!pos.isMapPosition())
                    continue;
                MinimapBlock& block = getOrCreateBlock(pos);
                MinimapTile& tile = block.getTile(pos.x, pos.y);
                // What was really seen outranks the picture.
                if(tile.hasFlag(MinimapTileWasSeen))
                    continue;
                tile.color = static_cast<uint8_t>(color);
                // The square stays unseen, so a later picture or a real tile can still replace it.
                tile.flags = 0;
                // The record was changed through a reference, past the colour test in updateTile,
                // so the texture must be marked stale by hand. Once something else marks the block
                // as seen, saveQvmm writes these colours along with it.
                block.mustUpdate();
            }
        }
        return true;
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("failed to load QVMM minimap: %s", e.what()));
        return false;
    }
}
