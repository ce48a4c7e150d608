// Readable type names from the compiler's mangled names.
#include "stdext/demangle.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <cxxabi.h>

namespace stdext {

namespace {

// Itanium names of named types start with their length, a nested name, a standard
// substitution or a local scope; everything else is built in or compound.
bool is_named_type(const char* mangled)
{
    char c = mangled[0];
    return (c >= '1' && c <= '9') || c == 'N' || c == 'S' || c == 'Z';
}

void replace_all_in(std::string& s, const char* from, const char* to)
{
    const std::size_t n = std::strlen(from), m = std::strlen(to);
    for(std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + m))
        s.replace(pos, n, to);
}

} // namespace

std::string demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    std::string result = (status == 0 && demangled) ? demangled.get() : name;
    replace_all_in(result, "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
                   "std::string");
    replace_all_in(result, "std::__cxx11::", "std::");
    if(is_named_type(name))
        result.insert(0, "class ");
    return result;
}

} // namespace stdext
