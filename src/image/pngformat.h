// What the PNG reader and writer share: the signature, big-endian fields, chunk names and the Paeth predictor.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace pngformat {

inline constexpr uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

inline uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline void writeU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A chunk type as the big-endian number its four bytes make.
constexpr uint32_t chunkType(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}

enum FilterType : uint8_t {
    FilterNone = 0,
    FilterSub,
    FilterUp,
    FilterAverage,
    FilterPaeth
};

// a left, b above, c above-left. Without branches: the choice follows the pixels, which no predictor guesses.
inline uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int nearer = pb < pa ? b : a;
    const int distance = pb < pa ? pb : pa;
    return static_cast<uint8_t>(pc < distance ? c : nearer);
}

} // namespace pngformat
