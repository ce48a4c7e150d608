// Hand-made PNG and APNG files for the codec tests, a reader of their structure, and the outside tools that check them.
#pragma once

#include <sys/wait.h>
#include <zlib.h>

#include "support/command.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/pngdecoder.h"

namespace qvtest {

// The braces pick the constructor from a list of characters, so zero bytes stay in the string; a C
// string would end at the first one.
inline std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string be16(uint16_t v)
{
    return {char(v >> 8), char(v)};
}

// Each char goes through uint8_t first, because a signed char of 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil the higher bytes. The caller makes sure that four bytes exist at the
// offset.
inline uint32_t readBe32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

inline std::string pngSignature()
{
    return std::string("\x89PNG\r\n\x1a\n", 8);
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND is thus
// 12 bytes: length 0, four type bytes and the checksum. The type must have four characters.
inline std::string pngChunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

// Adding a char to the string appends one byte, so depth, colour type and interlace land at
// offsets 8, 9 and 12, where inspectPng reads them. The two zeros are the compression and filter
// methods.
inline std::string ihdrChunk(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0)
{
    return pngChunk("IHDR", be32(width) + be32(height) + char(depth) + char(colorType) + '\0' + '\0' + char(interlace));
}

inline std::string zlibCompress(const std::string& raw, int level = 6)
{
    // Room for the worst case; compress2 then replaces size with the length it wrote, and the
    // string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// The whole stream, however long it turns out.
inline std::string zlibInflate(const std::string& compressed)
{
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char buffer[65536];
    int ret;
    // Runs until inflate returns something other than Z_OK. On truncated input it ends with
    // Z_BUF_ERROR once no progress is possible, so the loop cannot hang and the check below
    // throws.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof(buffer);
        ret = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - zs.avail_out);
    } while(ret == Z_OK);
    // Comes before the throw so that the inflate state is freed on failure too.
    inflateEnd(&zs);
    if(ret != Z_STREAM_END)
        throw std::runtime_error("inflate failed");
    return out;
}

inline int channelsOf(int colorType)
{
    switch(colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    // Greyscale (0) has one sample per pixel, and so has a palette image (3), whose sample is an
    // index.
    default:
        return 1;
    }
}

// The samples of one image, channel by channel, pixel by pixel, row by row; each below 2^depth.
struct Raster {
    int width = 0, height = 0, depth = 8, colorType = 6;
    // Needs width * height * channels entries, since filteredScanlines indexes it without a check.
    std::vector<uint16_t> samples;
};

// Row r filtered with filterOf(r); written from the format's definition, apart from the reader under test.
inline std::string filteredScanlines(const Raster& r, const std::function<int(int)>& filterOf)
{
    const int channels = channelsOf(r.colorType);
    const int bits = channels * r.depth;
    // Rows start on a byte boundary, so a partial byte rounds up: ten 1-bit pixels take (10 + 7) /
    // 8 = 2 bytes.
    const size_t rowBytes = (size_t(r.width) * bits + 7) / 8;
    // Distance in bytes to the matching byte of the pixel on the left: 4 for RGBA8, and 1 when a
    // pixel is smaller than a byte.
    const int left = bits < 8 ? 1 : bits / 8;
    // The zeros in prev stand for the row above the first one.
    std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes);
    std::string out;
    for(int y = 0; y < r.height; ++y) {
        // Samples below 8 bits are ORed into place, so bits of the previous row must be gone.
        std::fill(row.begin(), row.end(), 0);
        for(int x = 0; x < r.width; ++x) {
            for(int c = 0; c < channels; ++c) {
                const uint32_t v = r.samples[(size_t(y) * r.width + x) * channels + c];
                const size_t bit = (size_t(x) * channels + c) * r.depth;
                if(r.depth == 16) {
                    row[bit / 8] = uint8_t(v >> 8);
                    row[bit / 8 + 1] = uint8_t(v);
                } else if(r.depth == 8) {
                    row[bit / 8] = uint8_t(v);
                } else {
                    // The leftmost sample takes the highest bits. At depth 2 the second sample
                    // starts at bit 2 and is shifted by 8 - 2 - 2 = 4.
                    row[bit / 8] |= uint8_t(v << (8 - r.depth - bit % 8));
                }
            }
        }
        const int filter = filterOf(y);
        out += char(filter);
        for(size_t i = 0; i < rowBytes; ++i) {
            // a is the byte to the left, b the one above and c the one above left, all unfiltered;
            // outside the image they count as 0.
            const int a = i >= size_t(left) ? row[i - left] : 0;
            const int b = prev[i];
            const int c = i >= size_t(left) ? prev[i - left] : 0;
            int predicted = 0;
            if(filter == 1)
                predicted = a;
            else if(filter == 2)
                predicted = b;
            else if(filter == 3)
                predicted = (a + b) / 2;
            else if(filter == 4) {
                // Paeth picks the neighbour nearest to a + b - c, with ties going to a, then b.
                // For a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is
                // chosen.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference wraps modulo 256: 5 minus a prediction of 10 is stored as 251.
            out += char(uint8_t(row[i] - predicted));
        }
        // Keeps the unfiltered row, because a decoder predicts from restored bytes.
        prev = row;
    }
    return out;
}

// One still image; beforeData holds chunks such as PLTE and tRNS.
inline std::string makePng(const Raster& r, const std::function<int(int)>& filterOf, const std::string& beforeData = "")
{
    return pngSignature() + ihdrChunk(r.width, r.height, r.depth, r.colorType) + beforeData +
           pngChunk("IDAT", zlibCompress(filteredScanlines(r, filterOf))) + pngChunk("IEND", "");
}

inline Raster rgbaRaster(int width, int height, const std::vector<uint8_t>& rgba)
{
    Raster r{width, height, 8, 6, {}};
    r.samples.assign(rgba.begin(), rgba.end());
    return r;
}

// The rectangle lies at x, y on the canvas and rgba holds its pixels, width * height * 4 bytes.
// The default delay is 1/10 second; dispose 0 leaves the canvas as it is, and blend 0 overwrites
// it.
struct ApngFrame {
    uint32_t width = 0, height = 0, x = 0, y = 0;
    uint16_t delayNum = 1, delayDen = 10;
    uint8_t dispose = 0, blend = 0;
    std::vector<uint8_t> rgba;
};

inline std::string fcTLChunk(uint32_t sequence, const ApngFrame& f)
{
    return pngChunk("fcTL", be32(sequence) + be32(f.width) + be32(f.height) + be32(f.x) + be32(f.y) + be16(f.delayNum) +
                                be16(f.delayDen) + char(f.dispose) + char(f.blend));
}

inline std::string frameData(const ApngFrame& f)
{
    return zlibCompress(filteredScanlines(rgbaRaster(f.width, f.height, f.rgba), [](int) { return 0; }));
}

// RGBA8 frames; with a default image it goes first as the image data no frame shows.
inline std::string makeApng(uint32_t width, uint32_t height, const std::vector<ApngFrame>& frames,
                            const std::vector<uint8_t>* defaultImage = nullptr)
{
    std::string out = pngSignature() + ihdrChunk(width, height, 8, 6) +
                      pngChunk("acTL", be32(static_cast<uint32_t>(frames.size())) + be32(0));
    // fcTL and fdAT draw from this one counter, while IDAT carries no number. Two frames without a
    // default image give fcTL 0, IDAT, fcTL 1, fdAT 2; with one, IDAT, fcTL 0, fdAT 1, fcTL 2,
    // fdAT 3.
    uint32_t sequence = 0;
    if(defaultImage)
        out += pngChunk(
            "IDAT", zlibCompress(filteredScanlines(rgbaRaster(width, height, *defaultImage), [](int) { return 0; })));
    for(size_t i = 0; i < frames.size(); ++i) {
        out += fcTLChunk(sequence++, frames[i]);
        // Without a default image the first frame is the still image too, so its size must match
        // the canvas size in IHDR.
        if(i == 0 && !defaultImage) {
            out += pngChunk("IDAT", frameData(frames[i]));
        } else {
            out += pngChunk("fdAT", be32(sequence++) + frameData(frames[i]));
        }
    }
    return out + pngChunk("IEND", "");
}

struct PngChunk {
    std::string type;
    std::string data;
};

// Skips the 8 signature bytes and steps by the stored length plus 12 for length, type and
// checksum. Neither signature nor checksum is verified. A length beyond the end gives clipped data
// and ends the loop.
inline std::vector<PngChunk> readChunks(const std::string& file)
{
    std::vector<PngChunk> chunks;
    for(size_t pos = 8; pos + 12 <= file.size();) {
        const uint32_t length = readBe32(file, pos);
        chunks.push_back({file.substr(pos + 4, 4), file.substr(pos + 8, length)});
        pos += 12 + size_t(length);
    }
    return chunks;
}

// What a file really holds, since a tool may write other than it was asked.
struct PngFacts {
    uint32_t width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    std::set<std::string> chunkTypes;
    std::set<int> filters;
};

// Takes the header fields from IHDR, then inflates the joined image data and steps from row to row
// to collect the filter byte at the start of each.
inline PngFacts inspectPng(const std::string& file)
{
    PngFacts facts;
    std::string data;
    for(const PngChunk& chunk : readChunks(file)) {
        facts.chunkTypes.insert(chunk.type);
        if(chunk.type == "IHDR") {
            facts.width = readBe32(chunk.data, 0);
            facts.height = readBe32(chunk.data, 4);
            facts.depth = uint8_t(chunk.data[8]);
            facts.colorType = uint8_t(chunk.data[9]);
            facts.interlace = uint8_t(chunk.data[12]);
        } else if(chunk.type == "IDAT") {
            data += chunk.data;
        }
    }
    const std::string raw = zlibInflate(data);
    const int bits = channelsOf(facts.colorType) * facts.depth;
    // The seven Adam7 passes, each as first column, first row, column step and row step.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const int whole[1][4] = {{0, 0, 1, 1}};
    const int passCount = facts.interlace ? 7 : 1;
    size_t pos = 0;
    for(int p = 0; p < passCount; ++p) {
        const int* pass = facts.interlace ? passes[p] : whole[0];
        // Rounds up the columns a pass touches: at width 10 the first pass has (10 - 0 + 7) / 8 =
        // 2, columns 0 and 8. The comparison gives 0 when the image ends before the pass starts.
        const int w = int(facts.width) > pass[0] ? (int(facts.width) - pass[0] + pass[2] - 1) / pass[2] : 0;
        const int h = int(facts.height) > pass[1] ? (int(facts.height) - pass[1] + pass[3] - 1) / pass[3] : 0;
        // An empty pass stores nothing, not even filter bytes, so pos must stay put.
        if(w == 0 || h == 0)
            continue;
        for(int y = 0; y < h && pos < raw.size(); ++y) {
            facts.filters.insert(uint8_t(raw[pos]));
            pos += 1 + (size_t(w) * bits + 7) / 8;
        }
    }
    return facts;
}

// The command's standard output; its exit status goes to status.
inline std::string runCommand(const std::string& command, int* status = nullptr)
{
    return qvtest::readCommand(command, status);
}

// The explicit path: the convert on PATH may be something else.
inline std::string imageMagickRgba(const std::string& path)
{
    // Raw RGBA on standard output, one byte per sample even for a 16-bit file, which is the layout
    // rgbaDifference compares.
    return runCommand("/usr/bin/convert '" + path + "' -depth 8 rgba:-");
}

inline ApngImageData decodeBytes(const std::string& file)
{
    ApngImageData data;
    decodeApng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), data);
    return data;
}

inline std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Empty when both are the same RGBA image, else the first pixel that differs.
inline std::string rgbaDifference(const std::string& ours, const std::string& theirs, uint32_t width)
{
    // Equal sizes let the loop below index both strings with one offset.
    if(ours.size() != theirs.size())
        return "sizes differ: " + std::to_string(ours.size()) + " and " + std::to_string(theirs.size());
    for(size_t i = 0; i < ours.size(); i += 4) {
        if(ours.compare(i, 4, theirs, i, 4) == 0)
            continue;
        auto pixel = [&](const std::string& s) {
            return std::to_string(uint8_t(s[i])) + "," + std::to_string(uint8_t(s[i + 1])) + "," +
                   std::to_string(uint8_t(s[i + 2])) + "," + std::to_string(uint8_t(s[i + 3]));
        };
        // Turns the byte offset into column and row: at width 300, offset 1208 is pixel 302,
        // reported as 2,1.
        const size_t p = i / 4;
        return "pixel " + std::to_string(p % width) + "," + std::to_string(p / width) + ": ours " + pixel(ours) +
               ", theirs " + pixel(theirs);
    }
    return "";
}

} // namespace qvtest
