// Conversions between one-byte Latin-1 text, UTF-8 and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace stdext {

std::string latin1_to_utf8(std::string_view str);
// Characters outside Latin-1 are dropped.
std::string utf8_to_latin1(std::string_view str);

// Invalid sequences and lone surrogates become U+FFFD.
std::u16string utf8_to_utf16(std::string_view str);
std::string utf16_to_utf8(std::u16string_view str);

std::u16string latin1_to_utf16(std::string_view str);
std::string utf16_to_latin1(std::u16string_view str);

} // namespace stdext
