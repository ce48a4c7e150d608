// A growable array of 2-D float coordinates that only grows, so a buffer reused every frame stops allocating.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "stdext/rect.h"

class VertexArray {
public:
    // The storage comes with the first append: most widgets never draw an image or a text.
    VertexArray() = default;
    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;

    void addVertex(float x, float y)
    {
        float* out = grow(2);
        out[0] = x;
        out[1] = y;
    }
    // Two triangles: (x1, y1), (x2, y1), (x1, y2), (x1, y2), (x2, y1), (x2, y2), the far edges one past the corners.
    void addRect(const Rect& rect)
    {
        const float x1 = float(rect.left()), y1 = float(rect.top());
        const float x2 = float(rect.right()) + 1.0f, y2 = float(rect.bottom()) + 1.0f;
        float* out = grow(12);
        const float v[12] = {x1, y1, x2, y1, x1, y2, x1, y2, x2, y1, x2, y2};
        std::memcpy(out, v, sizeof(v));
    }
    // A four-vertex triangle strip: top-left, top-right, bottom-left, bottom-right.
    void addQuad(const Rect& rect)
    {
        const float x1 = float(rect.left()), y1 = float(rect.top());
        const float x2 = float(rect.right()) + 1.0f, y2 = float(rect.bottom()) + 1.0f;
        float* out = grow(8);
        const float v[8] = {x1, y1, x2, y1, x1, y2, x2, y2};
        std::memcpy(out, v, sizeof(v));
    }
    // The same quad upside down: bottom-left, bottom-right, top-left, top-right.
    void addUpsideDownQuad(const Rect& rect)
    {
        const float x1 = float(rect.left()), y1 = float(rect.top());
        const float x2 = float(rect.right()) + 1.0f, y2 = float(rect.bottom()) + 1.0f;
        float* out = grow(8);
        const float v[8] = {x1, y2, x2, y2, x1, y1, x2, y1};
        std::memcpy(out, v, sizeof(v));
    }

    void clear() { m_count = 0; }

    uint32_t vertexCount() const { return m_count / 2; }
    uint32_t floatCount() const { return m_count; }
    uint32_t capacity() const { return m_capacity; }
    const float* vertices() const { return m_storage.get(); }

private:
    float* grow(uint32_t floats)
    {
        if(!m_storage || m_count + floats > m_capacity) {
            uint32_t capacity = m_capacity ? m_capacity : 64;
            while(capacity < m_count + floats)
                capacity *= 2;
            std::unique_ptr<float[]> storage(new float[capacity]);
            if(m_count)
                std::memcpy(storage.get(), m_storage.get(), m_count * sizeof(float));
            m_storage = std::move(storage);
            m_capacity = capacity;
        }
        float* out = m_storage.get() + m_count;
        m_count += floats;
        return out;
    }

    uint32_t m_count = 0;
    uint32_t m_capacity = 64;
    std::unique_ptr<float[]> m_storage;
};
