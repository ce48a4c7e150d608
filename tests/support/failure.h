// The message a call fails with, for comparing error texts in one line.
#pragma once

#include <string>

#include "stdext/exception.h"

namespace qvtest {

// The what() of the stdext::exception that f throws, or "no exception".
template<class F>
std::string failure(F&& f)
{
    try {
        f();
    } catch(const stdext::exception& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace qvtest
