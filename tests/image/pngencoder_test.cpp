// The PNG writer: files that pngcheck and ImageMagick accept, bounded image data chunks, the zlib header, filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/pngencoder.h"
#include "image/pngfiles.h"
#include "stdext/exception.h"
#include "support/tempdir.h"

namespace {

using namespace qvtest;

// The encoder gets a bare pointer and no length, so rgba must hold width * height * 4 bytes.
std::string encode(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::ostringstream out;
    encodePng(out, width, height, 4, rgba.data());
    return out.str();
}

// Calls channel once per sample in file order: rows from the top, pixels from the left, then red,
// green, blue, alpha. Generators that carry state from call to call, as in noise and the random
// walk, depend on this order.
std::vector<uint8_t> makeImage(int width, int height, const std::function<uint8_t(int, int, int)>& channel)
{
    std::vector<uint8_t> out;
    for(int y = 0; y < height; ++y)
        for(int x = 0; x < width; ++x)
            for(int c = 0; c < 4; ++c)
                out.push_back(channel(x, y, c));
    return out;
}

// The lambda advances the by-value seed on each call, so the same arguments give the same image
// again and a test can rebuild the pixels instead of keeping them.
std::vector<uint8_t> noise(int width, int height, uint32_t seed)
{
    return makeImage(width, height, [&](int, int, int) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so the sample comes from
        // bits 16 to 23.
        return uint8_t(seed >> 16);
    });
}

// The compressed image data, all IDAT chunks joined.
std::string imageData(const std::string& file)
{
    // One zlib stream runs across the chunks and may be cut at any byte, so it has to be joined
    // before it is inflated.
    std::string data;
    for(const PngChunk& chunk : readChunks(file))
        if(chunk.type == "IDAT")
            data += chunk.data;
    return data;
}

TEST(PngEncoder, WritesFilesThatPngcheckAndImageMagickRead)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> pixels;
    };
    // The last case gives fully clear pixels the colour 77, so an encoder that dropped colour
    // under zero alpha would fail the comparison.
    const Case cases[] = {
        {"noise", 37, 23, noise(37, 23, 5)},
        {"gradient", 100, 60,
         makeImage(100, 60, [](int x, int y, int c) { return uint8_t(c == 3 ? 255 - y : x + y * c); })},
        {"one pixel", 1, 1, {10, 20, 30, 40}},
        {"two wide rows", 300, 2, noise(300, 2, 9)},
        {"clear and opaque", 5, 5,
         makeImage(5, 5, [](int x, int y, int c) { return uint8_t(c == 3 ? (x + y) % 2 * 255 : 77); })},
    };
    TempDir dir;
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = encode(c.width, c.height, c.pixels);
        const std::string path = (dir.path / (std::string(c.name) + ".png")).string();
        writeFile(path, file);

        int status = -1;
        // The quotes keep names such as "one pixel.png" in one argument, and 2>&1 puts the error
        // output into the report shown on failure.
        const std::string report = runCommand("/usr/bin/pngcheck -v '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(rgbaDifference(imageMagickRgba(path), asText(c.pixels), c.width), "");
        EXPECT_EQ(decodeBytes(file).stillImage, c.pixels);

        // The header, the image data and the end; nothing else.
        const std::vector<PngChunk> chunks = readChunks(file);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        // The explicit length 5 keeps the zero bytes of the literal. The bytes are depth 8, colour
        // type 6 for RGBA, then compression, filter and interlace methods of 0.
        EXPECT_EQ(chunks.front().data, be32(c.width) + be32(c.height) + std::string("\x08\x06\0\0\0", 5));
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_EQ(chunks.back().data, "");
        for(size_t i = 1; i + 1 < chunks.size(); ++i)
            EXPECT_EQ(chunks[i].type, "IDAT");
    }
}

TEST(PngEncoder, SplitsImageDataIntoChunksOfAtMost32768Bytes)
{
    const std::string file = encode(256, 256, noise(256, 256, 3));
    const std::vector<PngChunk> chunks = readChunks(file);
    const size_t total = imageData(file).size();
    // More than 98304 bytes means at least four IDAT chunks, so the loop below has at least three
    // full ones to check.
    ASSERT_GT(total, 3u * 32768);
    // IHDR and IEND make the 2, and the division rounds up: 98305 bytes would give 131072 / 32768
    // = 4 image data chunks.
    ASSERT_EQ(chunks.size(), 2 + (total + 32767) / 32768);
    // Stops before the last IDAT, at size - 2, which holds the remainder and may be shorter.
    for(size_t i = 1; i + 2 < chunks.size(); ++i)
        EXPECT_EQ(chunks[i].data.size(), 32768u);
    EXPECT_LE(chunks[chunks.size() - 2].data.size(), 32768u);
    EXPECT_EQ(decodeBytes(file).stillImage, noise(256, 256, 3));
}

// The window field drops while half the window still holds 256 bytes and the whole filtered image.
TEST(PngEncoder, TightensTheZlibHeaderToTheImageSize)
{
    struct Case {
        int width, height;
        int windowField;
    };
    // A field f stands for a window of 2^(f + 8) bytes. The sizes count the filter byte of each
    // row: 63x64 has rows of 63 * 4 + 1 = 253 bytes, 16192 in all, which fits 2^14, so the field
    // is 6.
    const Case cases[] = {
        {1, 1, 0},   // 5 bytes: the smallest window, 256 bytes
        {8, 8, 1},   // 264 bytes need 512
        {16, 16, 3}, // 1040 bytes need 2048
        {63, 64, 6}, // 16192 bytes need 16384
        {64, 64, 7}, // 16448 bytes keep 32768
        {128, 128, 7},
    };
    TempDir dir;
    for(const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> pixels = noise(c.width, c.height, 11);
        const std::string file = encode(c.width, c.height, pixels);
        const std::string z = imageData(file);
        ASSERT_GE(z.size(), 2u);
        const uint8_t cmf = uint8_t(z[0]), flg = uint8_t(z[1]);
        // The low four bits name the method, 8 for deflate; the high four are the window field.
        EXPECT_EQ(cmf & 0x0f, 8);
        EXPECT_EQ(cmf >> 4, c.windowField);
        // The two header bytes read as one big-endian number must divide by 31, so a changed
        // window field needs new check bits too. Narrowing 0x78 0xDA to field 0 gives 0x08 0xD7,
        // which is 2263 = 73 * 31.
        EXPECT_EQ((cmf * 256 + flg) % 31, 0);
        // Level 9 is the maximum compression level; no preset dictionary.
        EXPECT_EQ(flg >> 6, 3);
        EXPECT_EQ(flg & 0x20, 0);

        const std::string path = (dir.path / "window.png").string();
        writeFile(path, file);
        int status = -1;
        const std::string report = runCommand("/usr/bin/pngcheck -v '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(decodeBytes(file).stillImage, pixels);
    }
}

// Per row the first filter with the smallest sum of its bytes read as signed; Up, Average and Paeth need a row above.
std::vector<int> expectedFilters(const Raster& raster)
{
    const size_t rowBytes = size_t(raster.width) * 4 + 1;
    std::string byFilter[5];
    // Filters predict from unfiltered bytes, so a row's result does not depend on the filters of
    // other rows. Filtering the whole image once per type therefore gives each candidate row.
    for(int f = 0; f < 5; ++f)
        byFilter[f] = filteredScanlines(raster, [f](int) { return f; });
    std::vector<int> filters;
    for(int y = 0; y < raster.height; ++y) {
        int best = 0;
        uint64_t bestSum = UINT64_MAX;
        for(int f = 0; f <= (y > 0 ? 4 : 1); ++f) {
            uint64_t sum = 0;
            // Starts at 1 to leave the filter byte out of the sum.
            for(size_t i = 1; i < rowBytes; ++i) {
                // Read as signed, 255 counts as 1 and 128 as 128, so small steps down cost as
                // little as small steps up.
                const int v = int8_t(byFilter[f][y * rowBytes + i]);
                sum += v < 0 ? -v : v;
            }
            // The strict comparison leaves a tie with the lower filter number.
            if(sum < bestSum) {
                bestSum = sum;
                best = f;
            }
        }
        filters.push_back(best);
    }
    return filters;
}

// Images whose filtered rows deflate far smaller than the raw ones, so the filtered stream is the one written.
TEST(PngEncoder, FiltersEachRowWithTheSmallestSum)
{
    uint32_t seed = 21;
    int value[4] = {};
    // Each channel restarts at 128 on each row and then moves by -1, 0 or 1 per pixel, so
    // neighbours differ little while the raw bytes look irregular. The cast wraps values that
    // leave 0 to 255.
    const std::vector<uint8_t> walk = makeImage(200, 40, [&](int x, int, int c) {
        if(x == 0)
            value[c] = 128;
        seed = seed * 1103515245u + 12345u;
        value[c] += int(seed >> 16) % 3 - 1;
        return uint8_t(value[c]);
    });
    const std::vector<uint8_t> slopes = makeImage(
        90, 30, [](int x, int y, int c) { return uint8_t(c == 3 ? 200 + x % 7 : (x * (c + 1) + y * y) / 3); });
    struct Case {
        const char* name;
        int width, height;
        const std::vector<uint8_t>& pixels;
    };
    const Case cases[] = {{"random walk", 200, 40, walk}, {"slopes", 90, 30, slopes}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster raster = rgbaRaster(c.width, c.height, c.pixels);
        const std::vector<int> filters = expectedFilters(raster);
        // With one filter for all rows, an encoder that did not choose per row could still pass.
        ASSERT_GE(std::set<int>(filters.begin(), filters.end()).size(), 2u);
        const std::string file = encode(c.width, c.height, c.pixels);
        // Compares the filtered bytes, not the compressed ones, so the test does not depend on how
        // deflate packs them.
        EXPECT_EQ(zlibInflate(imageData(file)), filteredScanlines(raster, [&](int y) { return filters[y]; }));
        EXPECT_EQ(decodeBytes(file).stillImage, c.pixels);
    }
}

TEST(PngEncoder, RefusesWhatItCannotWrite)
{
    const std::vector<uint8_t> pixels(64, 0);
    std::ostringstream out;
    EXPECT_THROW(encodePng(out, 2, 2, 3, pixels.data()), stdext::exception);
    EXPECT_THROW(encodePng(out, 0, 2, 4, pixels.data()), stdext::exception);
    EXPECT_THROW(encodePng(out, 2, -1, 4, pixels.data()), stdext::exception);
    // The three calls share one stream, so this also shows that the arguments are refused before
    // even the signature is written.
    EXPECT_TRUE(out.str().empty());
}

} // namespace
