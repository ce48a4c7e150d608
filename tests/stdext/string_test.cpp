// String tests and edits, path resolution, hexadecimal numbers and the date text.
#include <gtest/gtest.h>

#include <regex>

#include "stdext/exception.h"
#include "stdext/string.h"

using Pieces = std::vector<std::string>;

// Pins the edge cases of the string helpers: empty arguments, overlapping matches, bytes above
// 0x7F, and input that is malformed or too large. Text is treated as single-byte Latin-1, so
// accented letters appear as one escaped byte. The editing helpers change their argument in place,
// while splitting, path resolution and number parsing return a new value.
TEST(String, PrefixAndSuffix)
{
    EXPECT_TRUE(stdext::starts_with("abc", ""));
    EXPECT_TRUE(stdext::starts_with("abc", "ab"));
    EXPECT_FALSE(stdext::starts_with("abc", "abcd"));
    EXPECT_FALSE(stdext::starts_with("abc", "b"));
    EXPECT_TRUE(stdext::ends_with("abc", ""));
    EXPECT_TRUE(stdext::ends_with("abc", "bc"));
    EXPECT_FALSE(stdext::ends_with("bc", "abc"));
    EXPECT_FALSE(stdext::ends_with("abc", "b"));
}

TEST(String, ReplaceAll)
{
    struct Case {
        const char *text, *search, *replacement, *result;
    };
    // Matches are taken from left to right without overlap: "aaa" loses its first two letters to
    // "b" and the last "a" stays. Inserted text is not searched again, or "X" to "XX" would never
    // end. An empty search text changes nothing.
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"}, {"a.b.c", ".", "::", "a::b::c"}, {"abc", "", "x", "abc"},
        {"abc", "abc", "", ""},   {"xyz", "q", "r", "xyz"},        {"aXbX", "X", "XX", "aXXbXX"},
    };
    for(const Case& c : cases) {
        std::string s = c.text;
        stdext::replace_all(s, c.search, c.replacement);
        EXPECT_EQ(s, c.result) << c.text;
    }
}

TEST(String, SplitKeepsEmptyPieces)
{
    EXPECT_EQ(stdext::split("a,,b", ","), (Pieces{"a", "", "b"}));
    // Each character of the second argument is a separator by itself, not part of one longer
    // separator.
    EXPECT_EQ(stdext::split("a b,c", " ,"), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(stdext::split(",a,", ","), (Pieces{"", "a", ""}));
    EXPECT_EQ(stdext::split("", ","), (Pieces{""}));
    EXPECT_EQ(stdext::split("abc", ""), (Pieces{"abc"}));
}

TEST(String, Trim)
{
    std::string s = " \t\n hello world \r\n";
    stdext::trim(s);
    EXPECT_EQ(s, "hello world");
    s = "   ";
    stdext::trim(s);
    EXPECT_EQ(s, "");
}

TEST(String, Latin1CaseMapping)
{
    // '[' directly follows 'Z' in ASCII, so it catches a letter range that runs one too far.
    std::string s = "AZ[az\xC9\xE9\xC0\xDE";
    stdext::tolower(s);
    EXPECT_EQ(s, "az[az\xE9\xE9\xE0\xFE");
    stdext::toupper(s);
    EXPECT_EQ(s, "AZ[AZ\xC9\xC9\xC0\xDE");
    // The multiplication and division signs, sharp s and y diaeresis have no case partner.
    s = "\xD7\xF7\xDF\xFF";
    stdext::tolower(s);
    EXPECT_EQ(s, "\xD7\xF7\xDF\xFF");
    stdext::toupper(s);
    EXPECT_EQ(s, "\xD7\xF7\xDF\xFF");
    EXPECT_EQ(stdext::upchar('q'), 'Q');
    EXPECT_EQ(stdext::upchar('1'), '1');
}

TEST(String, Ucwords)
{
    std::string s = "hello big world";
    stdext::ucwords(s);
    EXPECT_EQ(s, "Hello Big World");
    s = "x\ty  \xE9t\xE9";
    stdext::ucwords(s);
    // Only a space starts a new word: the y after the tab stays small, while the accented letter
    // after two spaces is raised.
    EXPECT_EQ(s, "X\ty  \xC9t\xE9");
    s = "";
    stdext::ucwords(s);
    EXPECT_EQ(s, "");
}

TEST(String, ResolvePath)
{
    EXPECT_EQ(stdext::resolve_path("image.png", "/ui/styles/base.qvui"), "/ui/styles/image.png");
    EXPECT_EQ(stdext::resolve_path("image.png", "/ui/styles/"), "/ui/styles/image.png");
    // The parent step is joined as it stands, not folded away.
    EXPECT_EQ(stdext::resolve_path("../a.png", "/ui/x.qvui"), "/ui/../a.png");
    EXPECT_EQ(stdext::resolve_path("/abs/a.png", "nothing"), "/abs/a.png");
    try {
        // Without a slash the source has no directory to resolve against, so the call must throw;
        // returning normally reaches FAIL.
        stdext::resolve_path("a.png", "base.qvui");
        FAIL();
    } catch(const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "invalid source path 'base.qvui', for file 'a.png'");
    }
}

TEST(String, HexToNumber)
{
    struct Case {
        const char* text;
        uint64_t value;
    };
    // Parsing skips leading spaces and an optional 0x, then stops at the first character that is
    // no hex digit, so "7g" gives 7 and "g7" gives 0. Seventeen digits overflow 64 bits and give
    // the maximum, and a minus sign is not accepted.
    const Case cases[] = {
        {"ff", 255},
        {"FF", 255},
        {"  1a", 26},
        {"7g", 7},
        {"g7", 0},
        {"", 0},
        {"ffffffffffffffff", UINT64_MAX},
        {"1ffffffffffffffff", UINT64_MAX},
        {"00", 0},
        {"0x1f", 31},
        {"0X", 0},
        {"-1", 0},
    };
    for(const Case& c : cases)
        EXPECT_EQ(stdext::hex_to_number(c.text), c.value) << c.text;
}

TEST(String, DateTimeString)
{
    const std::string s = stdext::date_time_string();
    EXPECT_TRUE(std::regex_match(
        s, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d \\d{4} \\d\\d:\\d\\d:\\d\\d")))
        << s;
}
