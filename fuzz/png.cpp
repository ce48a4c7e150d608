// Fuzzes the PNG and APNG reader: any bytes either decode to consistent images or are refused with nothing kept.
#include "image/pngdecoder.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "stdext/exception.h"

namespace {

void check(const uint8_t* data, size_t size)
{
    ApngImageData image;
    try {
        decodeApng(data, size, image);
    } catch(const stdext::exception&) {
        if(!image.stillImage.empty() || !image.frames.empty() || image.width != 0)
            std::abort();
        return;
    }
    const size_t canvas = size_t(image.width) * image.height * 4;
    if(image.width == 0 || image.height == 0 || image.width > kPngMaxSide || image.height > kPngMaxSide ||
       image.stillImage.size() != canvas || image.delays.size() != image.frames.size())
        std::abort();
    for(const auto& frame : image.frames)
        if(frame.size() != canvas)
            std::abort();
}

// Mutated chunks mostly fail their CRC; with the CRCs made right the mutation reaches the decoding behind them.
bool fixCrcs(std::vector<uint8_t>& file)
{
    bool changed = false;
    for(size_t pos = 8; pos + 12 <= file.size();) {
        const uint32_t length =
            uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 | uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        if(length > file.size() - pos - 12)
            break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + pos + 4, length + 4));
        uint8_t* stored = file.data() + pos + 8 + length;
        for(int i = 0; i < 4; ++i) {
            const uint8_t b = static_cast<uint8_t>(crc >> (24 - 8 * i));
            changed |= stored[i] != b;
            stored[i] = b;
        }
        pos += 12 + size_t(length);
    }
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(data, size);
    std::vector<uint8_t> fixed(data, data + size);
    if(fixCrcs(fixed))
        check(fixed.data(), fixed.size());
    return 0;
}
