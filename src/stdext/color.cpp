// Colour text forms and the 8-bit colour index.
#include "stdext/color.h"

#include <cstring>
#include <sstream>

#include "stdext/string.h"

namespace {

// Turns colours into text and back, and expands the one-byte colour index. The reader takes hex
// digits after "#" or a name looked up in a table of pointers to the Color constants. The text
// constructor starts from white and runs the same reader, so a failed read leaves white.
struct NamedColor {
    const char* name;
    const Color* color;
};

const NamedColor namedColors[] = {
    {"alpha", &Color::alpha},           {"black", &Color::black},
    {"white", &Color::white},           {"red", &Color::red},
    {"darkRed", &Color::darkRed},       {"green", &Color::green},
    {"darkGreen", &Color::darkGreen},   {"blue", &Color::blue},
    {"darkBlue", &Color::darkBlue},     {"pink", &Color::pink},
    {"darkPink", &Color::darkPink},     {"yellow", &Color::yellow},
    {"darkYellow", &Color::darkYellow}, {"teal", &Color::teal},
    {"darkTeal", &Color::darkTeal},     {"gray", &Color::gray},
    {"darkGray", &Color::darkGray},     {"lightGray", &Color::lightGray},
    {"orange", &Color::orange},
};

float hexChannel(const std::string& token, std::size_t pos)
{
    return Color::byteToFloat(static_cast<int>(stdext::hex_to_number(std::string_view(token).substr(pos, 2))));
}

} // namespace

Color::Color(const std::string& text) : Color()
{
    std::istringstream ss(text);
    ss >> *this;
}

Color Color::from8bit(int index)
{
    if(index <= 0 || index > 215)
        return Color(0.0f, 0.0f, 0.0f, 1.0f);
    // Splits the index into base-6 digits and scales each by 51, so that 5 gives 255. Index 200
    // has the digits 5, 3, 2 and becomes 255, 153, 102.
    return Color(index / 36 % 6 * 51, index / 6 % 6 * 51, index % 6 * 51);
}

std::string Color::toString() const
{
    static const char digits[] = "0123456789abcdef";
    const uint8_t bytes[4] = {r8(), g8(), b8(), a8()};
    // The fill leaves "#" at position 0; the loop overwrites the other eight, high half of each
    // byte first. A green byte of 140 puts "8c" at positions 3 and 4.
    std::string s(9, '#');
    for(int i = 0; i < 4; ++i) {
        s[1 + i * 2] = digits[bytes[i] >> 4];
        s[2 + i * 2] = digits[bytes[i] & 0xF];
    }
    return s;
}

std::ostream& operator<<(std::ostream& out, const Color& color)
{
    return out << color.toString();
}

// White space before "#" makes the text no colour; white space after it is skipped.
std::istream& operator>>(std::istream& in, Color& color)
{
    const int first = in.get();
    // On empty input get has already set failbit, so the read counts as failed.
    if(first == std::char_traits<char>::eof())
        return in;
    std::string token;
    if(first == '#') {
        if(!(in >> token))
            return in;
        if(token.size() != 6 && token.size() != 8) {
            in.setstate(std::ios::failbit);
            return in;
        }
        const float a = token.size() == 8 ? hexChannel(token, 6) : 1.0f;
        color.setRGBA(hexChannel(token, 0), hexChannel(token, 2), hexChannel(token, 4), a);
        return in;
    }
    // Put back so that the name is read whole. Text like " #ff0000" also lands here, and its token
    // matches no name.
    in.unget();
    if(!(in >> token))
        return in;
    for(const NamedColor& named : namedColors) {
        // The match is exact and case-sensitive: "darkRed" is found, "darkred" fails.
        if(token == named.name) {
            color = *named.color;
            return in;
        }
    }
    in.setstate(std::ios::failbit);
    return in;
}
