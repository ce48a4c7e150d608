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
