// Images: loading and saving through the file system, blits and pastes, recolouring and mipmap levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/pngfiles.h"
#include "stdext/exception.h"
#include "support/logcapture.h"
#include "support/vfsfixture.h"

namespace {

using namespace qvtest;
using Pixels = std::vector<uint8_t>;

// Checks images by comparing whole pixel buffers byte for byte. The in-memory tests build a source
// and a target from literal bytes, run one operation and read the buffer back, and several repeat
// the comparison after a refused call to show that the target kept its pixels. The file tests
// write PNG files into the fixture's directory, load them by virtual path, and save one image for
// outside tools to read. The helper passes a bare pointer with no length, so its vector must hold
// width x height x bpp bytes.
ImagePtr makeImage(int width, int height, const Pixels& pixels, int bpp = 4)
{
    return ImagePtr(new Image(Size(width, height), bpp, pixels.data()));
}

TEST(Image, HoldsZerosOrACopyOfThePixels)
{
    const Image blank(Size(3, 2));
    EXPECT_EQ(blank.getSize(), Size(3, 2));
    EXPECT_EQ(blank.getBpp(), 4);
    EXPECT_EQ(blank.getPixelCount(), 6);
    // The const_cast is there because blank is const. The buffer is 3 x 2 pixels of 4 bytes, so 24
    // zeros.
    EXPECT_EQ(const_cast<Image&>(blank).getPixels(), Pixels(24, 0));

    const Pixels grey{1, 2, 3, 4, 5, 6};
    Image copy(Size(3, 1), 2, grey.data());
    EXPECT_EQ(copy.getPixels(), grey);
    EXPECT_EQ(copy.getPixelData()[5], 6);
}

TEST(Image, BlitCopiesPixelsThatShowAndClipsToTheImage)
{
    // Alpha decides what a blit copies: a pixel with alpha 0 leaves the target alone. The low
    // alpha 7 of b shows that a pixel that shows is copied whole, not blended.
    const Pixels a{1, 1, 1, 255}, b{2, 2, 2, 7}, clear{3, 3, 3, 0}, o{9, 9, 9, 9};
    auto row = [](std::initializer_list<Pixels> pixels) {
        Pixels out;
        for(const Pixels& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // 2 x 2 source: a b / clear a.
    const ImagePtr source = makeImage(2, 2, row({a, b, clear, a}));
    struct Case {
        const char* name;
        Point dest;
        Pixels expected;
    };
    // With the source at (1, 0), a and b land in columns 1 and 2 of the top row. Below them the
    // clear pixel leaves o in place and a lands in column 2. At (-1, 0) the source's left column
    // is cut off, so b and the lower a land in column 0.
    const Case cases[] = {
        {"inside", Point(1, 0), row({o, a, b, o, o, a, o, o, o})},
        {"over the right and bottom edges", Point(2, 2), row({o, o, o, o, o, o, o, o, a})},
        {"over the left edge", Point(-1, 0), row({b, o, o, a, o, o, o, o, o})},
        {"over the left and top edges", Point(-1, -1), row({a, o, o, o, o, o, o, o, o})},
        {"wholly outside", Point(5, -7), row({o, o, o, o, o, o, o, o, o})},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is made afresh for each case, since a blit changes it in place.
        const ImagePtr target = makeImage(3, 3, row({o, o, o, o, o, o, o, o, o}));
        target->blit(c.dest, source);
        EXPECT_EQ(target->getPixels(), c.expected);
    }

    // A null source and a source of no size are accepted and do nothing, while a source of 3 bytes
    // per pixel throws before the target is touched.
    const ImagePtr target = makeImage(1, 1, o);
    target->blit(Point(0, 0), nullptr);
    target->blit(Point(0, 0), ImagePtr(new Image(Size(0, 0))));
    EXPECT_EQ(target->getPixels(), o);
    EXPECT_THROW(target->blit(Point(0, 0), makeImage(1, 1, {1, 2, 3}, 3)), stdext::exception);
    EXPECT_EQ(target->getPixels(), o);
}

TEST(Image, PasteCopiesEveryPixelIntoTheTopLeftCorner)
{
    const ImagePtr target = makeImage(3, 2, Pixels(24, 9));
    // The first pixel has alpha 0 and is still copied, which is where paste differs from blit. The
    // 16 bytes outside the pasted corner keep their 9s.
    target->paste(makeImage(2, 1, {1, 2, 3, 0, 4, 5, 6, 7}));
    EXPECT_EQ(target->getPixels(), (Pixels{1, 2, 3, 0, 4, 5, 6, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));

    // A larger image is cut to this one.
    const ImagePtr small = makeImage(1, 1, {0, 0, 0, 0});
    // The bytes count up from 0 to 35, so the top left pixel is 0, 1, 2, 3 and a copy from
    // elsewhere would show.
    Pixels big;
    for(int i = 0; i < 3 * 3 * 4; ++i)
        big.push_back(uint8_t(i));
    small->paste(makeImage(3, 3, big));
    EXPECT_EQ(small->getPixels(), (Pixels{0, 1, 2, 3}));

    EXPECT_THROW(small->paste(makeImage(1, 1, {1}, 1)), stdext::exception);
    EXPECT_EQ(small->getPixels(), (Pixels{0, 1, 2, 3}));
}

TEST(Image, RecolorByKeyMakesTheKeyOneColourAndTheRestAnother)
{
    // The middle pixel differs from the key in alpha alone, 254 against 255, and still gets the
    // second colour: a match needs all four channels.
    const ImagePtr image = makeImage(3, 1, {255, 0, 255, 255, 255, 0, 255, 254, 1, 2, 3, 4});
    image->recolorByKey(Color(255, 0, 255, 255), Color(0.5f, 0.25f, 1.0f, 1.0f), Color(0, 0, 0, 0));
    // Channels are scaled by 255 and truncated: 0.5 gives 127.
    EXPECT_EQ(image->getPixels(), (Pixels{127, 63, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_THROW(makeImage(1, 1, {1, 2, 3}, 3)->recolorByKey(Color::white, Color::black, Color::red),
                 stdext::exception);
}

TEST(Image, NextMipmapHalvesTheImage)
{
    struct Case {
        const char* name;
        int width, height;
        Pixels pixels;
        int nextWidth, nextHeight;
        Pixels next;
    };
    // In the second case the pixel with alpha 5 is left out of both sums. Red is (100 + 0 + 50) /
    // 3 = 50, blue is 50 / 3 = 16, and alpha is (255 + 255 + 16) / 4 = 131, still divided by four.
    // A single row or column divides alpha by two: (0 + 200) / 2 = 100.
    const Case cases[] = {
        {"pixels nearly clear count for nothing",
         2,
         2,
         {1, 2, 3, 10, 4, 5, 6, 10, 7, 8, 9, 10, 10, 11, 12, 10},
         1,
         1,
         {0, 0, 0, 0}},
        {"colours averaged over the pixels that show, alpha over four",
         2,
         2,
         {100, 0, 0, 255, 0, 100, 0, 255, 0, 0, 100, 5, 50, 50, 50, 16},
         1,
         1,
         {50, 50, 16, 131}},
        {"odd sides drop their last row and column",
         3,
         3,
         {4, 4,   4,  255, 8,  8,   8,  255, 99, 99,  99, 255, 4,  4,   4,  255, 8,  8,
          8, 255, 99, 99,  99, 255, 99, 99,  99, 255, 99, 99,  99, 255, 99, 99,  99, 255},
         1,
         1,
         {6, 6, 6, 255}},
        {"one row: pairs along it",
         4,
         1,
         {10, 20, 30, 255, 30, 40, 50, 255, 0, 0, 0, 0, 200, 100, 0, 200},
         2,
         1,
         {20, 30, 40, 255, 200, 100, 0, 100}},
        {"one column: pairs down it", 1, 3, {10, 10, 10, 100, 20, 20, 20, 50, 1, 1, 1, 1}, 1, 1, {15, 15, 15, 75}},
        {"two by one", 2, 1, {0, 0, 0, 255, 255, 255, 255, 255}, 1, 1, {127, 127, 127, 255}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImagePtr image = makeImage(c.width, c.height, c.pixels);
        ASSERT_TRUE(image->nextMipmap());
        EXPECT_EQ(image->getSize(), Size(c.nextWidth, c.nextHeight));
        EXPECT_EQ(image->getPixels(), c.next);
    }

    // 8 x 2 shrinks to 4 x 1, 2 x 1, 1 x 1 and no further.
    const ImagePtr chain = makeImage(8, 2, Pixels(64, 200));
    const Size sizes[] = {Size(4, 1), Size(2, 1), Size(1, 1)};
    for(const Size& size : sizes) {
        ASSERT_TRUE(chain->nextMipmap());
        EXPECT_EQ(chain->getSize(), size);
        EXPECT_EQ(chain->getPixels(), Pixels(size.area() * 4, 200));
    }
    // At 1 x 1 the call returns false and keeps the pixel, so a caller can loop until false. An
    // image of no size also gives false, but 3 bytes per pixel throws.
    EXPECT_FALSE(chain->nextMipmap());
    EXPECT_EQ(chain->getPixels(), Pixels(4, 200));
    EXPECT_FALSE(ImagePtr(new Image(Size(0, 0)))->nextMipmap());
    EXPECT_THROW(makeImage(2, 2, Pixels(12, 1), 3)->nextMipmap(), stdext::exception);
}

class ImageFiles : public VfsFixture {};

TEST_F(ImageFiles, LoadReadsTheStillImageOfAFile)
{
    const Pixels pixels{1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 13};
    const Raster raster = rgbaRaster(2, 2, pixels);
    write("plain.png", makePng(raster, [](int y) { return y; }));
    const std::vector<uint8_t> white(16, 255);
    // The first frame has the same pixels as plain.png, so one expectation serves both files.
    // Passing white to makeApng adds a default image that is not part of the animation.
    const std::vector<ApngFrame> frames{{2, 2, 0, 0, 1, 10, 0, 0, pixels}, {1, 1, 0, 0, 1, 10, 0, 0, {0, 0, 0, 255}}};
    write("animated.png", makeApng(2, 2, frames));
    write("hidden.png", makeApng(2, 2, frames, &white));

    // The extension is added when the name has none.
    for(const char* name : {"/plain", "/plain.png", "/animated.png"}) {
        SCOPED_TRACE(name);
        const ImagePtr image = Image::load(name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getSize(), Size(2, 2));
        EXPECT_EQ(image->getBpp(), 4);
        EXPECT_EQ(image->getPixels(), pixels);
    }
    const ImagePtr hidden = Image::load("/hidden.png");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->getPixels(), white);
}

TEST_F(ImageFiles, LoadLogsOnlyAFileItCannotRead)
{
    write("text.png", "not an image at all");
    // Fifty bytes cover the signature and the header chunk, 8 + 25 = 33, and stop inside the chunk
    // after them.
    write("cut.png", makePng(Raster{4, 4, 8, 0, std::vector<uint16_t>(16, 3)}, [](int) { return 0; }).substr(0, 50));
    write("empty.png", "");
    // A file that does not decode is left to the caller to report, so that it is said once.
    struct Case {
        const char* name;
        // The start of the expected output; an empty string means that nothing may be printed.
        const char* logged;
    };
    const Case cases[] = {
        {"/missing", "ERROR: unable to load image '/missing.png': "},
        {"/text.png", ""},
        {"/cut.png", ""},
        {"/empty.png", ""},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image;
        const std::string out = capturedStdout([&] { image = Image::load(c.name); });
        EXPECT_FALSE(image);
        if(*c.logged) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. The reason after the prefix is left open, but the newline count holds
            // the message to one line.
            EXPECT_EQ(out.rfind(c.logged, 0), 0u) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

TEST_F(ImageFiles, SavePngWritesAFileThatImageMagickReads)
{
    Pixels pixels;
    // The product wraps at 256, so i = 20 gives 260 - 256 = 4, and colour and alpha bytes both
    // vary.
    for(int i = 0; i < 7 * 5 * 4; ++i)
        pixels.push_back(uint8_t(i * 13));
    makeImage(7, 5, pixels)->savePng("/saved.png");
    const std::string path = m_dir + "/saved.png";
    EXPECT_EQ(rgbaDifference(imageMagickRgba(path), asText(pixels), 7), "");
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    runCommand("/usr/bin/pngcheck -q '" + path + "'", &status);
    EXPECT_EQ(status, 0);
    const ImagePtr back = Image::load("/saved");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixels(), pixels);

    // A file that cannot be made, and an image the writer refuses, throw and leave no file.
    EXPECT_THROW(makeImage(1, 1, {1, 2, 3, 4})->savePng("/no/such/dir/x.png"), stdext::exception);
    EXPECT_THROW(makeImage(1, 1, {1, 2, 3}, 3)->savePng("/rgb.png"), stdext::exception);
    EXPECT_FALSE(g_resources.fileExists("/rgb.png"));
}

} // namespace
