// Animated textures: separate GL textures per frame, so stepping changes a name and uploads nothing.
#include "graphics/animatedtexture.h"

#include "graphics/graphics.h"
#include "image/image.h"

// Poses as one texture by borrowing the GL name of the current frame. The constructor builds the
// frames and starts the timer; updateAnimation then steps through them and swaps m_id. Smoothing,
// repeat and mipmaps go to every frame, so they hold as the name changes.
AnimatedTexture::AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames,
                                 const std::vector<int>& framesDelay, bool buildMipmaps, bool compress)
{
    if(!setupSize(size, buildMipmaps))
        return;
    for(const ImagePtr& frame : frames)
        m_frames.push_back(TexturePtr(new Texture(frame, buildMipmaps, compress)));
    m_framesDelay = framesDelay;
    // Keeps one delay per frame: three frames with delays {100} get {100, 0, 0}, and surplus
    // delays are cut.
    m_framesDelay.resize(m_frames.size(), 0);
    m_hasMipmaps = buildMipmaps;
    m_id = m_frames.empty() ? 0 : m_frames[0]->getId();
    m_currentFrame = 0;
    m_animTimer.restart();
}

AnimatedTexture::~AnimatedTexture()
{
    // The GL name is a frame's, which deletes it itself.
    g_graphics.forgetTexture(this, 0);
    m_id = 0;
}

bool AnimatedTexture::buildMipmaps()
{
    if(!g_graphics.canGenerateMipmaps())
        return false;
    for(const TexturePtr& frame : m_frames)
        frame->buildMipmaps();
    m_hasMipmaps = true;
    return true;
}

void AnimatedTexture::setSmooth(bool smooth)
{
    for(const TexturePtr& frame : m_frames)
        frame->setSmooth(smooth);
    m_smooth = smooth;
}

void AnimatedTexture::setRepeat(bool repeat)
{
    for(const TexturePtr& frame : m_frames)
        frame->setRepeat(repeat);
    m_repeat = repeat;
}

void AnimatedTexture::updateAnimation()
{
    // The empty check guards the delay lookup and the modulo below.
    if(m_frames.empty() || m_animTimer.elapsedMillis() < m_framesDelay[m_currentFrame])
        return;
    // A late call still moves one frame: 350 ms against a delay of 100 advances once.
    m_animTimer.restart();
    m_currentFrame = (m_currentFrame + 1) % m_frames.size();
    m_id = m_frames[m_currentFrame]->getId();
}
