// One GL buffer object that a coordinate buffer mirrors its floats into.
#pragma once

#include <cstddef>

class HardwareBuffer {
public:
    enum Target {
        VertexTarget = 0x8892 // GL_ARRAY_BUFFER
    };

    explicit HardwareBuffer(Target target = VertexTarget);
    ~HardwareBuffer();
    HardwareBuffer(const HardwareBuffer&) = delete;
    HardwareBuffer& operator=(const HardwareBuffer&) = delete;

    void bind();
    static void unbind(Target target = VertexTarget);
    void write(const void* data, std::size_t bytes, unsigned int usage);

    unsigned int getId() const { return m_id; }

private:
    Target m_target;
    unsigned int m_id = 0;
};
