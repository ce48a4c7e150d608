// String tests, edits and the path and number helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stdext/cast.h"

namespace stdext {

bool starts_with(std::string_view str, std::string_view prefix);
bool ends_with(std::string_view str, std::string_view suffix);

void replace_all(std::string& str, std::string_view search, std::string_view replacement);

// Adjacent separators give empty pieces; an empty text gives one empty piece.
std::vector<std::string> split_strings(std::string_view str, std::string_view separators);

template<class T = std::string>
std::vector<T> split(std::string_view str, std::string_view separators)
{
    if constexpr(std::is_same_v<T, std::string>) {
        return split_strings(str, separators);
    } else {
        std::vector<std::string> pieces = split_strings(str, separators);
        std::vector<T> result;
        result.reserve(pieces.size());
        for(const std::string& piece : pieces)
            result.push_back(cast<T>(piece));
        return result;
    }
}

// Trims what the global locale classifies as white space.
void trim(std::string& str);

// Latin-1 case mapping of one-byte text.
void tolower(std::string& str);
void toupper(std::string& str);
char upchar(char c);
char lochar(char c);
void ucwords(std::string& str);

// A relative file path is taken from the directory of the source path.
std::string resolve_path(const std::string& filePath, std::string sourcePath);

// The leading hexadecimal number of a text (leading white space skipped); 0 when there is none.
uint64_t hex_to_number(std::string_view str);

// The local time as "%b %d %Y %H:%M:%S" with English month names.
std::string date_time_string();

} // namespace stdext
