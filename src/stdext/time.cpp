// Clocks since the process start, manual time for tests, wall-clock seconds and sleeps.
#include "stdext/time.h"

#include <atomic>
#include <limits>
#include <thread>

#include "stdext/math.h"

namespace stdext {

namespace {

// Answers time queries through one atomic value that is also the switch: while it holds kSteady,
// micros and millis measure the steady clock from g_process_start, otherwise they derive their
// result from the stored microseconds. Setting and clearing manual time also reseed the random
// generators. Wall-clock seconds and the sleeps do not look at the switch.
constexpr int64_t kSteady = std::numeric_limits<int64_t>::min();

// Read from any thread; set by tests on the main thread.
std::atomic<int64_t> g_manual_micros{kSteady};

} // namespace

int64_t micros()
{
    // Loaded once, so the value tested is the value returned even if another thread changes it in
    // between.
    const int64_t manual = g_manual_micros.load(std::memory_order_relaxed);
    if(manual != kSteady)
        return manual;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_process_start)
        .count();
}

int64_t millis()
{
    const int64_t manual = g_manual_micros.load(std::memory_order_relaxed);
    // Whole milliseconds only: 1999 manual microseconds give 1.
    if(manual != kSteady)
        return manual / 1000;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_process_start)
        .count();
}

int64_t time()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void set_manual_time(int64_t us, uint32_t random_seed)
{
    g_manual_micros.store(us, std::memory_order_relaxed);
    seed_random(random_seed);
}

void advance_manual_time(int64_t us)
{
    int64_t current = g_manual_micros.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the step is added to the newest value and the kSteady
    // test runs again. Without manual time this does nothing.
    while(current != kSteady &&
          !g_manual_micros.compare_exchange_weak(current, current + us, std::memory_order_relaxed)) {
    }
}

void clear_manual_time()
{
    g_manual_micros.store(kSteady, std::memory_order_relaxed);
    seed_random_from_os();
}

bool manual_time_set()
{
    return g_manual_micros.load(std::memory_order_relaxed) != kSteady;
}

void microsleep(uint32_t us)
{
    if(us)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void millisleep(uint32_t ms)
{
    if(ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace stdext
