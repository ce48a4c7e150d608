// The geometry the painters draw: vertices and optional texture coordinates in pixels, mirrored to GL buffers when large.
#pragma once

#include <memory>

#include "graphics/hardwarebuffer.h"
#include "graphics/vertexarray.h"

class CoordinateBuffer {
public:
    // A repeated rectangle of more tiles than this is cut off: a 1-pixel source over a whole
    // screen would otherwise build millions of vertices in one call.
    static constexpr int kMaxRepeatedTiles = 65536;

    CoordinateBuffer() = default;
    CoordinateBuffer(const CoordinateBuffer&) = delete;
    CoordinateBuffer& operator=(const CoordinateBuffer&) = delete;

    void clear()
    {
        m_vertexArray.clear();
        m_textureCoordArray.clear();
        m_hardwareCached = false;
    }

    void addRect(const Rect& dest)
    {
        m_vertexArray.addRect(dest);
        m_hardwareCached = false;
    }
    void addRect(const Rect& dest, const Rect& src)
    {
        m_vertexArray.addRect(dest);
        m_textureCoordArray.addRect(src);
        m_hardwareCached = false;
    }
    void addQuad(const Rect& dest, const Rect& src)
    {
        m_vertexArray.addQuad(dest);
        m_textureCoordArray.addQuad(src);
        m_hardwareCached = false;
    }
    void addUpsideDownQuad(const Rect& dest, const Rect& src)
    {
        m_vertexArray.addUpsideDownQuad(dest);
        m_textureCoordArray.addQuad(src);
        m_hardwareCached = false;
    }
    void addVertex(float x, float y)
    {
        m_vertexArray.addVertex(x, y);
        m_hardwareCached = false;
    }
    void addTextureCoord(float x, float y)
    {
        m_textureCoordArray.addVertex(x, y);
        m_hardwareCached = false;
    }

    // Four bands of the inner width inside the rectangle, none overlapping another.
    void addRectOutline(const Rect& rect, int innerLineWidth);
    // The source tiled over the destination from its top-left corner, row by row, the last ones clipped.
    void addRepeatedRects(const Rect& dest, const Rect& src);

    void enableHardwareCaching(unsigned int usage = 0x88E8 /* GL_DYNAMIC_DRAW */);
    void updateHardwareBuffers();

    const VertexArray& getVertexArray() const { return m_vertexArray; }
    const VertexArray& getTextureCoordArray() const { return m_textureCoordArray; }
    const float* getVertices() const { return m_vertexArray.vertices(); }
    const float* getTextureCoords() const { return m_textureCoordArray.vertices(); }
    int getVertexCount() const { return static_cast<int>(m_vertexArray.vertexCount()); }
    int getTextureCoordCount() const { return static_cast<int>(m_textureCoordArray.vertexCount()); }
    HardwareBuffer* getHardwareVertexBuffer() const { return m_hardwareVertexBuffer.get(); }
    HardwareBuffer* getHardwareTextureCoordBuffer() const { return m_hardwareTextureCoordBuffer.get(); }
    bool isHardwareCached() const { return m_hardwareCached; }

private:
    std::unique_ptr<HardwareBuffer> m_hardwareVertexBuffer;
    std::unique_ptr<HardwareBuffer> m_hardwareTextureCoordBuffer;
    unsigned int m_usage = 0x88E8;
    VertexArray m_vertexArray;
    VertexArray m_textureCoordArray;
    bool m_hardwareCached = false;
    bool m_hardwareCaching = false;
};
