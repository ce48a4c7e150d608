// Latin-1, UTF-8 and UTF-16 conversions, checked against the standard library's converter.
#include <gtest/gtest.h>

#include <codecvt>
#include <cstdlib>
#include <locale>
#include <random>

#include "stdext/endian.h"
#include "stdext/unicode.h"
#include "support/tempdir.h"

// Checks the conversions among Latin-1, UTF-8 and UTF-16, first on hand-written bytes, then on
// large generated inputs compared with two other decoders: the standard library's for valid text
// and Python's for malformed bytes. Converting to Latin-1 drops what it cannot keep, whereas
// decoding to UTF-16 puts U+FFFD in place of bad input. The generators have fixed seeds, so a
// failure repeats on the next run.
TEST(Unicode, Latin1ToUtf8)
{
    EXPECT_EQ(stdext::latin1_to_utf8("a\t\n\r~\x7F"), "a\t\n\r~\x7F");
    // 0xE9 splits into its top two bits, 3, and its low six, 0x29, giving 0xC0 + 3 = 0xC3 and 0x80
    // + 0x29 = 0xA9.
    EXPECT_EQ(stdext::latin1_to_utf8("\xE9"), "\xC3\xA9");
    EXPECT_EQ(stdext::latin1_to_utf8("\x80\xBF\xC0\xFF"), "\xC2\x80\xC2\xBF\xC3\x80\xC3\xBF");
    // Control bytes are their own code points, never U+0080 and up.
    EXPECT_EQ(stdext::latin1_to_utf8(std::string("\x01\x1F\0", 3)), std::string("\x01\x1F\0", 3));
}

TEST(Unicode, Utf8ToLatin1)
{
    struct Case {
        std::string utf8, latin1;
    };
    const Case cases[] = {
        {"plain text\t\n", "plain text\t\n"},
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xC3\x80\xC3\xBF", "\xC0\xFF"},
        {"\xC2\xA2\xC2\xBA", "\xA2\xBA"},
        // No-break space, inverted exclamation mark and the C1 controls are left out.
        {"a\xC2\xA0"
         "b\xC2\xA1\xC2\xBB\xC2\x85",
         "ab"},
        // Characters beyond Latin-1 disappear whole.
        {"x\xC4\x80y\xE2\x82\xACz\xF0\x9F\x98\x80!", "xyz!"},
        // Stray bytes and lone control bytes are dropped alone.
        {std::string("a\x80\xFF\x01\x1B"
                     "b"),
         "ab"},
        // A lead byte without its continuation never eats the next character.
        {"\xC3"
         "A\xE2\x82"
         "B\xC3",
         "AB"},
    };
    for(const Case& c : cases)
        EXPECT_EQ(stdext::utf8_to_latin1(c.utf8), c.latin1) << c.utf8;
}

TEST(Unicode, Latin1RoundTripsThroughUtf8AndUtf16)
{
    std::string all;
    for(int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // In UTF-16 each Latin-1 byte becomes the unit of the same value, zero included, so nothing is
    // lost in this direction.
    const std::u16string wide = stdext::latin1_to_utf16(all);
    ASSERT_EQ(wide.size(), 256u);
    for(int b = 0; b < 256; ++b)
        EXPECT_EQ(wide[b], b);
    EXPECT_EQ(stdext::utf8_to_utf16(stdext::latin1_to_utf8(all)), wide);

    const std::string back = stdext::utf16_to_latin1(wide);
    std::string expected;
    for(int b = 0; b < 256; ++b) {
        // The way back is lossy. It drops 29 control bytes (all below 0x20 but tab, line feed and
        // carriage return) and the 34 + 5 bytes of the two ranges on the next line, so 188 of 256
        // return. 0x7F is kept.
        const bool control = b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D;
        const bool unmapped = (b >= 0x80 && b <= 0xA1) || (b >= 0xBB && b <= 0xBF);
        if(!control && !unmapped)
            expected += static_cast<char>(b);
    }
    EXPECT_EQ(back, expected);
}

TEST(Unicode, Utf8AndUtf16AgreeWithAnIndependentConverter)
{
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> reference;
    std::mt19937 gen(7);
    std::u16string text;
    // Long enough to catch a length limit, with every plane and surrogate pairs.
    while(text.size() < 20000) {
        char32_t cp;
        // Each branch yields one UTF-8 length, from one byte up to four, with equal chance.
        switch(gen() % 4) {
        case 0:
            cp = gen() % 0x80;
            break;
        case 1:
            cp = 0x80 + gen() % 0x780;
            break;
        case 2:
            // Stops at U+D7FF, since the surrogates that follow are not characters and would make
            // the text invalid.
            cp = 0x800 + gen() % (0xD800 - 0x800);
            break;
        default:
            cp = 0x10000 + gen() % 0x100000;
            break;
        }
        if(cp >= 0x10000) {
            // The offset above 0x10000 has 20 bits, ten for each unit. U+1F600 leaves 0xF600: the
            // high part 0x3D gives 0xD83D and the low part 0x200 gives 0xDE00.
            text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(cp);
        }
    }
    const std::string utf8 = stdext::utf16_to_utf8(text);
    EXPECT_EQ(utf8, reference.to_bytes(text));
    EXPECT_GT(utf8.size(), 5000u);
    EXPECT_EQ(stdext::utf8_to_utf16(utf8), text);
}

TEST(Unicode, InvalidInputBecomesReplacementCharacters)
{
    EXPECT_EQ(stdext::utf8_to_utf16("a\xFF"
                                    "b"),
              u"a\uFFFDb");
    // 0xC0 can never start a valid sequence and 0xAF is then a stray continuation, so each gets
    // its own replacement.
    EXPECT_EQ(stdext::utf8_to_utf16("\xC0\xAF"), u"\uFFFD\uFFFD");
    // These bytes would spell the surrogate U+D800. 0xED may not be followed by 0xA0, so the
    // sequence breaks at once and all three bytes count separately.
    EXPECT_EQ(stdext::utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    // Unlike the cases above, 0xE2 0x82 is a correct beginning cut short, and the two bytes
    // together become a single replacement.
    EXPECT_EQ(stdext::utf8_to_utf16("\xE2\x82"), u"\uFFFD");
    EXPECT_EQ(stdext::utf8_to_utf16("\xE2\x82"
                                    "x"),
              u"\uFFFDx");
    // This would be U+110000, just past the last code point; 0x90 is already not allowed after
    // 0xF4.
    EXPECT_EQ(stdext::utf8_to_utf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    // A high surrogate with no low one after it is replaced alone, and the letter that follows is
    // kept.
    EXPECT_EQ(stdext::utf16_to_utf8(u"a\xD800"
                                    "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(stdext::utf16_to_utf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
    EXPECT_EQ(stdext::utf8_to_utf16(""), u"");
}

TEST(Unicode, MalformedBytesDecodeAsPythonDoes)
{
    // Random bytes biased towards lead and continuation bytes hit every malformed shape.
    std::mt19937 gen(11);
    std::string bytes;
    for(int i = 0; i < 200000; ++i) {
        const unsigned r = gen() % 8;
        // Three in eight are continuation bytes, three in eight are 0xC0 and up, and the remaining
        // quarter is ASCII.
        bytes += static_cast<char>(r < 3 ? 0x80 + gen() % 0x40 : r < 6 ? 0xC0 + gen() % 0x40 : gen() % 0x80);
    }
    const qvtest::TempDir dir("qv-unicode");
    const std::string in = (dir.path / "in").string(), out = (dir.path / "out").string();
    dir.write("in", bytes);
    // Python's "replace" mode also writes one U+FFFD for each broken beginning or stray byte, so
    // lengths are comparable. The utf-16-le codec adds no byte order mark, which would otherwise
    // show up as an extra first unit.
    const std::string command =
        "python3 -c \"import sys; d = open(sys.argv[1], 'rb').read().decode('utf-8', 'replace'); "
        "open(sys.argv[2], 'wb').write(d.encode('utf-16-le'))\" " +
        in + " " + out;
    // Needs python3 on the path; without it the test stops here, as there is nothing to compare
    // with.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string utf16le = dir.read("out");

    const auto* units = reinterpret_cast<const uint8_t*>(utf16le.data());
    std::u16string expected(utf16le.size() / 2, u'\0');
    // Units are put together from their bytes, low byte first, so the result does not depend on
    // the host's byte order.
    for(std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = stdext::readULE16(units + 2 * i);
    const std::u16string ours = stdext::utf8_to_utf16(bytes);
    ASSERT_EQ(ours.size(), expected.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both very long strings.
    EXPECT_TRUE(ours == expected);
}
