// Readable type names for messages and script class names.
#pragma once

#include <string>
#include <type_traits>
#include <typeinfo>

namespace stdext {

// A named type reads "class Name", so that dropping the first six characters gives the
// name scripts know a class by; built-in types read as their keyword. The compiled name
// does not say whether a type is an enum or a struct: demangle_type, which knows the type,
// says so.
std::string demangle(const char* name);

// The class key is not compiled into the type's name either, so a struct whose name shows
// in messages declares itself here.
template<class T>
inline constexpr bool declared_struct = false;

template<class T>
std::string demangle_type()
{
    using U = std::remove_cvref_t<T>;
    std::string name = demangle(typeid(U).name());
    if(name.compare(0, 6, "class ") == 0) {
        if constexpr(std::is_enum_v<U>)
            name.replace(0, 6, "enum ");
        else if constexpr(declared_struct<U>)
            name.replace(0, 6, "struct ");
    }
    return name;
}

} // namespace stdext
