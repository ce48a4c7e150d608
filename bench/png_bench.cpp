// Decoding a 1024 x 1024 RGBA image from memory, ours against libpng writing into a buffer made once.
#include "image/pngdecoder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Made once by ImageMagick: a plasma of seed 1 with an alpha gradient, adaptive filters:
//   /usr/bin/convert -seed 1 -size 1024x1024 plasma: ( -size 1024x1024 gradient:white-black ) -alpha off
//     -compose CopyOpacity -composite -depth 8 -define png:color-type=6 -define png:compression-filter=5
//     -define png:exclude-chunks=date,time,tIME,tEXt,zTXt,iTXt,gAMA,cHRM,bKGD plasma1024.png
const Bytes& plasmaPng()
{
    static const Bytes bytes = [] {
        const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / "plasma1024.png";
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void BM_PngDecode_Ours(benchmark::State& state)
{
    const Bytes& png = plasmaPng();
    ApngImageData image;
    for(auto _ : state) {
        decodeApng(png.data(), png.size(), image);
        benchmark::DoNotOptimize(image.stillImage.data());
    }
    if(image.width != 1024 || image.height != 1024)
        state.SkipWithError("the bench image did not decode");
    state.SetBytesProcessed(state.iterations() * int64_t(1024 * 1024 * 4));
}
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond);

struct MemoryReader {
    const uint8_t* data;
    size_t left;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t size)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if(size > reader->left)
        png_error(png, "read past the end");
    std::memcpy(out, reader->data, size);
    reader->data += size;
    reader->left -= size;
}

// Kept free of objects with destructors: libpng leaves through longjmp.
bool decodeWithLibpng(const Bytes& file, png_bytep* rows)
{
    MemoryReader reader{file.data(), file.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if(setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    // Every input becomes 8-bit RGBA, as ours does.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_PngDecode_Libpng(benchmark::State& state)
{
    const Bytes& png = plasmaPng();
    std::vector<uint8_t> pixels(1024 * 1024 * 4);
    std::vector<png_bytep> rows(1024);
    for(size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.data() + y * 1024 * 4;
    for(auto _ : state) {
        if(!decodeWithLibpng(png, rows.data())) {
            state.SkipWithError("libpng refused the bench image");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(1024 * 1024 * 4));
}
BENCHMARK(BM_PngDecode_Libpng)->Unit(benchmark::kMillisecond);

} // namespace
