// Decoding PNG files from memory to 8-bit RGBA, ours against libpng, libspng and stb_image on the same bytes.
#include "image/pngdecoder.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "stdext/exception.h"

namespace {

using Bytes = std::vector<uint8_t>;

// plasma1024.png was made once by ImageMagick: a plasma of seed 1 with an alpha gradient, adaptive filters:
//   /usr/bin/convert -seed 1 -size 1024x1024 plasma: ( -size 1024x1024 gradient:white-black ) -alpha off
//     -compose CopyOpacity -composite -depth 8 -define png:color-type=6 -define png:compression-filter=5
//     -define png:exclude-chunks=date,time,tIME,tEXt,zTXt,iTXt,gAMA,cHRM,bKGD plasma1024.png
// The others are large, so make-png-files.sh beside this file makes them into the build directory.
struct BenchFile {
    // Becomes part of the benchmark's name and is the key of the caches in fileBytes and
    // reference, so it must be unique.
    const char* name;
    std::filesystem::path path;
};

// The plasma has to stay first, because the two short benchmark names at the end of the
// registration use kFiles[0]. The array must also stay above kRegistered, whose initializer reads
// it: within one source file such objects are initialized in order of definition.
const BenchFile kFiles[] = {
    {"Plasma", std::filesystem::path(__FILE__).parent_path() / "data" / "plasma1024.png"},
    {"Photo", std::filesystem::path(QV_PNG_BENCH_DIR) / "photo.png"},
    {"PhotoAdam7", std::filesystem::path(QV_PNG_BENCH_DIR) / "photo-adam7.png"},
    {"Palette", std::filesystem::path(QV_PNG_BENCH_DIR) / "palette.png"},
};

// Reads a file once and keeps it, so disk access stays out of the timed loops. A file that cannot
// be opened yields an empty entry, which reference() reports. References stay valid as other files
// are added, because std::map does not move its elements.
const Bytes& fileBytes(const BenchFile& file)
{
    static std::map<std::string, Bytes> loaded;
    auto it = loaded.find(file.name);
    if(it == loaded.end()) {
        std::ifstream in(file.path, std::ios::binary);
        it = loaded.emplace(file.name, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))
                 .first;
    }
    return it->second;
}

// The common result form in which the decoders are compared: 8-bit RGBA, width * height * 4 bytes
// without row padding.
struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;
};

// Turns the decoder's exception into a false return. Just the still image is kept, and it is moved
// rather than copied.
bool decodeWithOurs(const Bytes& file, Decoded& out)
{
    ApngImageData image;
    try {
        decodeApng(file.data(), file.size(), image);
    } catch(const stdext::exception&) {
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.pixels = std::move(image.stillImage);
    return true;
}

// A cursor over bytes it does not own; the file's buffer must outlive the read.
struct MemoryReader {
    const uint8_t* data;
    size_t left;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t size)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in decodeWithLibpng, so the memcpy
    // below never reads past the buffer.
    if(size > reader->left)
        png_error(png, "read past the end");
    std::memcpy(out, reader->data, size);
    reader->data += size;
    reader->left -= size;
}

// Kept free of objects with destructors: libpng leaves through longjmp. rows is null to learn the size only.
bool decodeWithLibpng(const Bytes& file, png_bytep* rows, uint32_t& width, uint32_t& height)
{
    MemoryReader reader{file.data(), file.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in any later libpng call lands here with a nonzero value. Both structs are freed
    // and the caller just sees false.
    if(setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    // The size is delivered before rows is looked at, so a call with null rows reads the header
    // and goes straight to the cleanup.
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if(rows) {
        // Every input becomes 8-bit RGBA, as ours does.
        png_set_expand(png);
        // These requests must come before png_read_update_info, which applies them to the row
        // layout. 16-bit samples drop to 8, grey becomes RGB, and images without alpha get 255.
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        // Lets libpng merge the seven passes of an Adam7 file into full rows.
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        png_read_image(png, rows);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The row pointers point into image.pixels, so the pixels must not be resized once rows is filled.
struct LibpngTarget {
    Decoded image;
    std::vector<png_bytep> rows;
};

// Makes a first pass for the size alone, then allocates the pixels and points each row into them.
// At a width of 1024, row 2 starts at byte 2 * 1024 * 4 = 8192. The buffers are then reused by
// each decode.
bool prepareLibpng(const Bytes& file, LibpngTarget& target)
{
    if(!decodeWithLibpng(file, nullptr, target.image.width, target.image.height))
        return false;
    // The cast makes the product size_t, so it is not cut to 32 bits for large images.
    target.image.pixels.resize(size_t(target.image.width) * target.image.height * 4);
    target.rows.resize(target.image.height);
    for(size_t y = 0; y < target.rows.size(); ++y)
        target.rows[y] = target.image.pixels.data() + y * target.image.width * 4;
    return true;
}

bool decodeWithSpng(const Bytes& file, Decoded& out)
{
    spng_ctx* ctx = spng_ctx_new(0);
    if(!ctx)
        return false;
    // ok carries the first failure forward: later steps are skipped through &&, and the context is
    // still freed at the end.
    bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0;
    spng_ihdr ihdr{};
    size_t size = 0;
    ok = ok && spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
    if(ok) {
        out.width = ihdr.width;
        out.height = ihdr.height;
        // Sized once by the caller; a resize of the same size does nothing.
        out.pixels.resize(size);
        // SPNG_DECODE_TRNS applies a tRNS chunk to the alpha channel, as png_set_expand does on
        // the libpng side.
        ok = spng_decode_image(ctx, out.pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
    }
    spng_ctx_free(ctx);
    return ok;
}

// stb_image allocates its own pixels on each call, so that cost belongs to its time. The copy into
// out serves the comparison alone; the timed loop passes null to leave it out.
bool decodeWithStb(const Bytes& file, Decoded* out)
{
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if(!pixels)
        return false;
    benchmark::DoNotOptimize(pixels);
    if(out) {
        out->width = uint32_t(width);
        out->height = uint32_t(height);
        out->pixels.assign(pixels, pixels + size_t(width) * height * 4);
    }
    stbi_image_free(pixels);
    return true;
}

// Our pixels of the file, the reference every peer is checked against before it is timed.
const Decoded* reference(const BenchFile& file, benchmark::State& state)
{
    // Shared by all the benchmarks of a file, so our decoder makes the reference once. A failure
    // is not stored: the next benchmark of that file tries again and reports it itself.
    static std::map<std::string, Decoded> decoded;
    auto it = decoded.find(file.name);
    if(it == decoded.end()) {
        Decoded image;
        if(fileBytes(file).empty() || !decodeWithOurs(fileBytes(file), image)) {
            state.SkipWithError("the bench file is missing or did not decode: run make-png-files.sh");
            return nullptr;
        }
        it = decoded.emplace(file.name, std::move(image)).first;
    }
    return &it->second;
}

bool sameAsOurs(const Decoded& ours, const Decoded& theirs, benchmark::State& state)
{
    // Demands identical bytes, so a peer that rounds or converts differently is skipped instead of
    // being timed on different work.
    if(ours.width == theirs.width && ours.height == theirs.height && ours.pixels == theirs.pixels)
        return true;
    state.SkipWithError("the baseline's pixels differ from ours");
    return false;
}

void setBytes(benchmark::State& state, const Decoded& image)
{
    // Counts decoded bytes, not file bytes, so the rates of files that compress differently stay
    // comparable. A 1024 x 1024 image counts 4,194,304 per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.pixels.size()));
}

void ours(benchmark::State& state, const BenchFile& file)
{
    const Decoded* ref = reference(file, state);
    if(!ref)
        return;
    const Bytes& png = fileBytes(file);
    // Declared outside the loop, so the same object receives each decode.
    ApngImageData image;
    for(auto _ : state) {
        decodeApng(png.data(), png.size(), image);
        benchmark::DoNotOptimize(image.stillImage.data());
    }
    setBytes(state, *ref);
}

void libpng(benchmark::State& state, const BenchFile& file)
{
    const Decoded* ref = reference(file, state);
    if(!ref)
        return;
    const Bytes& png = fileBytes(file);
    LibpngTarget target;
    uint32_t width = 0, height = 0;
    // This untimed decode fills target.image.pixels for the comparison below. Its width and height
    // go to separate variables, as the target already has them.
    if(!prepareLibpng(png, target) || !decodeWithLibpng(png, target.rows.data(), width, height)) {
        state.SkipWithError("libpng refused the bench file");
        return;
    }
    if(!sameAsOurs(*ref, target.image, state))
        return;
    for(auto _ : state) {
        decodeWithLibpng(png, target.rows.data(), width, height);
        benchmark::DoNotOptimize(target.image.pixels.data());
    }
    setBytes(state, *ref);
}

void spng(benchmark::State& state, const BenchFile& file)
{
    const Decoded* ref = reference(file, state);
    if(!ref)
        return;
    const Bytes& png = fileBytes(file);
    Decoded image;
    // Besides giving the pixels to compare, this first decode sizes the buffer that the timed
    // decodes reuse.
    if(!decodeWithSpng(png, image)) {
        state.SkipWithError("libspng refused the bench file");
        return;
    }
    if(!sameAsOurs(*ref, image, state))
        return;
    for(auto _ : state) {
        decodeWithSpng(png, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    setBytes(state, *ref);
}

void stb(benchmark::State& state, const BenchFile& file)
{
    const Decoded* ref = reference(file, state);
    if(!ref)
        return;
    const Bytes& png = fileBytes(file);
    Decoded image;
    if(!decodeWithStb(png, &image)) {
        state.SkipWithError("stb_image refused the bench file");
        return;
    }
    if(!sameAsOurs(*ref, image, state))
        return;
    for(auto _ : state)
        decodeWithStb(png, nullptr);
    setBytes(state, *ref);
}

// The variable exists for its initializer, which registers the benchmarks before main runs. Four
// files by four decoders give 16 names such as BM_PngDecode_Photo_Spng, and the two short names
// below make 18.
const bool kRegistered = [] {
    using Run = void (*)(benchmark::State&, const BenchFile&);
    const std::pair<const char*, Run> decoders[] = {{"Ours", ours}, {"Libpng", libpng}, {"Spng", spng}, {"Stb", stb}};
    for(const BenchFile& file : kFiles)
        for(const auto& [who, run] : decoders)
            benchmark::RegisterBenchmark((std::string("BM_PngDecode_") + file.name + "_" + who).c_str(), run, file)
                ->Unit(benchmark::kMillisecond);
    // The first pair's names from before there were four files: the plasma against libpng.
    benchmark::RegisterBenchmark("BM_PngDecode_Ours", ours, kFiles[0])->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PngDecode_Libpng", libpng, kFiles[0])->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
