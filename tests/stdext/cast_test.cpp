// Exceptions, readable type names, conversions and formatting.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "stdext/cast.h"
#include "stdext/format.h"
#include "stdext/rect.h"
#include "stdext/string.h"
#include "stdext/xmlattribute.h"

namespace Fw {
// Checks how stdext turns values into text and back, and how it words the failures. The empty
// types at the top exist to be named by demangle_type, with and without a namespace. Those names
// then appear in the messages of cast_exception. The conversion tests cover three ways of failing:
// try_cast returns false, cast throws, and cast_or_default writes to standard error and returns
// the fallback. Formatting and XML attributes follow, the latter with looser number parsing than
// cast.
class UIWidget {};
enum Direction {
    North
};
enum class Key {
    Escape
};
struct Light {};
} // namespace Fw

class UIWidget {};
struct Outfit {};

// A template cannot tell a struct from a class, so a struct has to be declared as one here.
// Unmarked types such as UIWidget read as "class". The specialization must come before the first
// use of the flag for this type.
template<>
inline constexpr bool stdext::declared_struct<Fw::Light> = true;
template<>
inline constexpr bool stdext::declared_struct<Outfit> = true;

TEST(Exception, CarriesItsMessage)
{
    try {
        stdext::throw_exception("in file 'a': broken");
        FAIL();
    } catch(const std::exception& e) {
        EXPECT_STREQ(e.what(), "in file 'a': broken");
    }
    EXPECT_STREQ(stdext::cast_exception().what(), "");
    stdext::cast_exception e;
    e.describe<std::string, int>();
    // Exceptions are copied on their way to a handler, so the described message has to travel with
    // the copy.
    stdext::cast_exception copy = e;
    EXPECT_STREQ(copy.what(), "failed to cast value of type 'class std::string' to type 'int'");
}

TEST(Demangle, NamedTypesReadAsTheirKindAndName)
{
    EXPECT_EQ(stdext::demangle_type<UIWidget>(), "class UIWidget");
    // "class " is six characters long, so substr(6) leaves the bare name.
    EXPECT_EQ(stdext::demangle_type<UIWidget>().substr(6), "UIWidget");
    EXPECT_EQ(stdext::demangle_type<Fw::UIWidget>(), "class Fw::UIWidget");
    EXPECT_EQ(stdext::demangle_type<Fw::Direction>(), "enum Fw::Direction");
    EXPECT_EQ(stdext::demangle_type<Fw::Key>(), "enum Fw::Key");
    // The reference and const are dropped before the name is formed.
    EXPECT_EQ(stdext::demangle_type<const Fw::Key&>(), "enum Fw::Key");
    EXPECT_EQ(stdext::demangle_type<Fw::Light>(), "struct Fw::Light");
    EXPECT_EQ(stdext::demangle_type<const Outfit&>(), "struct Outfit");
    EXPECT_EQ(stdext::demangle_type<TRect<int>>(), "class TRect<int>");
    EXPECT_EQ(stdext::demangle_type<int>(), "int");
    EXPECT_EQ(stdext::demangle_type<unsigned short>(), "unsigned short");
    EXPECT_EQ(stdext::demangle_type<float>(), "float");
    EXPECT_EQ(stdext::demangle_type<bool>(), "bool");
    // demangle takes the raw typeid name, and a pointer to a class is expected without the kind
    // word.
    EXPECT_EQ(stdext::demangle(typeid(UIWidget*).name()), "UIWidget*");
}

TEST(Cast, TextToInt)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Empty text and a lone minus count as 0. Both ends of the int range are accepted and one past
    // the top is refused, as are a plus sign, blanks and anything after the digits. The value in a
    // failing row is not compared.
    const Case cases[] = {
        {"-12", true, -12},
        {"0", true, 0},
        {"", true, 0},
        {"-", true, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"1-2", false, 0},
        {"--1", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"+1", false, 0},
        {"2147483648", false, 0},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 99 occurs in no row, so finding it again after a failure shows that try_cast left the
        // output alone.
        int out = 99;
        EXPECT_EQ(stdext::try_cast(std::string(c.text), out), c.ok);
        if(c.ok) {
            EXPECT_EQ(out, c.value);
            EXPECT_EQ(stdext::cast<int>(std::string(c.text)), c.value);
        } else {
            EXPECT_EQ(out, 99);
            try {
                // Passes a char pointer, yet the message is expected to name std::string as the
                // source type.
                stdext::cast<int>(c.text);
                ADD_FAILURE() << "no exception";
            } catch(const stdext::cast_exception& e) {
                EXPECT_STREQ(e.what(), "failed to cast value of type 'class std::string' to type 'int'");
            }
        }
    }
}

TEST(Cast, TextToStreamedValuesNeedsTheWholeText)
{
    Size size;
    EXPECT_TRUE(stdext::try_cast(std::string("3 4"), size));
    EXPECT_EQ(size, Size(3, 4));
    // One trailing blank is enough to fail, since the text has to be used up completely.
    EXPECT_FALSE(stdext::try_cast(std::string("3 4 "), size));
    EXPECT_FALSE(stdext::try_cast(std::string("3"), size));

    EXPECT_EQ(stdext::cast<Point>("-5 7"), Point(-5, 7));
    EXPECT_EQ(stdext::cast<Rect>("1 2 30 40"), Rect(1, 2, 30, 40));
    // The four numbers are x, y, width and height, and the right edge is inclusive: 1 + 30 - 1 =
    // 30.
    EXPECT_EQ(stdext::cast<Rect>("1 2 30 40").right(), 30);
    EXPECT_THROW(stdext::cast<Rect>("1 2 30"), stdext::cast_exception);
    EXPECT_THROW(stdext::cast<Point>("1 x"), stdext::cast_exception);

    EXPECT_FLOAT_EQ(stdext::cast<float>("1.5"), 1.5f);
    EXPECT_THROW(stdext::cast<float>("1.5 "), stdext::cast_exception);
    EXPECT_THROW(stdext::cast<float>(""), stdext::cast_exception);
    EXPECT_DOUBLE_EQ(stdext::cast<double>("-2e3"), -2000.0);
    EXPECT_EQ(stdext::cast<unsigned int>("4000000000"), 4000000000u);
    // uint8_t is read as a number and not as a single character, and 300 is refused because it
    // does not fit into eight bits.
    EXPECT_EQ(stdext::cast<uint8_t>("200"), 200);
    EXPECT_THROW(stdext::cast<uint8_t>("300"), stdext::cast_exception);
    EXPECT_TRUE(stdext::cast<bool>("1"));

    try {
        stdext::cast<Size>("nope");
        FAIL();
    } catch(const stdext::cast_exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value of type 'class std::string' to type 'class TSize<int>'");
    }
}

TEST(Cast, ValuesToText)
{
    EXPECT_EQ(stdext::cast<std::string>(-42), "-42");
    EXPECT_EQ(stdext::cast<std::string>(uint16_t(65535)), "65535");
    // A plain stream would write the character with code 7 here; the digit is wanted.
    EXPECT_EQ(stdext::cast<std::string>(uint8_t(7)), "7");
    EXPECT_EQ(stdext::cast<std::string>(0.5), "0.5");
    EXPECT_EQ(stdext::cast<std::string>(Rect(1, 2, 3, 4)), "1 2 3 4");
    EXPECT_EQ(stdext::cast<std::string>(Size(3, 4)), "3 4");
    EXPECT_EQ(stdext::cast<std::string>(Point(-1, 9)), "-1 9");
    EXPECT_EQ(stdext::cast<std::string>("literal"), "literal");
    // Conversion from double to int cuts the fraction off and does not round.
    EXPECT_EQ(stdext::cast<int>(2.9), 2);
}

TEST(Cast, OrDefaultReportsOnStandardError)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(stdext::cast_or_default(std::string("x7"), 7), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CAST ERROR: failed to cast value of type 'class std::string' to type 'int'\n");

    // A second capture starts here so that the successful casts can be shown to write nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(stdext::cast_or_default(std::string("12"), 7), 12);
    EXPECT_EQ(stdext::cast_or_default<std::string>(Point(1, 2)), "1 2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Cast, SplitIntoInts)
{
    // The empty piece between the two commas is kept and becomes 0, just as empty text does in the
    // table of TextToInt.
    EXPECT_EQ(stdext::split<int>("1,-2,,3", ","), (std::vector<int>{1, -2, 0, 3}));
    EXPECT_THROW(stdext::split<int>("1,x", ","), stdext::cast_exception);
}

TEST(Format, FormatsAnyLength)
{
    EXPECT_EQ(stdext::format("%d-%s", 5, std::string("ab")), "5-ab");
    // std::string arguments go straight to %s, even an empty one, and 1LL << 40 checks that 64-bit
    // values keep their upper half.
    EXPECT_EQ(stdext::format("%s|%s|%c|%.2f|%lld|%u", "lit", std::string(), 'z', 1.25, 1LL << 40, 7u),
              "lit||z|1.25|1099511627776|7");
    EXPECT_EQ(stdext::format("100%%"), "100%");
    EXPECT_EQ(stdext::format(std::string("%d"), 3), "3");
    // The lengths lie close around 1024 and 2048, where a fixed buffer and its terminating zero
    // would first cut the text. In the last check n is the field width; with n = 0 the digit 5 is
    // still printed, hence the size of 1.
    for(std::size_t n : {0u, 1u, 1022u, 1023u, 1024u, 1025u, 2047u, 2048u, 5000u, 100000u}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'q');
        const std::string out = stdext::format("%s", text);
        EXPECT_EQ(out.size(), n);
        EXPECT_EQ(out, text);
        // The tail must survive as well when the text comes from the format itself.
        EXPECT_EQ(stdext::format("%*d", static_cast<int>(n), 5).size(), n == 0 ? 1 : n);
    }
    // The text after the long argument must arrive too, not just the argument.
    const std::string big(5000, 'x');
    EXPECT_EQ(stdext::format("<%s>%d", big, 42), "<" + big + ">42");
}

TEST(XmlAttribute, ReadsLeadingValuesAndWritesText)
{
    TiXmlElement element("item");
    element.SetAttribute("count", "12abc");
    element.SetAttribute("id", "4000000000");
    element.SetAttribute("bad", "x1");
    // Leading digits are enough here, whereas cast<int> refuses "12a". Without leading digits the
    // result is 0, the same as for a missing attribute, so a caller cannot tell the two apart.
    EXPECT_EQ(readXmlAttribute<int>(&element, "count"), 12);
    EXPECT_EQ(readXmlAttribute<unsigned int>(&element, "id"), 4000000000u);
    EXPECT_EQ(readXmlAttribute<int>(&element, "bad"), 0);
    EXPECT_EQ(readXmlAttribute<int>(&element, "missing"), 0);
    writeXmlAttribute(&element, "written", -17);
    EXPECT_STREQ(element.Attribute("written"), "-17");
}
