// Latin-1, UTF-8 and UTF-16 conversions of any length.
#include "stdext/unicode.h"

#include <cstdint>

namespace stdext {

namespace {

// Converts text by way of code points, with append_utf8 as the encoder for both Latin-1 and UTF-16
// input. next_utf8 is the strict decoder on the way to UTF-16, where bad input turns into a
// replacement character. utf8_to_latin1 scans the bytes by itself instead, because it drops what
// it does not keep. UTF-16 reaches Latin-1 through UTF-8 and so passes the same filter.
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_kept_control(unsigned char c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D;
}

// Does not check cp: callers pass no surrogates and nothing above 0x10FFFF. Example: 0xE9 takes
// the two-byte form, 0xC0 | 3 and 0x80 | 0x29, giving C3 A9.
void append_utf8(std::string& out, char32_t cp)
{
    if(cp < 0x80) {
        out += static_cast<char>(cp);
    } else if(cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if(cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at i and moves i past it. A malformed sequence yields the
// replacement character and consumes its longest valid prefix (at least one byte).
char32_t next_utf8(std::string_view s, std::size_t& i)
{
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if(c < 0x80)
        return c;
    int extra;
    char32_t cp;
    // Bounds for the first continuation byte only. The tighter ones below refuse overlong forms
    // (after E0 and F0), surrogates (after ED) and values above 0x10FFFF (after F4).
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out, as they could only start overlong forms of ASCII.
    if(c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
    } else if(c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
        if(c == 0xE0)
            lo = 0xA0;
        else if(c == 0xED)
            hi = 0x9F; // no surrogates
    } else if(c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
        if(c == 0xF0)
            lo = 0x90;
        else if(c == 0xF4)
            hi = 0x8F;
    } else {
        return REPLACEMENT;
    }
    for(int k = 0; k < extra; ++k) {
        if(i >= s.size())
            return REPLACEMENT;
        const unsigned char d = static_cast<unsigned char>(s[i]);
        // The offending byte is not consumed, so decoding resumes on it: E2 41 gives the
        // replacement character and then "A".
        if(d < lo || d > hi)
            return REPLACEMENT;
        // Later continuation bytes may use the full range again.
        lo = 0x80;
        hi = 0xBF;
        cp = cp << 6 | (d & 0x3F);
        ++i;
    }
    return cp;
}

} // namespace

std::string latin1_to_utf8(std::string_view str)
{
    std::string out;
    out.reserve(str.size() + str.size() / 4);
    // Latin-1 bytes are the first 256 code points.
    for(const char ch : str)
        append_utf8(out, static_cast<unsigned char>(ch));
    return out;
}

std::string utf8_to_latin1(std::string_view str)
{
    std::string out;
    out.reserve(str.size());
    const std::size_t n = str.size();
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(str[i]); };
    auto is_cont = [&](std::size_t i) { return i < n && byte(i) >= 0x80 && byte(i) <= 0xBF; };
    for(std::size_t i = 0; i < n;) {
        const unsigned char c = byte(i++);
        if((c >= 0x20 && c <= 0x7F) || is_kept_control(c)) {
            out += static_cast<char>(c);
        } else if(c == 0xC2 || c == 0xC3) {
            // A lead byte without its continuation byte is dropped alone.
            if(!is_cont(i))
                continue;
            const unsigned char d = byte(i++);
            // Lead C3 covers 0xC0 to 0xFF: C3 A9 gives 0xA9 + 0x40 = 0xE9.
            if(c == 0xC3)
                out += static_cast<char>(d + 0x40);
            else if(d >= 0xA2 && d <= 0xBA)
                out += static_cast<char>(d);
        } else {
            int skip = 0;
            if(c >= 0xC4 && c <= 0xDF)
                skip = 1;
            else if(c >= 0xE0 && c <= 0xED)
                skip = 2;
            else if(c >= 0xF0 && c <= 0xF4)
                skip = 3;
            // Stops at the first byte that is not a continuation, so a cut-off sequence does not
            // swallow the character after it.
            while(skip-- > 0 && is_cont(i))
                ++i;
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view str)
{
    std::u16string out;
    // Enough for any input: each UTF-16 unit written uses up at least one byte, and a pair uses
    // four.
    out.reserve(str.size());
    for(std::size_t i = 0; i < str.size();) {
        const char32_t cp = next_utf8(str, i);
        if(cp >= 0x10000) {
            // Splits the 20 bits above 0x10000 into two halves: 0x1F600 leaves 0xF600, giving D83D
            // and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view str)
{
    std::string out;
    out.reserve(str.size());
    for(std::size_t i = 0; i < str.size(); ++i) {
        char32_t cp = str[i];
        // A high half counts only with a low half right after it; the length test comes first so
        // the last unit is not read past.
        if(cp >= 0xD800 && cp <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 && str[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (str[i + 1] - 0xDC00);
            ++i;
        } else if(cp >= 0xD800 && cp <= 0xDFFF) {
            cp = REPLACEMENT;
        }
        append_utf8(out, cp);
    }
    return out;
}

std::u16string latin1_to_utf16(std::string_view str)
{
    // Latin-1 bytes are the first 256 code points.
    std::u16string out(str.size(), u'\0');
    // The cast keeps bytes from 0x80 up positive; a signed char 0xE9 would otherwise widen to
    // 0xFFE9.
    for(std::size_t i = 0; i < str.size(); ++i)
        out[i] = static_cast<unsigned char>(str[i]);
    return out;
}

std::string utf16_to_latin1(std::u16string_view str)
{
    // A lone surrogate first becomes U+FFFD, which the second step then drops.
    return utf8_to_latin1(utf16_to_utf8(str));
}

} // namespace stdext
