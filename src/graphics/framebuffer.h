// Drawing into a texture: through a GL frame buffer object, or on the back buffer copied out and restored.
#pragma once

#include "graphics/declarations.h"
#include "stdext/rect.h"
#include "stdext/sharedobject.h"

class FrameBuffer : public stdext::shared_object {
public:
    FrameBuffer();
    ~FrameBuffer() override;

    // A size the device refuses is logged and leaves the buffer unusable until a good size comes.
    void resize(const Size& size);
    // Both do nothing while the buffer has no texture; a release without its bind restores nothing.
    void bind();
    void release();
    void draw(const Rect& dest, const Rect& src);

    // What the caller may draw into: without frame buffer objects no more than the window holds.
    Size getSize();
    const TexturePtr& getTexture() const { return m_texture; }
    bool isUsable() const;
    void setSmooth(bool smooth) { m_smooth = smooth; }
    void setBackuping(bool backuping) { m_backuping = backuping; }

    static unsigned int boundFrameBuffer() { return s_boundFbo; }

private:
    void internalBind();
    void internalRelease();
    // The window's rows that the fallback draws into and copies out: its bottom-left corner, clipped to both.
    Size fallbackSize();

    TexturePtr m_texture;
    TexturePtr m_screenBackup;
    unsigned int m_fbo = 0;
    unsigned int m_prevBoundFbo = 0;
    bool m_backuping = true;
    bool m_smooth = true;
    bool m_bound = false;

    static unsigned int s_boundFbo;
};
