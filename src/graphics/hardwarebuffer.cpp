// One GL buffer object that a coordinate buffer mirrors its floats into.
#include "graphics/hardwarebuffer.h"

#include <GL/glew.h>

#include "core/logger.h"
#include "graphics/graphics.h"

// Owns one GL buffer name from construction to destruction; write fills whichever buffer is bound
// to the target, so bind has to come before it.
HardwareBuffer::HardwareBuffer(Target target) : m_target(target)
{
    glGenBuffers(1, &m_id);
    if(!m_id)
        g_logger.fatal("Unable to create hardware buffer.");
}

HardwareBuffer::~HardwareBuffer()
{
    // The name is deleted only while g_graphics reports it is ok, since GL calls need a live
    // context.
    if(m_id && g_graphics.isOk())
        glDeleteBuffers(1, &m_id);
}

void HardwareBuffer::bind()
{
    glBindBuffer(m_target, m_id);
}

void HardwareBuffer::unbind(Target target)
{
    glBindBuffer(target, 0);
}

void HardwareBuffer::write(const void* data, std::size_t bytes, unsigned int usage)
{
    glBufferData(m_target, static_cast<GLsizeiptr>(bytes), data, usage);
}
