// Rectangle outlines, repeated tiles and the upload of large buffers into GL buffer objects.
#include "graphics/coordinatebuffer.h"

#include <algorithm>

#include "graphics/graphics.h"

void CoordinateBuffer::addRectOutline(const Rect& rect, int innerLineWidth)
{
    if(!rect.isValid() || innerLineWidth <= 0)
        return;
    const int left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    // Bands wider than half the rectangle would cross each other: such an outline is the whole rectangle.
    if(2 * innerLineWidth >= std::min(rect.width(), rect.height())) {
        addRect(rect);
        return;
    }
    const int w = innerLineWidth;
    addRect(Rect(Point(left, top), Point(right - w, top + w - 1)));
    addRect(Rect(Point(right - w + 1, top), Point(right, bottom - w)));
    addRect(Rect(Point(left + w, bottom - w + 1), Point(right, bottom)));
    addRect(Rect(Point(left, top + w), Point(left + w - 1, bottom)));
}

void CoordinateBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    if(!dest.isValid() || !src.isValid())
        return;
    const int W = dest.width(), H = dest.height(), w = src.width(), h = src.height();
    int tiles = 0;
    for(int oy = 0; oy < H; oy += h) {
        for(int ox = 0; ox < W; ox += w) {
            if(tiles++ == kMaxRepeatedTiles)
                return;
            const int tileWidth = std::min(w, W - ox), tileHeight = std::min(h, H - oy);
            m_vertexArray.addRect(Rect(dest.left() + ox, dest.top() + oy, tileWidth, tileHeight));
            m_textureCoordArray.addRect(Rect(src.left(), src.top(), tileWidth, tileHeight));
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
