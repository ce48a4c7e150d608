// Lua chunks run by a test: a script error becomes a test failure, an expression's value comes back as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lua/luainterface.h"
#include "stdext/exception.h"

namespace qvtest {

// Runs a chunk; a script error (a failed assert) becomes a test failure with its message.
inline void runChunk(const std::string& code, const std::string& chunkName = "@test.lua")
{
    try {
        g_lua.loadBuffer(code, chunkName);
        g_lua.protectedCall(0, 0);
    } catch(const stdext::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// A script expression's value as tostring gives it, through the global result.
inline std::string chunkText(const std::string& expression)
{
    runChunk("result = tostring(" + expression + ")");
    g_lua.getGlobal("result");
    return g_lua.popString();
}

} // namespace qvtest
