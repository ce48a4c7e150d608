// Paces one drawing pane to its maximum rate and counts its frames per second.
#pragma once

#include <cstdint>

// Times are micros of the clock snapshot.
class FrameCounter {
public:
    FrameCounter();

    // Clamped to 0..1000; 0 is unlimited.
    void setMaxFps(int maxFps);
    bool frameDue() const;
    void countFrame();
    // Negative when the frame is overdue; 0 when unlimited.
    int32_t remainingMicros() const;
    // True once per completed second, when fps takes the frames counted in it.
    bool update();

    int getFps() const { return m_fps; }
    int getMaxFps() const { return m_maxFps; }

private:
    int32_t m_frames = 0;
    int64_t m_lastFrame = 0;
    int32_t m_fps = 0;
    int32_t m_maxFps = 0;
    int64_t m_frameInterval = 0;
    int64_t m_lastSecond;
};
