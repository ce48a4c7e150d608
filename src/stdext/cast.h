// Conversions between text and values: throwing, reporting and silent forms.
#pragma once

#include <charconv>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "stdext/castexception.h"

namespace stdext {

namespace detail {

// Converts between text and values, with the route chosen at compile time from the two types.
// try_cast does the work and reports failure as false; cast turns that into a cast_exception, and
// cast_or_default catches it, prints it and returns the fallback. Text is parsed by text_to_value,
// which has its own rules for int and byte types and uses a stream for the rest.
template<class T>
inline constexpr bool is_byte_number = std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>;

// Text to int: only digits and one leading minus; empty text and a lone minus read as 0.
inline bool text_to_int(const std::string& in, int& out)
{
    const char* p = in.data();
    const char* end = p + in.size();
    if(p == end || (end - p == 1 && *p == '-')) {
        out = 0;
        return true;
    }
    // Spaces, a plus sign and a later minus are refused, so "1-2" fails here.
    for(const char* c = p; c != end; ++c)
        if(!((*c >= '0' && *c <= '9') || (*c == '-' && c == p)))
            return false;
    int v = 0;
    // Digits alone are not enough: "2147483648" passes the loop but is out of range for int, so
    // from_chars reports an error and out stays untouched.
    auto r = std::from_chars(p, end, v);
    if(r.ec != std::errc() || r.ptr != end)
        return false;
    out = v;
    return true;
}

template<class T>
bool text_to_value(const std::string& in, T& out)
{
    if constexpr(std::is_same_v<T, int>) {
        return text_to_int(in, out);
    } else if constexpr(is_byte_number<T>) {
        // Bytes are numbers here, never characters.
        int v;
        std::istringstream ss(in);
        // The whole text must be used up, so "12x" fails, and the number must fit: "200" suits
        // unsigned char but not signed char.
        if(!(ss >> v) || !ss.eof() || v < static_cast<int>(std::numeric_limits<T>::min()) ||
           v > static_cast<int>(std::numeric_limits<T>::max()))
            return false;
        out = static_cast<T>(v);
        return true;
    } else {
        std::istringstream ss(in);
        // Parsed into a local first, so a failed read cannot change out.
        T v{};
        if(!(ss >> v) || !ss.eof())
            return false;
        out = v;
        return true;
    }
}

template<class S>
void value_to_text(const S& in, std::string& out)
{
    if constexpr(is_byte_number<S>) {
        // A byte of 65 becomes "65"; streaming it would write the letter A.
        out = std::to_string(static_cast<int>(in));
    } else if constexpr(std::is_integral_v<S> && !std::is_same_v<S, bool> && !std::is_same_v<S, char>) {
        out = std::to_string(in);
    } else {
        std::ostringstream ss;
        ss << in;
        out = ss.str();
    }
}

} // namespace detail

// Returns false on failure without throwing or writing anything; out keeps its value then.
template<class S, class T>
bool try_cast(const S& in, T& out)
{
    if constexpr(std::is_same_v<S, T>) {
        out = in;
        return true;
    } else if constexpr(std::is_same_v<T, std::string>) {
        if constexpr(std::is_convertible_v<const S&, std::string>)
            out = in;
        else
            detail::value_to_text(in, out);
        return true;
    } else if constexpr(std::is_same_v<S, std::string>) {
        return detail::text_to_value(in, out);
    } else if constexpr(std::is_convertible_v<const S&, std::string>) {
        return detail::text_to_value(std::string(in), out);
    } else if constexpr(std::is_arithmetic_v<S> && std::is_arithmetic_v<T>) {
        // A plain conversion without a range check; 3.7 to int gives 3.
        out = static_cast<T>(in);
        return true;
    } else if constexpr(std::is_convertible_v<const S&, T>) {
        out = in;
        return true;
    } else {
        // The last resort goes through text, so S must be writable to a stream and T readable from
        // one.
        std::string text;
        detail::value_to_text(in, text);
        return detail::text_to_value(text, out);
    }
}

template<class T, class S>
T cast(const S& in)
{
    T out{};
    if(!try_cast(in, out)) {
        cast_exception e;
        // C strings and literals are named as std::string in the message, not as pointer or array
        // types.
        if constexpr(std::is_convertible_v<const S&, std::string> && !std::is_same_v<S, std::string>)
            e.describe<std::string, T>();
        else
            e.describe<S, T>();
        throw e;
    }
    return out;
}

template<class T, class S>
T cast_or_default(const S& in, const T& def = T())
{
    try {
        return cast<T>(in);
    } catch(const cast_exception& e) {
        std::cerr << "CAST ERROR: " << e.what() << std::endl;
        return def;
    }
}

} // namespace stdext
