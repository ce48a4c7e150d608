// Readable type names for messages and script class names.
#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>

namespace stdext {

// A named type (class, struct, union or enum) reads "class Name", so that dropping
// the first six characters gives the name scripts know it by; built-in types read
// as their keyword.
std::string demangle(const char* name);

template<class T>
std::string demangle_type()
{
    std::string name = demangle(typeid(T).name());
    if constexpr(std::is_enum_v<T>) {
        if(name.compare(0, 6, "class ") == 0)
            name.replace(0, 6, "enum ");
    }
    return name;
}

} // namespace stdext
