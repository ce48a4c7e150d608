// The base exception of every subsystem.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace stdext {

// Keeps its message in a string of its own, so the pointer from what() stays valid while the
// object lives unchanged; derived classes may set the message after construction.
class exception : public std::exception {
public:
    exception() = default;
    explicit exception(std::string what) : m_what(std::move(what)) {}
    explicit exception(const char* what) : m_what(what) {}

    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    std::string m_what;
};

[[noreturn]] inline void throw_exception(const std::string& what)
{
    throw exception(what);
}

} // namespace stdext
