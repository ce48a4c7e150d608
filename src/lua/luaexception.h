// Script errors raised to native code, and failed value conversions.
#pragma once

#include "lua/declarations.h"
#include "stdext/exception.h"

#include <string>

class LuaException : public stdext::exception {
public:
    // A negative level keeps the error text as it is (it already carries its traceback).
    explicit LuaException(const std::string& error, int traceLevel = -1);

protected:
    LuaException() = default;
    void composeMessage(const std::string& error, int traceLevel);
};

class LuaBadValueCastException : public LuaException {
public:
    LuaBadValueCastException(const std::string& luaTypeName, const std::string& cppTypeName);
    // The detail says why the value did not fit when its type alone does not.
    LuaBadValueCastException(const std::string& luaTypeName, const std::string& cppTypeName, const std::string& detail);
};
