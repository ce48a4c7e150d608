// The process-wide pool of frame buffers, with the shared temporary one for scaled single draws.
#include "graphics/framebufferpool.h"

#include "graphics/framebuffer.h"

FrameBufferPool::FrameBufferPool() = default;
FrameBufferPool::~FrameBufferPool() = default;

void FrameBufferPool::init()
{
    m_temporaryFramebuffer = FrameBufferPtr(new FrameBuffer);
}

void FrameBufferPool::terminate()
{
    m_framebuffers.clear();
    m_temporaryFramebuffer = nullptr;
}

FrameBufferPtr FrameBufferPool::createFrameBuffer()
{
    FrameBufferPtr framebuffer(new FrameBuffer);
    m_framebuffers.push_back(framebuffer);
    return framebuffer;
}
