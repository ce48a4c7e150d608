// The PNG and APNG reader against ImageMagick, apngasm and apngdis, hand-made animations and broken files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "image/pngdecoder.h"
#include "image/pngfiles.h"
#include "stdext/exception.h"
#include "support/tempdir.h"

namespace {

using namespace qvtest;

// Feeds PNG and APNG bytes to the decoder and compares the still image, composed frames and delays
// with a reference: ImageMagick's reading, apngdis's output or bytes worked out by hand. Tests
// that use outside tools work in a temporary directory and inspect the produced file before
// decoding it, so that a case really has the format it is named for. Hand-made files are joined
// chunk by chunk behind the signature, and shared helpers swap single chunks or build frame
// controls. The refusal tests start from a result that already holds pixels and check that a throw
// leaves it empty.
constexpr const char* kPlainChunks = "-define png:exclude-chunks=bKGD,cHRM,gAMA,tIME,tEXt,zTXt,date";

// What the file's rows must show before a recipe counts: NoneOnly demands filter type 0 alone,
// Adaptive at least two different types. Interlaced sets no demand of its own beyond the check
// that no type exceeds 4.
enum Filters {
    NoneOnly,
    Adaptive,
    Interlaced
};

// One conversion and the header it must produce. The source is the stem of one of the two base
// pictures, rgb or rgba, and the options go to convert as they stand. The remaining fields are
// expectations checked against the written file, not inputs to the conversion.
struct Recipe {
    const char* name;
    const char* source;
    const char* options;
    int depth;
    int colorType;
    bool interlaced;
    // Whether the file must have a tRNS chunk, not whether it has alpha at all: rgba8 keeps its
    // alpha in the samples and so says false.
    bool transparency;
    Filters filters;
};

// ImageMagick sometimes writes other than asked; every file's header and filters are checked before use.
const Recipe kRecipes[] = {
    {"grey1", "rgb", "-colorspace gray -depth 1 -define png:color-type=0 -define png:bit-depth=1", 1, 0, false, false,
     NoneOnly},
    {"grey2", "rgb", "-colorspace gray -depth 2 -define png:color-type=0 -define png:bit-depth=2", 2, 0, false, false,
     NoneOnly},
    {"grey4", "rgb", "-colorspace gray -depth 4 -define png:color-type=0 -define png:bit-depth=4", 4, 0, false, false,
     NoneOnly},
    {"grey8", "rgb", "-colorspace gray -depth 8 -define png:color-type=0 -define png:bit-depth=8 -quality 95", 8, 0,
     false, false, Adaptive},
    {"grey8none", "rgb", "-colorspace gray -depth 8 -define png:color-type=0 -define png:bit-depth=8 -quality 91", 8, 0,
     false, false, NoneOnly},
    {"grey16", "rgb",
     "-colorspace gray -depth 8 -depth 16 -define png:color-type=0 -define png:bit-depth=16 -quality 95", 16, 0, false,
     false, Adaptive},
    {"grey8trns", "rgb",
     "-colorspace gray -depth 8 -fill white -draw 'rectangle 10,10 30,20' -transparent white "
     "-define png:color-type=0 -define png:bit-depth=8 -quality 95",
     8, 0, false, true, Adaptive},
    {"grey16trns", "rgb",
     "-colorspace gray -depth 8 -depth 16 -fill white -draw 'rectangle 10,10 30,20' -transparent white "
     "-define png:color-type=0 -define png:bit-depth=16 -quality 95",
     16, 0, false, true, Adaptive},
    {"rgb8", "rgb", "-define png:color-type=2 -define png:bit-depth=8 -quality 95", 8, 2, false, false, Adaptive},
    {"rgb16", "rgb", "-depth 16 -define png:color-type=2 -define png:bit-depth=16 -quality 95", 16, 2, false, false,
     Adaptive},
    {"rgb8trns", "rgb",
     "-fill white -draw 'rectangle 10,10 30,20' -transparent white -define png:color-type=2 "
     "-define png:bit-depth=8 -quality 95",
     8, 2, false, true, Adaptive},
    {"rgb16trns", "rgb",
     "-depth 16 -fill white -draw 'rectangle 10,10 30,20' -transparent white -define png:color-type=2 "
     "-define png:bit-depth=16 -quality 95",
     16, 2, false, true, Adaptive},
    {"palette1", "rgb",
     "-colorspace gray -threshold 50% -fill red -opaque black -fill blue -opaque white -define png:color-type=3", 1, 3,
     false, false, NoneOnly},
    {"palette2", "rgb", "-colors 4 -type Palette", 2, 3, false, false, NoneOnly},
    {"palette4", "rgb", "-colors 16 -type Palette", 4, 3, false, false, NoneOnly},
    {"palette8", "rgb", "-colors 100 -type Palette", 8, 3, false, false, NoneOnly},
    {"palette4trns", "rgba", "-colors 8 -type PaletteAlpha", 4, 3, false, true, NoneOnly},
    {"palette8trns", "rgba", "-colors 60 -type PaletteAlpha", 8, 3, false, true, NoneOnly},
    {"greyalpha8", "rgba", "-colorspace gray -depth 8 -define png:color-type=4 -define png:bit-depth=8 -quality 95", 8,
     4, false, false, Adaptive},
    {"greyalpha16", "rgba",
     "-colorspace gray -depth 8 -depth 16 -define png:color-type=4 -define png:bit-depth=16 -quality 95", 16, 4, false,
     false, Adaptive},
    {"rgba8", "rgba", "-define png:color-type=6 -define png:bit-depth=8 -quality 95", 8, 6, false, false, Adaptive},
    {"rgba8none", "rgba", "-define png:color-type=6 -define png:bit-depth=8 -quality 91", 8, 6, false, false, NoneOnly},
    {"rgba16", "rgba", "-depth 16 -define png:color-type=6 -define png:bit-depth=16 -quality 95", 16, 6, false, false,
     Adaptive},
    {"rgba8adam7", "rgba", "-interlace PNG -define png:color-type=6 -quality 95", 8, 6, true, false, Interlaced},
    {"grey1adam7", "rgb", "-colorspace gray -depth 1 -define png:color-type=0 -define png:bit-depth=1 -interlace PNG",
     1, 0, true, false, Interlaced},
    {"palette4adam7", "rgb", "-colors 16 -type Palette -interlace PNG", 4, 3, true, false, Interlaced},
    {"rgb16adam7", "rgb", "-depth 16 -define png:color-type=2 -define png:bit-depth=16 -interlace PNG -quality 95", 16,
     2, true, false, Interlaced},
    {"greyalpha8adam7", "rgba", "-colorspace gray -depth 8 -define png:color-type=4 -interlace PNG -quality 95", 8, 4,
     true, false, Interlaced},
};

TEST(PngDecoder, DecodesWhatImageMagickWritesAsImageMagickReadsIt)
{
    TempDir dir;
    // The trailing slash matters, because file names are appended to this string directly.
    const std::string d = dir.path.string() + "/";
    // Odd sizes leave partial bytes at the row ends and empty columns in some interlace passes.
    runCommand("/usr/bin/convert -seed 7 -size 61x37 plasma: -depth 8 " + d + "rgb.png");
    // A white to black gradient replaces the alpha channel, so alpha falls steadily from 255 to 0
    // over the height and the rgba recipes meet many partial values.
    runCommand("/usr/bin/convert " + d + "rgb.png '(' -size 61x37 gradient:white-black ')' -alpha off " +
               "-compose CopyOpacity -composite -depth 8 " + d + "rgba.png");

    // Gathers the filter types over all recipes. A single file may lack some of them, so the check
    // that 0 to 4 were all met comes after the loop.
    std::set<int> filtersSeen;
    for(const Recipe& recipe : kRecipes) {
        SCOPED_TRACE(recipe.name);
        const std::string path = d + recipe.name + ".png";
        // The chunk exclusions follow the recipe's options. They keep gamma and colour metadata
        // out of the file, so that the comparison rests on the samples and not on how a reader
        // applies such data.
        runCommand(std::string("/usr/bin/convert ") + d + recipe.source + ".png " + recipe.options + " " +
                   kPlainChunks + " " + path);
        const std::string file = dir.read(std::string(recipe.name) + ".png");
        ASSERT_FALSE(file.empty());

        // The facts are asserted before decoding. If convert picked another depth or colour type,
        // the test stops here instead of passing on a format the recipe was not meant to cover.
        const PngFacts facts = inspectPng(file);
        ASSERT_EQ(facts.depth, recipe.depth);
        ASSERT_EQ(facts.colorType, recipe.colorType);
        ASSERT_EQ(facts.interlace, recipe.interlaced ? 1 : 0);
        ASSERT_EQ(facts.chunkTypes.count("tRNS"), recipe.transparency ? 1u : 0u);
        ASSERT_EQ(facts.chunkTypes.count("PLTE"), recipe.colorType == 3 ? 1u : 0u);
        if(recipe.filters == NoneOnly) {
            ASSERT_EQ(facts.filters, std::set<int>{0});
        } else if(recipe.filters == Adaptive) {
            ASSERT_GE(facts.filters.size(), 2u);
        }
        for(int f : facts.filters) {
            ASSERT_LE(f, 4);
            filtersSeen.insert(f);
        }

        const ApngImageData image = decodeBytes(file);
        EXPECT_EQ(image.width, 61u);
        EXPECT_EQ(image.height, 37u);
        // A plain PNG fills the still image and leaves the frame list empty; it is not reported as
        // an animation of one frame.
        EXPECT_TRUE(image.frames.empty());
        EXPECT_EQ(rgbaDifference(asText(image.stillImage), imageMagickRgba(path), image.width), "");
    }
    EXPECT_EQ(filtersSeen, (std::set<int>{0, 1, 2, 3, 4}));
}

// A linear congruential generator whose state wraps at 32 bits. It returns the upper 16 bits,
// because the low bits of such a generator repeat after short periods and depths of 1 or 2 bits
// would draw on them. The caller holds the state, so a fixed seed gives the same pictures on each
// run: 99 becomes 1873839200, which returns 28592.
uint32_t nextRandom(uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// One depth and colour type to build by hand. Transparency asks for a tRNS chunk, which the format
// allows for grey, RGB and palette images but not for types 4 and 6, whose samples have alpha
// already.
struct Handmade {
    int depth;
    int colorType;
    bool transparency;
};

// Every depth of every colour type, each row under the next filter type in turn, with and without tRNS.
TEST(PngDecoder, DecodesEveryDepthAndFilterAsImageMagickReadsThem)
{
    const Handmade cases[] = {
        {1, 0, false}, {2, 0, false}, {4, 0, false},  {8, 0, false}, {16, 0, false}, {1, 0, true}, {2, 0, true},
        {4, 0, true},  {8, 0, true},  {16, 0, true},  {8, 2, false}, {16, 2, false}, {8, 2, true}, {16, 2, true},
        {1, 3, false}, {2, 3, false}, {4, 3, false},  {8, 3, false}, {1, 3, true},   {2, 3, true}, {4, 3, true},
        {8, 3, true},  {8, 4, false}, {16, 4, false}, {8, 6, false}, {16, 6, false},
    };
    TempDir dir;
    // Declared outside the loop so that each case continues the sequence instead of starting again
    // with the same samples.
    uint32_t seed = 99;
    for(const Handmade& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, colour type " + std::to_string(c.colorType) +
                     (c.transparency ? ", tRNS" : ""));
        // Thirteen pixels do not fill whole bytes at the low depths: at 1 bit a row takes 2 bytes
        // with 3 bits spare, at 4 bits 7 bytes with half of the last one spare.
        Raster r{13, 11, c.depth, c.colorType, {}};
        const int channels = channelsOf(c.colorType);
        // The number of distinct sample values to draw from: 16 at 4 bits, for instance. At 16
        // bits it is 256, since each value is then doubled into both bytes: 0x12 x 257 = 0x1212.
        const uint32_t levels = c.depth == 16 ? 256 : 1u << c.depth;
        // 16-bit samples repeat their high byte, which is where ImageMagick's rounding and the high byte agree.
        for(int i = 0; i < r.width * r.height * channels; ++i) {
            const uint32_t v = nextRandom(seed) % levels;
            r.samples.push_back(static_cast<uint16_t>(c.depth == 16 ? v * 257 : v));
        }
        std::string chunks;
        if(c.colorType == 3) {
            std::string palette, alpha;
            // The palette gets one entry for every value a sample can take, so no index points
            // past its end. Every third entry is fully clear and the others get random alpha,
            // which covers partial transparency too.
            for(uint32_t i = 0; i < levels; ++i) {
                for(int k = 0; k < 3; ++k)
                    palette += char(nextRandom(seed));
                alpha += char(i % 3 == 0 ? 0 : nextRandom(seed));
            }
            // PLTE goes in before tRNS, the order the format requires for palette images.
            chunks += pngChunk("PLTE", palette);
            if(c.transparency)
                chunks += pngChunk("tRNS", alpha);
        } else if(c.transparency) {
            // The first pixel's value is the transparent one, so some pixels match it.
            std::string key;
            for(int k = 0; k < channels; ++k)
                key += be16(r.samples[k]);
            // The key takes two bytes per channel whatever the depth, so 2 bytes for grey and 6
            // for RGB, even when the samples are single bits.
            chunks += pngChunk("tRNS", key);
        }
        // The row number picks the filter type, so the 11 rows run through 0 to 4 twice and end on
        // 0 again. The filters that look at the row above thus meet rows that were filtered
        // differently.
        const std::string file = makePng(
            r, [](int row) { return row % 5; }, chunks);
        // The t keeps a file with tRNS from overwriting the one of the same depth and colour type
        // without it.
        const std::string name =
            "made" + std::to_string(c.depth) + "_" + std::to_string(c.colorType) + (c.transparency ? "t" : "") + ".png";
        dir.write(name, file);
        ASSERT_EQ(inspectPng(file).filters, (std::set<int>{0, 1, 2, 3, 4}));

        const ApngImageData image = decodeBytes(file);
        EXPECT_EQ(rgbaDifference(asText(image.stillImage), imageMagickRgba((dir.path / name).string()), 13), "");
    }
}

// A 16-bit sample gives its high byte, where ImageMagick would round.
TEST(PngDecoder, SixteenBitSamplesGiveTheirHighByte)
{
    // The values are picked so that rounding would give another answer: 0x01ff is 511, and 511 /
    // 257 is nearly 2, but the high byte is 1. Likewise 0x7f80 must give 0x7f.
    const Raster rgb{2, 1, 16, 2, {0x01ff, 0x7f80, 0xff7f, 0x0000, 0x8001, 0xfe01}};
    // The length is given because the expected bytes contain a zero, at which a string built from
    // the bare literal would end. Two pixels of four bytes make 8.
    EXPECT_EQ(asText(decodeBytes(makePng(rgb, [](int) { return 0; })).stillImage),
              std::string("\x01\x7f\xff\xff\x00\x80\xfe\xff", 8));
    const Raster greyAlpha{1, 1, 16, 4, {0x12ff, 0x80ff}};
    EXPECT_EQ(asText(decodeBytes(makePng(greyAlpha, [](int) { return 0; })).stillImage),
              std::string("\x12\x12\x12\x80", 4));
    const Raster rgba{1, 1, 16, 6, {0x01ff, 0x02fe, 0x03fd, 0x04fc}};
    EXPECT_EQ(asText(decodeBytes(makePng(rgba, [](int) { return 0; })).stillImage), "\x01\x02\x03\x04");
    const Raster grey{2, 1, 16, 0, {0x12ff, 0xff00}};
    EXPECT_EQ(asText(decodeBytes(makePng(grey, [](int) { return 0; })).stillImage),
              std::string("\x12\x12\x12\xff\xff\xff\xff\xff", 8));
}

// A transparent key is compared at the samples' own depth: 8-bit samples never match a key above 255.
TEST(PngDecoder, TransparentKeysMatchWholeSamples)
{
    struct Case {
        const char* name;
        Raster raster;
        // The body of the tRNS chunk, big-endian 16-bit values, one for each colour channel.
        std::string key;
        std::string rgba;
    };
    // Keys 256 and 257 have the low bytes 0 and 1, so a comparison of low bytes would wrongly
    // clear a pixel; 262 does the same for the blue sample 6. Key 17 guards the 4-bit case: sample
    // 1 is widened to 0x11, which is 17, so the comparison has to come before widening. In the
    // last case both samples give 0x12, and only the one whose low byte also matches is clear.
    const Case cases[] = {
        {"grey, key 1", {2, 1, 8, 0, {0, 1}}, be16(1), std::string("\0\0\0\xff\1\1\1\0", 8)},
        {"grey, key 256", {2, 1, 8, 0, {0, 1}}, be16(256), std::string("\0\0\0\xff\1\1\1\xff", 8)},
        {"grey, key 257", {2, 1, 8, 0, {0, 1}}, be16(257), std::string("\0\0\0\xff\1\1\1\xff", 8)},
        {"RGB, key 1 2 3",
         {2, 1, 8, 2, {1, 2, 3, 4, 5, 6}},
         be16(1) + be16(2) + be16(3),
         std::string("\1\2\3\0\4\5\6\xff", 8)},
        {"RGB, key 257 2 3", {2, 1, 8, 2, {1, 2, 3, 4, 5, 6}}, be16(257) + be16(2) + be16(3), "\1\2\3\xff\4\5\6\xff"},
        {"RGB, key 4 5 262", {2, 1, 8, 2, {1, 2, 3, 4, 5, 6}}, be16(4) + be16(5) + be16(262), "\1\2\3\xff\4\5\6\xff"},
        {"RGB, last pixel",
         {3, 1, 8, 2, {1, 2, 3, 4, 5, 6, 4, 5, 6}},
         be16(4) + be16(5) + be16(6),
         std::string("\1\2\3\xff\4\5\6\0\4\5\6\0", 12)},
        {"grey of 4 bits, key 17", {2, 1, 4, 0, {1, 15}}, be16(17), std::string("\x11\x11\x11\xff\xff\xff\xff\xff", 8)},
        {"16-bit grey, low byte differs",
         {2, 1, 16, 0, {0x1234, 0x1235}},
         be16(0x1235),
         std::string("\x12\x12\x12\xff\x12\x12\x12\0", 8)},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = makePng(
            c.raster, [](int) { return 0; }, pngChunk("tRNS", c.key));
        EXPECT_EQ(asText(decodeBytes(file).stillImage), c.rgba);
    }
}

// Images of many rows and wide ones, plain and interlaced, decode whole, past every batch the reader inflates.
TEST(PngDecoder, DecodesLargeImagesAsImageMagickReadsThem)
{
    TempDir dir;
    const std::string d = dir.path.string() + "/";
    // The fixed seed makes the picture repeatable. As 8-bit RGBA it comes to 203 rows of 1 + 300 x
    // 4 bytes, 243803 in all, and about twice that at 16 bits.
    runCommand("/usr/bin/convert -seed 5 -size 300x203 plasma: -depth 8 " + d + "big.png");
    runCommand("/usr/bin/convert " + d + "big.png '(' -size 300x203 gradient:white-black ')' -alpha off " +
               "-compose CopyOpacity -composite -depth 8 " + d + "bigrgba.png");
    struct Case {
        const char* name;
        const char* source;
        const char* options;
        int colorType;
        bool interlaced;
    };
    const Case cases[] = {
        {"rgb8", "big", "-define png:color-type=2 -define png:compression-filter=5", 2, false},
        {"rgb8trns", "big",
         "-fill white -draw 'rectangle 10,10 80,60' -transparent white -define png:color-type=2 -define "
         "png:bit-depth=8",
         2, false},
        {"rgb8adam7", "big", "-define png:color-type=2 -interlace PNG", 2, true},
        {"rgba8", "bigrgba", "-define png:color-type=6 -define png:compression-filter=5", 6, false},
        {"rgba8adam7", "bigrgba", "-define png:color-type=6 -interlace PNG", 6, true},
        {"rgba16", "bigrgba", "-depth 16 -define png:color-type=6 -define png:bit-depth=16", 6, false},
        {"grey8", "big", "-colorspace gray -define png:color-type=0 -define png:bit-depth=8", 0, false},
        {"greyalpha8adam7", "bigrgba", "-colorspace gray -define png:color-type=4 -interlace PNG", 4, true},
        {"palette8trns", "bigrgba", "-colors 200 -type PaletteAlpha", 3, false},
        {"palette4adam7", "big", "-colors 16 -type Palette -interlace PNG", 3, true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d + c.name + ".png";
        runCommand(std::string("/usr/bin/convert ") + d + c.source + ".png " + c.options + " " + kPlainChunks + " " +
                   path);
        const std::string file = dir.read(std::string(c.name) + ".png");
        const PngFacts facts = inspectPng(file);
        // Colour type and interlacing alone are checked here. Depths and filters are left to
        // ImageMagick, as the smaller recipes cover those one by one.
        ASSERT_EQ(facts.colorType, c.colorType);
        ASSERT_EQ(facts.interlace, c.interlaced ? 1 : 0);

        const ApngImageData image = decodeBytes(file);
        // The size is asserted first, because the pixel comparison uses the width to split the
        // bytes into rows.
        ASSERT_EQ(image.width, 300u);
        ASSERT_EQ(image.height, 203u);
        EXPECT_EQ(rgbaDifference(asText(image.stillImage), imageMagickRgba(path), image.width), "");
    }
}

// Repeats one RGBA pixel over the whole area, row order being irrelevant as the pixels are alike.
// A width or height of 0 gives an empty buffer.
std::vector<uint8_t> solid(uint32_t width, uint32_t height, std::vector<uint8_t> rgba)
{
    std::vector<uint8_t> out;
    for(uint32_t i = 0; i < width * height; ++i)
        out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

// Reads APNG frames and delays as apngdis writes them: apngframeN.png and apngframeN.txt.
TEST(PngDecoder, DecodesApngasmAnimationsAsApngdisComposesThem)
{
    TempDir dir;
    const std::string d = dir.path.string() + "/";
    // Each later picture is made from the one before it, so neighbouring frames differ in a small
    // rectangle and the assembler has something to crop. The first has partial alpha throughout.
    runCommand("/usr/bin/convert -seed 3 -size 40x30 plasma: '(' -size 40x30 gradient:white-black ')' -alpha off "
               "-compose CopyOpacity -composite -depth 8 " +
               d + "frame001.png");
    // Half transparent red drawn over partial alpha, so the change alters both colour and alpha
    // inside the rectangle.
    runCommand("/usr/bin/convert " + d + "frame001.png -fill '#ff000080' -draw 'rectangle 5,5 15,12' " + d +
               "frame002.png");
    // Makes a 10 x 8 region transparent. Drawing over the old canvas cannot take alpha away, so
    // the assembler needs a replacing frame or a disposal for this step.
    runCommand("/usr/bin/convert " + d + "frame002.png -region 10x8+20+15 -alpha transparent +region " + d +
               "frame003.png");
    runCommand("/usr/bin/convert " + d + "frame003.png -fill '#00ff00' -draw 'rectangle 30,2 36,6' " + d +
               "frame004.png");
    // Delays for single frames, read by apngasm from the text file beside each picture, so they
    // have to be in place before it runs. Frame 1 has none and takes the 1/10 from the command
    // line.
    dir.write("frame002.txt", "delay=3/20\n");
    dir.write("frame003.txt", "delay=1/3\n");
    dir.write("frame004.txt", "delay=7/100\n");
    // Both tools run inside the directory, where they find the numbered pictures and leave their
    // output.
    runCommand("cd " + d + " && /usr/bin/apngasm anim.png frame001.png 1 10 >/dev/null");
    runCommand("cd " + d + " && /usr/bin/apngdis anim.png >/dev/null");
    const std::string file = dir.read("anim.png");
    ASSERT_FALSE(file.empty());

    // The assembler is free to crop frames; some must be, or composition goes untested.
    int cropped = 0;
    // In a frame control chunk the sequence number fills the first four bytes, then come width at
    // 4 and height at 8. Either one differing from the 40 x 30 canvas means a cropped frame.
    for(const PngChunk& chunk : readChunks(file))
        if(chunk.type == "fcTL" && (readBe32(chunk.data, 4) != 40 || readBe32(chunk.data, 8) != 30))
            ++cropped;
    ASSERT_GE(cropped, 2);

    const ApngImageData image = decodeBytes(file);
    // Asserted rather than expected, since the loop below indexes frames and delays together.
    ASSERT_EQ(image.frames.size(), 4u);
    EXPECT_EQ(image.declaredFrames, 4u);
    EXPECT_EQ(image.delays, (std::vector<uint16_t>{100, 150, 333, 70}));
    for(size_t i = 0; i < image.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const std::string n = std::to_string(i + 1);
        const std::string delay = dir.read("apngframe" + n + ".txt");
        unsigned num = 0, den = 0;
        ASSERT_EQ(std::sscanf(delay.c_str(), "delay=%u/%u", &num, &den), 2);
        // The expected delay is worked out from what apngdis wrote, cut to whole milliseconds: 1/3
        // gives 333. A denominator of 0 stands for hundredths of a second, as the format defines.
        EXPECT_EQ(image.delays[i], num * 1000 / (den ? den : 100));
        EXPECT_EQ(rgbaDifference(asText(image.frames[i]), imageMagickRgba(d + "apngframe" + n + ".png"), 40), "");
    }
    // The first frame's data is also the file's default image here, so the two must agree.
    EXPECT_EQ(image.stillImage, image.frames[0]);
}

const std::vector<uint8_t> kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// The canvas pixel by pixel, for the small hand-made animations.
std::vector<uint8_t> pixelsOf(const std::vector<std::vector<uint8_t>>& pixels)
{
    std::vector<uint8_t> out;
    for(const auto& p : pixels)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PngDecoder, DisposeOperationsPrepareTheNextFrame)
{
    // One-letter copies let the expected canvases below be read as strips of pixels.
    const auto R = kRed, G = kGreen, B = kBlue, C = kClear;
    // 3 x 1 canvas. Frame 1 covers the middle and is disposed to what was before it; frame 2 draws on the left.
    {
        // The values are width, height, x, y, delay numerator and denominator, disposal, blend and
        // pixels. Disposal 2 on the green pixel brings back the red that was under it, so the last
        // canvas is blue, red, red with no trace of green.
        const std::vector<ApngFrame> frames{
            {3, 1, 0, 0, 1, 10, 0, 0, solid(3, 1, kRed)},
            {1, 1, 1, 0, 1, 10, 2, 0, kGreen},
            {1, 1, 0, 0, 1, 10, 0, 0, kBlue},
        };
        const ApngImageData image = decodeBytes(makeApng(3, 1, frames));
        ASSERT_EQ(image.frames.size(), 3u);
        EXPECT_EQ(image.frames[0], pixelsOf({R, R, R}));
        EXPECT_EQ(image.frames[1], pixelsOf({R, G, R}));
        EXPECT_EQ(image.frames[2], pixelsOf({B, R, R}));
    }
    // Background clears the frame's region; the first frame's "previous" counts as background.
    {
        // Frame 0 asks for what was before it, but nothing was, so both pixels are cleared and
        // frame 1 shows clear, green. Disposal 1 then clears the one pixel frame 1 covered. Frame
        // 2 draws blue on the left, which leaves blue, clear.
        const std::vector<ApngFrame> frames{
            {2, 1, 0, 0, 1, 10, 2, 0, solid(2, 1, kRed)},
            {1, 1, 1, 0, 1, 10, 1, 0, kGreen},
            {1, 1, 0, 0, 1, 10, 0, 0, kBlue},
        };
        const ApngImageData image = decodeBytes(makeApng(2, 1, frames));
        ASSERT_EQ(image.frames.size(), 3u);
        EXPECT_EQ(image.frames[0], pixelsOf({R, R}));
        EXPECT_EQ(image.frames[1], pixelsOf({C, G}));
        EXPECT_EQ(image.frames[2], pixelsOf({B, C}));
    }
}

TEST(PngDecoder, BlendOverMixesPartialAlpha)
{
    // Frame 0 under: opaque, half clear, fully clear, opaque. Frame 1 over it with half, half, half and clear.
    const std::vector<uint8_t> under{200, 100, 50, 255, 10, 20, 30, 128, 9, 9, 9, 0, 1, 2, 3, 255};
    // Traced for the second pixel: m = 65025 - 127 x 127 = 48896. Red is 127 x 128 x 10 / 48896 =
    // 3, blue is (255 x 128 x 255 + 127 x 128 x 30) / 48896 = 180, and alpha is 48896 / 255 = 191,
    // each cut to a whole number. The third pixel lies over a clear one and is taken as it is; the
    // fourth is clear itself and leaves what was under it.
    const std::vector<uint8_t> over{0, 0, 255, 128, 0, 0, 255, 128, 40, 50, 60, 128, 70, 80, 90, 0};
    const std::vector<ApngFrame> frames{{4, 1, 0, 0, 1, 10, 0, 0, under}, {4, 1, 0, 0, 1, 10, 0, 1, over}};
    const ApngImageData image = decodeBytes(makeApng(4, 1, frames));
    ASSERT_EQ(image.frames.size(), 2u);
    EXPECT_EQ(image.frames[0], under);
    // m = 65025 - (255 - sa)(255 - da); c = (255 sa s + (255 - sa) da d) / m; a = m / 255.
    EXPECT_EQ(image.frames[1], (std::vector<uint8_t>{99, 49, 152, 255, 3, 6, 180, 191, 40, 50, 60, 128, 1, 2, 3, 255}));

    // Over on the first frame is source: it replaces the transparent canvas, alpha included.
    const std::vector<ApngFrame> first{{4, 1, 0, 0, 1, 10, 0, 1, over}};
    // The fourth pixel tells the two apart: its 70, 80, 90 survive under alpha 0. Blending it with
    // a clear canvas would make m = 65025 - 255 x 255 = 0, a division by zero.
    EXPECT_EQ(decodeBytes(makeApng(4, 1, first)).frames[0], over);
}

TEST(PngDecoder, AHiddenDefaultImageIsTheStillImageAndNoFrame)
{
    const std::vector<uint8_t> white = solid(2, 2, {255, 255, 255, 255});
    const std::vector<ApngFrame> frames{{2, 2, 0, 0, 1, 10, 0, 0, solid(2, 2, kRed)},
                                        {1, 1, 1, 1, 1, 10, 0, 0, kGreen}};
    // The default image comes ahead of the frames and stays out of the animation: the frame count
    // is still 2, and frame 1 is composed over the red of frame 0 with no white showing through.
    const ApngImageData image = decodeBytes(makeApng(2, 2, frames, &white));
    EXPECT_EQ(image.stillImage, white);
    ASSERT_EQ(image.frames.size(), 2u);
    EXPECT_EQ(image.frames[0], solid(2, 2, kRed));
    EXPECT_EQ(image.frames[1], pixelsOf({kRed, kRed, kRed, kGreen}));
    EXPECT_EQ(image.delays, (std::vector<uint16_t>{100, 100}));

    // Without one, the still image is frame 0.
    EXPECT_EQ(decodeBytes(makeApng(2, 2, frames)).stillImage, solid(2, 2, kRed));
}

TEST(PngDecoder, DelaysAreMillisecondsThatSaturate)
{
    struct Case {
        uint16_t num, den, ms;
    };
    // A denominator of 0 counts as 100, so 1/0 is 10 ms and 0/0 is 0. 70/1 would be 70000 ms, more
    // than 16 bits hold, and stops at 65535. The last case must come out as 1000, so the product
    // 65535 x 1000 has to be formed in a wider type and limited only after the division.
    const Case cases[] = {{1, 10, 100},   {0, 0, 0},         {1, 0, 10},          {1, 3, 333},
                          {70, 1, 65535}, {65535, 1, 65535}, {65535, 65535, 1000}};
    std::vector<ApngFrame> frames;
    // Each case becomes one frame of a single animation, so delays come back in the order of the
    // table.
    for(const Case& c : cases)
        frames.push_back({1, 1, 0, 0, c.num, c.den, 0, 0, kRed});
    const ApngImageData image = decodeBytes(makeApng(1, 1, frames));
    ASSERT_EQ(image.delays.size(), std::size(cases));
    for(size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(image.delays[i], cases[i].ms) << cases[i].num << "/" << cases[i].den;
}

// A 2 x 2 RGBA image with both rows under filter type 1. Other tests count on its layout: the
// header chunk, image data at index 1, then an end chunk of 12 bytes.
std::string plainPng()
{
    return makePng(Raster{2, 2, 8, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, [](int) { return 1; });
}

// Chunks of a file with the chunk at index replaced; the CRC is made again unless kept.
std::string withChunk(const std::string& file, size_t index, const std::string& chunk)
{
    std::string out = pngSignature();
    const std::vector<PngChunk> chunks = readChunks(file);
    // The replacement goes in as raw bytes, so it may be several chunks in a row or one with a
    // wrong CRC. The other chunks are rebuilt from type and data. An index past the last chunk
    // leaves the content as it was.
    for(size_t i = 0; i < chunks.size(); ++i)
        out += i == index ? chunk : pngChunk(chunks[i].type, chunks[i].data);
    return out;
}

TEST(PngDecoder, AcceptsWhatTheFormatAllows)
{
    const std::string base = plainPng();
    const std::vector<uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The untouched file must decode first, so that a failure below points to the altered chunk.
    ASSERT_EQ(decodeBytes(base).stillImage, pixels);

    const std::string idat = readChunks(base)[1].data;
    const std::string raw = zlibInflate(idat);
    // The length 13 is given because the text has a zero byte between keyword and value.
    std::string badCrcText = pngChunk("tEXt", std::string("Comment\0hello", 13));
    // The last byte of a chunk belongs to its CRC, so flipping one bit there spoils the check and
    // leaves the contents alone.
    badCrcText[badCrcText.size() - 1] ^= 1;
    struct Case {
        const char* name;
        std::string file;
    };
    // The first case cuts the compressed stream after 3 and 7 bytes and puts an empty chunk in
    // between, so the pieces have to be joined before inflating. In the second, the 18 bytes that
    // two rows of 1 + 8 need are followed by spare ones. The lower case first letter of quUx marks
    // a chunk that a reader may skip.
    const Case cases[] = {
        {"image data split over several IDAT chunks",
         withChunk(base, 1,
                   pngChunk("IDAT", idat.substr(0, 3)) + pngChunk("IDAT", idat.substr(3, 4)) + pngChunk("IDAT", "") +
                       pngChunk("IDAT", idat.substr(7)))},
        {"more data than the image holds", withChunk(base, 1, pngChunk("IDAT", zlibCompress(raw + "spare bytes")))},
        {"a bad CRC on an ancillary chunk", withChunk(base, 1, badCrcText + pngChunk("IDAT", idat))},
        {"an unknown ancillary chunk", withChunk(base, 1, pngChunk("quUx", "whatever") + pngChunk("IDAT", idat))},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBytes(c.file).stillImage, pixels);
    }
}

TEST(PngDecoder, AChunkNameThatIsNoNameEndsReadingWithWhatWasDecoded)
{
    const std::vector<ApngFrame> frames{
        {1, 1, 0, 0, 1, 10, 0, 0, kRed}, {1, 1, 0, 0, 1, 10, 0, 0, kGreen}, {1, 1, 0, 0, 1, 10, 0, 0, kBlue}};
    std::string file = makeApng(1, 1, frames);
    // The last frame's data is pending when the stray chunk comes, and is dropped with it.
    const size_t iend = file.size() - 12;
    // The digit is what makes this no chunk name. The helper gives the chunk a correct CRC, so
    // nothing else in it can stop the reader. It goes in just before the 12 bytes of the end
    // chunk.
    file.insert(iend, pngChunk("ab1c", "x"));
    const ApngImageData image = decodeBytes(file);
    ASSERT_EQ(image.frames.size(), 2u);
    EXPECT_EQ(image.frames[1], kGreen);
    // Delays must shrink with the frames; a third delay without its frame would put the two lists
    // out of step.
    EXPECT_EQ(image.delays.size(), 2u);

    // With nothing decoded yet there is no image.
    std::string still = plainPng();
    still.insert(still.size() - 12, pngChunk("ab1c", "x"));
    // The image data was complete before the stray chunk, but it too was still pending, so the
    // file counts as having no image.
    EXPECT_THROW(decodeBytes(still), stdext::exception);
}

// A frame control of 26 bytes with a delay of 1/10, no disposal and source blending. The sequence
// number is 0 on each call, also for a second frame; the animation of two frames in the memory
// limit test decodes with such repeated numbers.
std::string frameControl(uint32_t w, uint32_t h, uint32_t x, uint32_t y)
{
    return pngChunk("fcTL", be32(0) + be32(w) + be32(h) + be32(x) + be32(y) + be16(1) + be16(10) + '\0' + '\0');
}

// Each broken file gives its reason and leaves no image behind.
TEST(PngDecoder, RefusesBrokenFilesWithTheReason)
{
    const std::string base = plainPng();
    const std::vector<PngChunk> chunks = readChunks(base);
    const std::string idat = chunks[1].data;
    const std::string raw = zlibInflate(idat);
    const std::string signature = pngSignature();
    const std::string iend = pngChunk("IEND", "");
    // The defaults describe 8-bit RGBA without interlacing, the format of the base file, so a case
    // names just the values it wants wrong.
    auto header = [&](uint32_t w, uint32_t h, int depth = 8, int type = 6, int interlace = 0) {
        return signature + ihdrChunk(w, h, depth, type, interlace);
    };
    // Overwrites the length of the image data chunk, which starts after the 8-byte signature and
    // the 25-byte header chunk. The CRC covers type and data but not the length, so it stays right
    // for the original data.
    auto lyingLength = [&](uint32_t length) {
        std::string f = base;
        const size_t at = 8 + 25;
        f.replace(at, 4, be32(length));
        return f;
    };
    std::string badIhdrCrc = base;
    // Skips the signature, the chunk's length and type, and 13 bytes of header data, to reach the
    // first byte of the CRC.
    badIhdrCrc[8 + 8 + 13] ^= 1;
    std::string badIdatCrc = base;
    badIdatCrc[8 + 25 + 8 + idat.size()] ^= 1;
    std::string badFilter = raw;
    // The inflated data starts with the filter type of the first row, and 4 is the highest type
    // defined.
    badFilter[0] = 5;
    const std::string ihdr1x1 = header(1, 1);
    // Image data for one RGBA pixel: a filter type of 0 and four samples.
    const std::string pixelData = pngChunk("IDAT", zlibCompress(std::string("\0\1\2\3\4", 5)));
    auto actl = [](uint32_t n) { return pngChunk("acTL", be32(n) + be32(0)); };

    struct Case {
        const char* name;
        std::string file;
        // A part of the message that must appear in the exception; several cases leave out the
        // frame number or size before it.
        const char* reason;
    };
    // Taking 20 bytes off removes the end chunk, the data's CRC and 4 bytes of data, so the stated
    // length overruns the file. Taking off 8 leaves just the length field of the end chunk. A
    // length 3 too small makes the CRC be read 3 bytes early. A side of 16384 passes the size
    // check, but 16384 x 16384 x 4 bytes is 1 GiB and fails on memory. The offset 0xffffffff plus
    // width 2 wraps to 1 in 32 bits and would seem to fit the canvas. Without an animation control
    // one frame is allowed.
    const Case cases[] = {
        {"empty", "", "not a PNG file"},
        {"wrong signature", "\x89PNG\r\n\x1a\r" + base.substr(8), "not a PNG file"},
        {"no IHDR first", signature + pngChunk("IDAT", idat) + iend, "no IHDR chunk at the start of the file"},
        {"short IHDR", signature + pngChunk("IHDR", std::string(12, '\1')) + iend,
         "no IHDR chunk at the start of the file"},
        {"bad IHDR CRC", badIhdrCrc, "bad CRC in IHDR chunk"},
        {"truncated", base.substr(0, base.size() - 20), "IDAT chunk runs past the end of the file"},
        {"ends inside a chunk header", base.substr(0, base.size() - 8), "file ends inside a chunk header"},
        {"no IEND", base.substr(0, base.size() - 12), "file ends before the IEND chunk"},
        {"lying length, longer", lyingLength(0x7ffffff0), "IDAT chunk runs past the end of the file"},
        {"lying length, shorter", lyingLength(uint32_t(idat.size() - 3)), "bad CRC in IDAT chunk"},
        {"lying length, huge", lyingLength(0x80000000u), "IDAT chunk length 2147483648 out of range"},
        {"bad IDAT CRC", badIdatCrc, "bad CRC in IDAT chunk"},
        {"zero width", header(0, 5) + pngChunk("IDAT", idat) + iend, "image size 0x5 out of range"},
        {"huge width", header(16385, 1) + pngChunk("IDAT", idat) + iend, "image size 16385x1 out of range"},
        {"huge height", header(1, 0x80000000u) + pngChunk("IDAT", idat) + iend, "image size 1x2147483648 out of range"},
        {"huge area", header(16384, 16384) + pngChunk("IDAT", idat) + iend,
         "image of 16384x16384 exceeds the decode memory limit"},
        {"grey of 3 bits", header(2, 2, 3, 0) + iend, "bit depth 3 is not valid for colour type 0"},
        {"RGB of 4 bits", header(2, 2, 4, 2) + iend, "bit depth 4 is not valid for colour type 2"},
        {"palette of 16 bits", header(2, 2, 16, 3) + iend, "bit depth 16 is not valid for colour type 3"},
        {"colour type 5", header(2, 2, 8, 5) + iend, "bit depth 8 is not valid for colour type 5"},
        {"interlace method 2", header(2, 2, 8, 6, 2) + iend, "unknown interlace method 2"},
        {"filter type 5", withChunk(base, 1, pngChunk("IDAT", zlibCompress(badFilter))), "bad filter type 5"},
        {"short image data", withChunk(base, 1, pngChunk("IDAT", zlibCompress(raw.substr(0, 12)))),
         "image data too short"},
        {"image data cut off", withChunk(base, 1, pngChunk("IDAT", idat.substr(0, idat.size() / 2))),
         "image data too short"},
        {"far too little data", header(4000, 4000) + pngChunk("IDAT", idat) + iend, "image data too short"},
        {"corrupt image data", withChunk(base, 1, pngChunk("IDAT", std::string("\x78\x9c\xff\xff\xff\xff", 6))),
         "corrupt image data"},
        {"no image data", header(2, 2) + iend, "no image data"},
        {"short tRNS", header(2, 2, 8, 2) + pngChunk("tRNS", "abcd") + iend, "tRNS chunk too short"},
        {"short acTL", ihdr1x1 + pngChunk("acTL", "1234567") + iend, "acTL chunk too short"},
        {"short fcTL", ihdr1x1 + actl(1) + pngChunk("fcTL", std::string(25, '\0')) + iend, "fcTL chunk too short"},
        {"short fdAT",
         ihdr1x1 + actl(2) + frameControl(1, 1, 0, 0) + pixelData + frameControl(1, 1, 0, 0) + pngChunk("fdAT", "abc") +
             iend,
         "fdAT chunk too short"},
        {"frame beyond the canvas", ihdr1x1 + actl(1) + frameControl(1, 1, 1, 0) + pixelData + iend,
         "frame 0 (1x1 at 1,0) lies outside the 1x1 canvas"},
        {"frame offset wrapping around", ihdr1x1 + actl(1) + frameControl(2, 1, 0xffffffffu, 0) + pixelData + iend,
         "lies outside the 1x1 canvas"},
        {"empty frame", ihdr1x1 + actl(1) + frameControl(0, 1, 0, 0) + pixelData + iend, "lies outside"},
        {"frame without data", ihdr1x1 + actl(2) + frameControl(1, 1, 0, 0) + frameControl(1, 1, 0, 0) + iend,
         "frame 0 has no image data"},
        {"more frames than declared",
         ihdr1x1 + actl(1) + frameControl(1, 1, 0, 0) + pixelData + frameControl(1, 1, 0, 0) + pixelData + iend,
         "more frame control chunks than the 1 declared"},
        {"frame controls without an animation control",
         ihdr1x1 + frameControl(1, 1, 0, 0) + pixelData + frameControl(1, 1, 0, 0) + pixelData + iend,
         "more frame control chunks than the 1 declared"},
        {"open frame at the end",
         ihdr1x1 + actl(2) + frameControl(1, 1, 0, 0) + pixelData + frameControl(1, 1, 0, 0) + iend,
         "frame 1 has no image data"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ApngImageData image;
        // Old pixels are put in beforehand, so the checks after the throw show that the decoder
        // empties the result instead of leaving it as it was.
        image.stillImage.assign(16, 1);
        try {
            decodeApng(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), image);
            // Reached when a broken file decodes without a throw; the trace names the case.
            ADD_FAILURE() << "decoded";
        } catch(const stdext::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        EXPECT_TRUE(image.stillImage.empty());
        EXPECT_TRUE(image.frames.empty());
        EXPECT_EQ(image.width, 0u);
    }
}

// Frames held at once (still image, canvas, frames) stay within the decode memory limit.
TEST(PngDecoder, RefusesAnimationsBeyondTheMemoryLimit)
{
    // 4096 x 4096 canvases are 64 MiB: two frames fit beside the still image and the canvas, a third does not.
    const std::string pixel = pngChunk("IDAT", zlibCompress(std::string("\0\1\2\3\4", 5)));
    // Frame data outside the default image has a sequence number of its own ahead of the
    // compressed bytes.
    auto fdat = [](uint32_t seq) { return pngChunk("fdAT", be32(seq) + zlibCompress(std::string("\0\1\2\3\4", 5))); };
    // Three frames are declared, but the first file below holds two and is still accepted.
    const std::string head = pngSignature() + ihdrChunk(4096, 4096, 8, 6) + pngChunk("acTL", be32(3) + be32(0));
    // The frames cover one pixel each, which keeps the file tiny. Every composed frame still takes
    // a full canvas of 4096 x 4096 x 4 bytes, so the limit has to count canvases, not frame sizes.
    const std::string two = head + frameControl(1, 1, 0, 0) + pixel + frameControl(1, 1, 5, 5) + fdat(2);
    const ApngImageData image = decodeBytes(two + pngChunk("IEND", ""));
    EXPECT_EQ(image.frames.size(), 2u);
    try {
        // Still image, canvas and two frames make 256 MiB, which passes; the third frame would
        // make it 320.
        decodeBytes(two + frameControl(1, 1, 0, 0) + fdat(4) + pngChunk("IEND", ""));
        ADD_FAILURE() << "decoded";
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "animation of 3 frames exceeds the decode memory limit");
    }
}

TEST(PngDecoder, ReadsFromAStream)
{
    // The stream version must give the same pixels as decoding from memory.
    std::istringstream in(plainPng());
    ApngImageData image;
    decodeApng(in, image);
    EXPECT_EQ(image.stillImage, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Releasing resets the width as well as the pixels, so the structure does not go on describing
    // an image it no longer holds.
    releaseApngImageData(image);
    EXPECT_TRUE(image.stillImage.empty());
    EXPECT_EQ(image.width, 0u);
}

} // namespace
