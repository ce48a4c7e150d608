// The process-wide pool of frame buffers, with the shared temporary one for scaled single draws.
#pragma once

#include <vector>

#include "graphics/declarations.h"

class FrameBufferPool {
public:
    FrameBufferPool();
    ~FrameBufferPool();

    void init();
    void terminate();

    FrameBufferPtr createFrameBuffer();
    const FrameBufferPtr& getTemporaryFrameBuffer() const { return m_temporaryFramebuffer; }
    std::size_t getFrameBufferCount() const { return m_framebuffers.size(); }

private:
    FrameBufferPtr m_temporaryFramebuffer;
    std::vector<FrameBufferPtr> m_framebuffers;
};

extern FrameBufferPool g_framebuffers;
