// Rectangle outlines, repeated tiles and the upload of large buffers into GL buffer objects.
#include "graphics/coordinatebuffer.h"

#include <algorithm>
#include <cstdint>

#include "graphics/graphics.h"

// Sizes and offsets in 64 bits, so that a rectangle spanning most of the int range cannot wrap; every edge
// written lies inside the rectangle.
void CoordinateBuffer::addRectOutline(const Rect& rect, int innerLineWidth)
{
    if(!rect.isValid() || innerLineWidth <= 0)
        return;
    const int64_t left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    const int64_t w = innerLineWidth;
    // Bands wider than half the rectangle would cross each other: such an outline is the whole rectangle.
    if(2 * w >= std::min(right - left + 1, bottom - top + 1)) {
        addRect(rect);
        return;
    }
    auto band = [this](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        addRect(Rect(Point(int(x1), int(y1)), Point(int(x2), int(y2))));
    };
    band(left, top, right - w, top + w - 1);
    band(right - w + 1, top, right, bottom - w);
    band(left + w, bottom - w + 1, right, bottom);
    band(left, top + w, left + w - 1, bottom);
}

void CoordinateBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    if(!dest.isValid() || !src.isValid())
        return;
    const int64_t W = int64_t(dest.right()) - dest.left() + 1, H = int64_t(dest.bottom()) - dest.top() + 1;
    const int64_t w = int64_t(src.right()) - src.left() + 1, h = int64_t(src.bottom()) - src.top() + 1;
    int tiles = 0;
    for(int64_t oy = 0; oy < H; oy += h) {
        for(int64_t ox = 0; ox < W; ox += w) {
            if(tiles++ == kMaxRepeatedTiles)
                return;
            const int64_t tileWidth = std::min(w, W - ox), tileHeight = std::min(h, H - oy);
            const int64_t x = dest.left() + ox, y = dest.top() + oy;
            m_vertexArray.addRect(Rect(Point(int(x), int(y)), Point(int(x + tileWidth - 1), int(y + tileHeight - 1))));
            m_textureCoordArray.addRect(
                Rect(src.topLeft(), Point(int(src.left() + tileWidth - 1), int(src.top() + tileHeight - 1))));
        }
    }
    m_hardwareCached = false;
}

void CoordinateBuffer::enableHardwareCaching(unsigned int usage)
{
    m_usage = usage;
    m_hardwareCaching = true;
    m_hardwareCached = false;
}

void CoordinateBuffer::updateHardwareBuffers()
{
    // Small buffers cost less drawn from client memory than uploaded.
    // The device is asked at upload, not when caching is asked for: buffers are often made before it is up.
    if(!m_hardwareCaching || m_hardwareCached || (m_vertexArray.floatCount() & ~1u) < 96 ||
       !g_graphics.canUseVertexBufferObjects())
        return;
    if(!m_hardwareVertexBuffer)
        m_hardwareVertexBuffer = std::make_unique<HardwareBuffer>(HardwareBuffer::VertexTarget);
    m_hardwareVertexBuffer->bind();
    m_hardwareVertexBuffer->write(m_vertexArray.vertices(), m_vertexArray.floatCount() * sizeof(float), m_usage);
    if(m_textureCoordArray.floatCount() >= 2) {
        if(!m_hardwareTextureCoordBuffer)
            m_hardwareTextureCoordBuffer = std::make_unique<HardwareBuffer>(HardwareBuffer::VertexTarget);
        m_hardwareTextureCoordBuffer->bind();
        m_hardwareTextureCoordBuffer->write(m_textureCoordArray.vertices(),
                                            m_textureCoordArray.floatCount() * sizeof(float), m_usage);
    }
    m_hardwareCached = true;
}
