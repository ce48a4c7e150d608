// Frame buffers: a GL frame buffer object with the texture attached, or the back buffer saved, drawn on and restored.
#include "graphics/framebuffer.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/logger.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "platform/platformwindow.h"

// A buffer is sized, bound, drawn into, released and then drawn as a texture. With a frame buffer
// object the drawing goes straight into the texture; without one, bind saves a corner of the
// window, and release copies the drawing into the texture and paints the saved pixels back. The
// bound name is shared by all buffers and each remembers the one before it, so nested binds must
// be released in reverse order.
unsigned int FrameBuffer::s_boundFbo = 0;

FrameBuffer::FrameBuffer()
{
    // The choice is made once here: a zero m_fbo sends the other methods down the back buffer
    // path.
    if(g_graphics.canUseFramebufferObjects()) {
        glGenFramebuffers(1, &m_fbo);
        if(!m_fbo)
            g_logger.fatal("Unable to create framebuffer object");
    }
}

FrameBuffer::~FrameBuffer()
{
    // GL falls back to frame buffer 0 when the bound one is deleted, and the shared record has to
    // follow.
    if(s_boundFbo == m_fbo && m_fbo)
        s_boundFbo = 0;
    if(m_fbo && g_graphics.isOk())
        glDeleteFramebuffers(1, &m_fbo);
}

bool FrameBuffer::isUsable() const
{
    return m_texture && m_texture->getId() != 0;
}

void FrameBuffer::resize(const Size& size)
{
    if(m_texture && m_texture->getSize() == size)
        return;

    // Dropped before the size is checked, so a refused size leaves the buffer unusable and a
    // repeated request is not cut short by the test above.
    m_texture = nullptr;
    m_screenBackup = nullptr;
    if(size.width() <= 0 || size.height() <= 0) {
        g_logger.error("unable to resize framebuffer to %dx%d", size.width(), size.height());
        return;
    }
    TexturePtr texture(new Texture(size));
    if(texture->getId() == 0)
        return; // The texture has said why.
    // The smooth flag is applied only here, so changing it affects the next texture created, not
    // the present one.
    texture->setSmooth(m_smooth);
    texture->setUpsideDown(true);
    m_texture = texture;

    if(m_fbo) {
        // Bound just long enough to attach the texture; the release puts back whichever buffer was
        // bound before.
        internalBind();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture->getId(), 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if(status != GL_FRAMEBUFFER_COMPLETE)
            g_logger.fatal("Unable to setup framebuffer object");
        internalRelease();
    } else if(m_backuping) {
        // Made only along with a new texture, so turning backuping on later has no effect until
        // the size changes.
        m_screenBackup = TexturePtr(new Texture(size));
        m_screenBackup->setUpsideDown(true);
    }
}

void FrameBuffer::bind()
{
    if(!isUsable() || m_bound)
        return;
    // A second bind before the release would push the painter state twice and record this buffer
    // as its own predecessor.
    m_bound = true;
    g_painter->pushAndResetState();
    internalBind();
    // The fallback draws into the window's bottom-left corner, 1:1 with the texture's top-left.
    g_painter->setResolution(m_fbo ? m_texture->getSize() : fallbackSize());
}

void FrameBuffer::release()
{
    if(!m_bound)
        return;
    m_bound = false;
    // Has to run before the state is popped: restoring the window draws at the resolution set in
    // bind, and its colour change belongs inside the pushed state.
    internalRelease();
    g_painter->popState();
}

void FrameBuffer::draw(const Rect& dest, const Rect& src)
{
    if(isUsable())
        g_painter->drawTexturedRect(dest, m_texture, src);
}

Size FrameBuffer::getSize()
{
    if(!m_texture)
        return Size(0, 0);
    if(m_fbo)
        return m_texture->getSize();
    return fallbackSize();
}

Size FrameBuffer::fallbackSize()
{
    const Size window = g_window.getSize();
    // A 256x256 texture in an 800x200 window gives 256x200.
    return Size(std::min(m_texture->getWidth(), window.width()), std::min(m_texture->getHeight(), window.height()));
}

void FrameBuffer::internalBind()
{
    if(m_fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        m_prevBoundFbo = s_boundFbo;
        s_boundFbo = m_fbo;
    } else if(m_backuping && m_screenBackup) {
        // Picture rows from the top are texel rows from the top of the picture, so a region shorter
        // than the texture lands in its upper rows.
        const Size size = fallbackSize();
        // With a texture 256 high and a region 200 high the offset is 256 - 200 = 56, leaving the
        // lowest 56 texel rows untouched.
        m_screenBackup->copyFromScreen(Rect(Point(0, 0), size), m_screenBackup->getHeight() - size.height());
    }
}

void FrameBuffer::internalRelease()
{
    if(m_fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_prevBoundFbo);
        s_boundFbo = m_prevBoundFbo;
        return;
    }
    const Size size = fallbackSize();
    const Rect screenRect(Point(0, 0), size);
    // The drawing must be copied out first, because painting the backup overwrites it in the
    // window.
    m_texture->copyFromScreen(screenRect, m_texture->getHeight() - size.height());
    if(m_backuping && m_screenBackup) {
        // With blending on, saved pixels with low alpha would mix with the drawing instead of
        // replacing it.
        glDisable(GL_BLEND);
        g_painter->setColor(Color::white);
        g_painter->drawTexturedRect(screenRect, m_screenBackup, screenRect);
        glEnable(GL_BLEND);
    }
}
