// Paces one drawing pane to its maximum rate and counts its frames per second.
#include "core/framecounter.h"

#include "core/clock.h"

#include <algorithm>

// Pacing compares the clock with the time of the last counted frame, while a separate window of at
// least one second turns the frame count into the fps value. A caller tests frameDue, reports the
// drawn frame with countFrame and polls update.
FrameCounter::FrameCounter() : m_lastSecond(g_clock.micros()) {}

void FrameCounter::setMaxFps(int maxFps)
{
    m_maxFps = std::clamp(maxFps, 0, 1000);
    // Integer division rounds down, so 60 gives 16666 micros; 0 must skip the division.
    m_frameInterval = m_maxFps > 0 ? 1000000 / m_maxFps : 0;
}

bool FrameCounter::frameDue() const
{
    return m_maxFps == 0 || g_clock.micros() - m_lastFrame >= m_frameInterval;
}

void FrameCounter::countFrame()
{
    ++m_frames;
    m_lastFrame = g_clock.micros();
}

int32_t FrameCounter::remainingMicros() const
{
    if(m_maxFps == 0)
        return 0;
    return static_cast<int32_t>(m_lastFrame + m_frameInterval - g_clock.micros());
}

bool FrameCounter::update()
{
    int64_t now = g_clock.micros();
    if(now - m_lastSecond < 1000000)
        return false;
    m_fps = m_frames;
    m_frames = 0;
    m_lastSecond = now;
    return true;
}
