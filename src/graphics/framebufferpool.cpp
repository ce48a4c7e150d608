// The process-wide pool of frame buffers, with the shared temporary one for scaled single draws.
#include "graphics/framebufferpool.h"

#include <vector>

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

// The pool only keeps buffers alive until the device goes; one that nobody else holds any more goes now.
FrameBufferPtr FrameBufferPool::createFrameBuffer()
{
    std::erase_if(m_framebuffers, [](const FrameBufferPtr& framebuffer) { return framebuffer->ref_count() == 1; });
    FrameBufferPtr framebuffer(new FrameBuffer);
    m_framebuffers.push_back(framebuffer);
    return framebuffer;
}
