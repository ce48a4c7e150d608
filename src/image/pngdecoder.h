// The PNG and APNG reader: every file becomes 8-bit RGBA, the still image and the composed animation frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

struct ApngImageData {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 4;
    uint32_t colorType = 6;
    // What the file shows without animation: the image before the first frame control, else frame 0.
    std::vector<uint8_t> stillImage;
    // Full-canvas images, one per frame control chunk.
    std::vector<std::vector<uint8_t>> frames;
    // Milliseconds, one per frame.
    std::vector<uint16_t> delays;
    uint32_t declaredFrames = 1;
    uint32_t playCount = 0;
};

// Limits on what a file may ask of the reader.
inline constexpr uint32_t kPngMaxSide = 16384;
inline constexpr uint64_t kPngMaxDecodeBytes = 256ull << 20;

// Throw stdext::exception with the reason when the file is refused; data is then left empty.
void decodeApng(std::istream& in, ApngImageData& data);
void decodeApng(const uint8_t* bytes, size_t size, ApngImageData& data);
void releaseApngImageData(ApngImageData& data);
