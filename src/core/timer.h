// Elapsed milliseconds measured on the clock snapshot, so time only advances between iterations.
// Used by the widgets, sound fades and the world model for frame-timed waits.
#pragma once

#include <cstdint>

#include "core/clock.h"

class Timer {
public:
    Timer() { restart(); }

    void restart()
    {
        m_start = g_clock.millis();
        m_stopped = false;
    }
    // Only marks the timer: a detector that waits for a first event tells "never started" from
    // "started long ago"; restart runs it again.
    void stop() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }
    int64_t startTicks() const { return m_start; }
    int64_t elapsedMillis() const { return g_clock.millis() - m_start; }

private:
    int64_t m_start;
    bool m_stopped = false;
};
