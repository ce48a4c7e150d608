// Colour text forms, the writer, the 8-bit index and the byte round trip.
#include <gtest/gtest.h>

#include <sstream>

#include "stdext/cast.h"
#include "stdext/color.h"

namespace {

// Checks the conversions between colours, text, bytes and the 8-bit index. Bytes holds the
// expected channels, and expectBytes compares them with what a colour reports, so that most tables
// can be written in whole numbers. The text tests go through stdext::try_cast and cast, which rely
// on the stream operators; one test calls the reader directly to see what it leaves behind on
// failure.
struct Bytes {
    int r, g, b, a;
};

// Uses EXPECT and not ASSERT, so one call reports each channel that differs.
void expectBytes(const Color& c, Bytes e)
{
    EXPECT_EQ(c.r8(), e.r);
    EXPECT_EQ(c.g8(), e.g);
    EXPECT_EQ(c.b8(), e.b);
    EXPECT_EQ(c.a8(), e.a);
}

} // namespace

TEST(Color, NamedColoursAndTheirText)
{
    const std::pair<const char*, const char*> names[] = {
        {"alpha", "#00000000"},      {"black", "#000000ff"},     {"white", "#ffffffff"},     {"red", "#ff0000ff"},
        {"darkRed", "#800000ff"},    {"green", "#00ff00ff"},     {"darkGreen", "#008000ff"}, {"blue", "#0000ffff"},
        {"darkBlue", "#000080ff"},   {"pink", "#ff00ffff"},      {"darkPink", "#800080ff"},  {"yellow", "#ffff00ff"},
        {"darkYellow", "#808000ff"}, {"teal", "#00ffffff"},      {"darkTeal", "#008080ff"},  {"gray", "#a0a0a0ff"},
        {"darkGray", "#808080ff"},   {"lightGray", "#c0c0c0ff"}, {"orange", "#ff8c00ff"},
    };
    // Goes round in full: the name gives a colour, the colour writes eight hex digits including
    // alpha, and that text reads back as an equal colour.
    for(const auto& [name, text] : names) {
        SCOPED_TRACE(name);
        Color c = Color::alpha;
        ASSERT_TRUE(stdext::try_cast(std::string(name), c));
        EXPECT_EQ(stdext::cast<std::string>(c), text);
        EXPECT_EQ(stdext::cast<Color>(text), c);
    }
    EXPECT_EQ(Color::orange, Color(255, 140, 0));
    EXPECT_EQ(Color(), Color::white);
}

TEST(Color, TextForms)
{
    // bytes is compared only when ok is true, so failing rows leave it empty.
    struct Case {
        const char* text;
        bool ok;
        Bytes bytes;
    };
    // Six digits mean an alpha of 255, eight give it explicitly, and other lengths fail. Digits
    // may be in either case, but names may not. A pair that is not hexadecimal counts as 0, so
    // "#zz00ff" is plain blue. A blank may precede a name but not the "#".
    const Case cases[] = {
        {"#ff000080", true, {255, 0, 0, 128}},
        {"#FF0000", true, {255, 0, 0, 255}},
        {"#aBcDeF", true, {0xAB, 0xCD, 0xEF, 255}},
        {"# 102030", true, {0x10, 0x20, 0x30, 255}},
        {"#zz00ff", true, {0, 0, 255, 255}},
        {"red", true, {255, 0, 0, 255}},
        {"darkGray", true, {128, 128, 128, 255}},
        {"Red", false, {}},
        {"red ", false, {}},
        {" red", true, {255, 0, 0, 255}},
        {" #ff0000", false, {}},
        {"#fff", false, {}},
        {"#ff00000", false, {}},
        {"#ff0000ff00", false, {}},
        {"#ff0000 ", false, {}},
        {"#", false, {}},
        {"", false, {}},
        {"purple", false, {}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Color color;
        EXPECT_EQ(stdext::try_cast(std::string(c.text), color), c.ok);
        if(c.ok)
            expectBytes(color, c.bytes);
    }
    EXPECT_EQ(stdext::cast<std::string>(stdext::cast<Color>("#ff000080")), "#ff000080");
    EXPECT_EQ(stdext::cast<std::string>(stdext::cast<Color>("#FF0000")), "#ff0000ff");
    // 0x80 is 128, which is slightly more than half: 128 / 255 is about 0.502.
    EXPECT_FLOAT_EQ(stdext::cast<Color>("#ff000080").a(), 128.0f / 255.0f);
    EXPECT_THROW(stdext::cast<Color>("#fff"), stdext::cast_exception);

    testing::internal::CaptureStderr();
    EXPECT_EQ(stdext::cast_or_default(std::string("nothing"), Color::white), Color::white);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CAST ERROR: failed to cast value of type 'class std::string' to type 'class Color'\n");

    expectBytes(Color("#01020304"), {1, 2, 3, 4});
    expectBytes(Color(std::string("teal")), {0, 255, 255, 255});
}

TEST(Color, ReaderLeavesTheColourOnFailure)
{
    Color c = Color::blue;
    // Five digits are neither of the two accepted lengths. The reader has to set failbit and leave
    // c blue.
    std::istringstream in("#12345");
    in >> c;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(c, Color::blue);

    // The reader takes the first character as it comes, so a blank before "#" is no colour.
    std::istringstream blank(" #00ff00");
    blank >> c;
    EXPECT_TRUE(blank.fail());
    EXPECT_EQ(c, Color::blue);
}

TEST(Color, EveryByteSurvivesTheFloatRoundTrip)
{
    for(int v = 0; v < 256; ++v) {
        // v and 255 - v are never equal, because 255 is odd, so exchanged red and green channels
        // would show at each step.
        const Color c(v, 255 - v, v, 255 - v);
        EXPECT_EQ(c.r8(), v);
        EXPECT_EQ(c.g8(), 255 - v);
        EXPECT_FLOAT_EQ(c.r(), v / 255.0f);
        Color set;
        set.setA8(v);
        EXPECT_EQ(set.a8(), v);
    }
    // Channels given as bytes keep their low 8 bits.
    expectBytes(Color(256, 511, -1, 0x1FF), {0, 255, 255, 255});
}

TEST(Color, EightBitIndex)
{
    // Runs past both ends of the usable range 1 to 215; indices outside it give opaque black.
    for(int index = -1; index <= 300; ++index) {
        SCOPED_TRACE(index);
        const Color c = Color::from8bit(index);
        if(index <= 0 || index > 215) {
            EXPECT_EQ(c, Color(0.0f, 0.0f, 0.0f, 1.0f));
            continue;
        }
        // The index is a three-digit number in base six. For 100 the digits are 2, 4 and 4, which
        // gives the bytes 102, 204 and 204, as one step of 0.2 is 51 of 255.
        const int r = index / 36 % 6, g = index / 6 % 6, b = index % 6;
        EXPECT_FLOAT_EQ(c.r(), r * 0.2f);
        EXPECT_FLOAT_EQ(c.g(), g * 0.2f);
        EXPECT_FLOAT_EQ(c.b(), b * 0.2f);
        EXPECT_EQ(c.a(), 1.0f);
        expectBytes(c, {r * 51, g * 51, b * 51, 255});
    }
    EXPECT_EQ(Color::from8bit(215), Color::white);
    EXPECT_EQ(Color::from8bit(1), Color(0.0f, 0.0f, 0.2f, 1.0f));
}
