// Drives the process-wide time from a test, so timed behaviour is checked without sleeping.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "stdext/time.h"

namespace qvtest {

// From construction to destruction micros and millis read a value the test moves (and the
// random generators repeat); the clock snapshot is taken at both ends.
class ManualTime {
public:
    // Far from 0, so that times a test subtracts stay positive.
    explicit ManualTime(int64_t startMicros = 1000000000, uint32_t randomSeed = 1)
    {
        stdext::set_manual_time(startMicros, randomSeed);
        g_clock.update();
    }
    ~ManualTime()
    {
        stdext::clear_manual_time();
        g_clock.update();
    }
    ManualTime(const ManualTime&) = delete;
    ManualTime& operator=(const ManualTime&) = delete;

    // Time passes; the snapshot stays until the next g_clock.update().
    void advanceMicros(int64_t us) { stdext::advance_manual_time(us); }
    void advanceMillis(int64_t ms) { stdext::advance_manual_time(ms * 1000); }
    // Time passes and the next iteration takes its snapshot.
    void nextFrame(int64_t ms)
    {
        advanceMillis(ms);
        g_clock.update();
    }
};

} // namespace qvtest
