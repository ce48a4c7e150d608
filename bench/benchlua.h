// The benchmarks' one Lua state, made by the first benchmark that needs it and kept for the binary.
#pragma once

#include "lua/luainterface.h"

// Scenes that live for the binary hold objects whose fields sit in the state: a later benchmark must
// not make a state of its own under them, nor close theirs.
inline void benchLuaUp()
{
    static const bool up = [] {
        g_lua.init();
        return true;
    }();
    (void)up;
}

// Whether the state has a global of that name: the script classes are registered once for the binary.
inline bool benchDeclared(const char* name)
{
    g_lua.getGlobal(name);
    const bool found = !g_lua.isNil();
    g_lua.pop();
    return found;
}
