// Clocks since the process start, the test-driven time that can stand in for them, and sleeps.
#pragma once

#include <chrono>
#include <cstdint>

namespace stdext {

// Taken by static initialisation before the entry point.
extern const std::chrono::steady_clock::time_point g_process_start;

// Since the process start: the steady clock, or the manual time while a test has set one.
// Everything timed reads these (the clock snapshot, and through it timers and the dispatcher).
int64_t micros();
int64_t millis();
// Seconds since the Unix epoch.
int64_t time();

// Manual time for tests: from now on micros and millis return exactly the set value and move
// only when it is advanced, and the random generators start again from random_seed, so a run
// repeats. Sleeps still block for real time.
void set_manual_time(int64_t micros, uint32_t random_seed = 1);
void advance_manual_time(int64_t micros);
// Back to the steady clock, and to random generators seeded by the operating system.
void clear_manual_time();
bool manual_time_set();

void microsleep(uint32_t us);
void millisleep(uint32_t ms);

} // namespace stdext
