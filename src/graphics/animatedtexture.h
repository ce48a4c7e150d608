// A texture whose GL name follows a list of frame textures, each shown for its delay (APNG animations).
#pragma once

#include <vector>

#include "core/timer.h"
#include "graphics/texture.h"

class AnimatedTexture : public Texture {
public:
    AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames, const std::vector<int>& framesDelay,
                    bool buildMipmaps = false, bool compress = false);
    ~AnimatedTexture() override;

    bool buildMipmaps() override;
    void setSmooth(bool smooth) override;
    void setRepeat(bool repeat) override;
    bool isAnimated() const override { return true; }

    // Moves to the next frame once the current one has been shown for its delay.
    void updateAnimation();

    int getFrameCount() const { return static_cast<int>(m_frames.size()); }
    unsigned int getCurrentFrame() const { return m_currentFrame; }

private:
    std::vector<TexturePtr> m_frames;
    std::vector<int> m_framesDelay;
    unsigned int m_currentFrame = 0;
    Timer m_animTimer;
};
