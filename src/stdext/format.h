// printf-style formatting into a string.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

namespace stdext {

namespace detail {

template<class T>
decltype(auto) format_arg(const T& v)
{
    if constexpr(std::is_same_v<T, std::string>) {
        return v.c_str();
    } else {
        static_assert(std::is_scalar_v<std::decay_t<T>>, "format takes std::string, numbers, characters and pointers");
        return v;
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template<class... Args>
int format_into(char* buf, std::size_t size, const char* fmt, const Args&... args)
{
    return std::snprintf(buf, size, fmt, format_arg(args)...);
}
#pragma GCC diagnostic pop

} // namespace detail

// Short texts are formatted once into a stack buffer; a longer one is formatted a
// second time straight into a string of the length the first pass reported.
template<class... Args>
std::string format(const char* fmt, const Args&... args)
{
    char buf[1024];
    int n = detail::format_into(buf, sizeof(buf), fmt, args...);
    if(n < 0)
        return std::string();
    if(static_cast<std::size_t>(n) < sizeof(buf))
        return std::string(buf, n);
    std::string s(n, '\0');
    detail::format_into(s.data(), s.size() + 1, fmt, args...);
    return s;
}

template<class... Args>
std::string format(const std::string& fmt, const Args&... args)
{
    return format(fmt.c_str(), args...);
}

} // namespace stdext
