// String tests, edits and the path, number and date helpers.
#include "stdext/string.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "stdext/exception.h"
#include "stdext/format.h"

namespace stdext {

// Tests, rewrites and parses text as plain bytes, with no state kept between calls. The edits
// change the caller's string in place, while splitting, path resolving and number reading return
// new values. Whole-string case changes go through the two single-character mappings, so a change
// there reaches all of them.
bool starts_with(std::string_view str, std::string_view prefix)
{
    return str.starts_with(prefix);
}

bool ends_with(std::string_view str, std::string_view suffix)
{
    return str.ends_with(suffix);
}

void replace_all(std::string& str, std::string_view search, std::string_view replacement)
{
    // An empty search would match at the same position forever, as from would not move.
    if(search.empty())
        return;
    std::size_t pos = str.find(search);
    if(pos == std::string::npos)
        return;
    // Built apart from str, so inserted text is not searched again: "a" to "aa" turns "aba" into
    // "aabaa" and ends. The views may also point into str, which stays untouched until the swap.
    std::string out;
    out.reserve(str.size());
    std::size_t from = 0;
    for(; pos != std::string::npos; pos = str.find(search, from)) {
        out.append(str, from, pos - from);
        out.append(replacement);
        from = pos + search.size();
    }
    out.append(str, from, std::string::npos);
    str.swap(out);
}

std::vector<std::string> split_strings(std::string_view str, std::string_view separators)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for(;;) {
        std::size_t pos = str.find_first_of(separators, from);
        // The rest is the last piece. After a trailing separator from equals the size, which
        // substr accepts, so "a," gives "a" and an empty piece.
        if(pos == std::string_view::npos) {
            pieces.emplace_back(str.substr(from));
            return pieces;
        }
        pieces.emplace_back(str.substr(from, pos - from));
        from = pos + 1;
    }
}

void trim(std::string& str)
{
    const std::locale loc;
    std::size_t begin = 0, end = str.size();
    // Text that is all white space stops with begin equal to end and becomes empty.
    while(begin < end && std::isspace(str[begin], loc))
        ++begin;
    while(end > begin && std::isspace(str[end - 1], loc))
        --end;
    if(begin != 0 || end != str.size())
        str = str.substr(begin, end - begin);
}

// Latin-1 letters are 0xC0-0xDE and 0xE0-0xFE; 0xD7 and 0xF7 are the multiplication and
// division signs, and 0xDF and 0xFF (sharp s, y diaeresis) have no partner in one byte.
char lochar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if((u >= 0x41 && u <= 0x5A) || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 32);
    return c;
}

char upchar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    if((u >= 0x61 && u <= 0x7A) || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return static_cast<char>(u - 32);
    return c;
}

void tolower(std::string& str)
{
    for(char& c : str)
        c = lochar(c);
}

void toupper(std::string& str)
{
    for(char& c : str)
        c = upchar(c);
}

void ucwords(std::string& str)
{
    // Only a space starts a new word, and other letters keep their case: "a-b c" becomes "A-b C".
    for(std::size_t i = 0; i < str.size(); ++i)
        if(i == 0 || str[i - 1] == ' ')
            str[i] = upchar(str[i]);
}

std::string resolve_path(const std::string& filePath, std::string sourcePath)
{
    if(starts_with(filePath, "/"))
        return filePath;
    if(!ends_with(sourcePath, "/")) {
        // Cuts the source back to its directory, slash included: "/a/b" with file "c" gives
        // "/a/c". A source that already ends in a slash is used whole.
        std::size_t slash = sourcePath.rfind('/');
        if(slash == std::string::npos)
            throw_exception(format("invalid source path '%s', for file '%s'", sourcePath, filePath));
        sourcePath.resize(slash + 1);
    }
    return sourcePath + filePath;
}

uint64_t hex_to_number(std::string_view str)
{
    std::size_t i = 0;
    while(i < str.size() && (str[i] == ' ' || (str[i] >= '\t' && str[i] <= '\r')))
        ++i;
    // A "0x" prefix is taken as a hexadecimal stream read takes it.
    if(i + 1 < str.size() && str[i] == '0' && (str[i + 1] == 'x' || str[i + 1] == 'X'))
        i += 2;
    uint64_t value = 0;
    for(; i < str.size(); ++i) {
        const char c = str[i];
        unsigned digit;
        if(c >= '0' && c <= '9')
            digit = c - '0';
        else if(c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if(c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Too many digits saturate, as a stream read does.
        if(value > (UINT64_MAX >> 4))
            return UINT64_MAX;
        // The check above leaves value below 2^60, so the shift loses no bits. Sixteen digits
        // always fit; "1F" gives 1 and then 1 * 16 + 15 = 31.
        value = value << 4 | digit;
    }
    return value;
}

std::string date_time_string()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream ss;
    // A new stream takes the global locale, which could change the month names; the classic locale
    // keeps them English.
    ss.imbue(std::locale::classic());
    ss << std::put_time(&local, "%b %d %Y %H:%M:%S");
    return ss.str();
}

} // namespace stdext
