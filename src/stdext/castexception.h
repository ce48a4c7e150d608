// The exception of a failed value conversion.
#pragma once

#include "stdext/demangle.h"
#include "stdext/exception.h"

namespace stdext {

class cast_exception : public exception {
public:
    cast_exception() = default;

    template<class S, class T>
    void describe()
    {
        m_what = "failed to cast value of type '" + demangle_type<S>() + "' to type '" + demangle_type<T>() + "'";
    }
};

} // namespace stdext
