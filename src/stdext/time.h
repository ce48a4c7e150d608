// Clocks since the process start and sleeps.
#pragma once

#include <chrono>
#include <cstdint>

namespace stdext {

// Taken by static initialisation before the entry point.
extern const std::chrono::steady_clock::time_point g_process_start;

inline int64_t micros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_process_start)
        .count();
}
inline int64_t millis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_process_start)
        .count();
}
// Seconds since the Unix epoch.
int64_t time();

void microsleep(uint32_t us);
void millisleep(uint32_t ms);

} // namespace stdext
