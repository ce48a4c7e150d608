// 64 x 64 squares of one floor of the minimap, with the texture they are drawn from.
#include "world/minimapblock.h"

#include <cstring>

#include "graphics/texture.h"
#include "image/image.h"
#include "stdext/color.h"

// Holds the records of a block and turns their colours into a texture on demand. Writers change
// the records and raise m_mustUpdate; getTexture lowers it and rebuilds, so many changes between
// two drawings cost one rebuild.
MinimapBlock::MinimapBlock() = default;
MinimapBlock::~MinimapBlock() = default;

void MinimapBlock::updateTile(int x, int y, const MinimapTile& tile)
{
    MinimapTile& stored = getTile(x, y);
    if(stored.color != tile.color)
        m_mustUpdate = true;
    stored = tile;
}

void MinimapBlock::setBytes(const uint8_t* bytes)
{
    // The caller must supply ByteCount bytes, 64 * 64 * 3 = 12288.
    std::memcpy(m_tiles.data(), bytes, ByteCount);
    m_mustUpdate = true;
}

const TexturePtr& MinimapBlock::getTexture()
{
    if(!m_mustUpdate)
        return m_texture;
    // Lowered even if the result is null, so a colourless block is not scanned again at each
    // drawing.
    m_mustUpdate = false;

    ImagePtr image(new Image(Size(Side, Side), 4));
    uint8_t* pixels = image->getPixelData();
    bool coloured = false;
    for(int x = 0; x < Side; ++x) {
        for(int y = 0; y < Side; ++y) {
            const uint8_t color = getTile(x, y).color;
            uint8_t* pixel = pixels + (y * Side + x) * 4;
            if(color == 255) {
                // Transparent, so that the background filled by Minimap::draw shows through.
                std::memset(pixel, 0, 4);
                continue;
            }
            coloured = true;
            const Color c = Color::from8bit(color);
            pixel[0] = c.r8();
            pixel[1] = c.g8();
            pixel[2] = c.b8();
            pixel[3] = c.a8();
        }
    }

    if(!coloured)
        m_texture = nullptr;
    else if(m_texture)
        m_texture->uploadImage(image, true, false);
    else
        m_texture = TexturePtr(new Texture(image, true));
    return m_texture;
}
