// The per-iteration time snapshot that everything in one main-loop iteration reads.
#pragma once

#include <cstdint>

class Clock {
public:
    // Takes the snapshot; the main loop calls it once per iteration.
    void update();

    int64_t micros() const { return m_micros; }
    int64_t millis() const { return m_millis; }
    float seconds() const { return m_seconds; }

private:
    int64_t m_micros = 0;
    int64_t m_millis = 0;
    float m_seconds = 0;
};

extern Clock g_clock;
