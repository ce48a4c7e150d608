// Checksum, random numbers and rounding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace stdext {

// Adler-32 as the game protocol and zlib compute it; 1 for no bytes.
uint32_t adler32(const uint8_t* buffer, std::size_t size);

// Fills out with bytes from the operating system's cryptographic random source; false when
// the source fails.
bool os_random_bytes(void* out, std::size_t size);

// Both bounds inclusive for integers; [min, max) for floats. Not locked: main thread only.
int random_range(int min, int max);
float random_range(float min, float max);
// Start both generators again: from a fixed seed (manual time in tests), or from the operating system.
void seed_random(uint32_t seed);
void seed_random_from_os();

// Wide arithmetic handed back as an int: held to the int range, never wrapped.
constexpr int clamp_to_int(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A float handed back as an int: truncated toward zero, held to the int range; not a number gives 0.
inline int truncate_to_int(double value)
{
    if(value != value)
        return 0;
    if(value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if(value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Halves away from zero.
double round(double x);

} // namespace stdext
