// Internal to the engine: its handlers working on the stack of the thread that runs them.
#pragma once

#include "lua/luainterface.h"

// Switches the engine to the stack of the thread whose handler runs (a metamethod, a loader or
// the error handler, which are no native calls); restored on every way out, Lua errors included.
class LuaInterface::FrameGuard {
public:
    FrameGuard(LuaInterface& lua, lua_State* L) : m_lua(lua), m_previous(lua.m_luaState) { lua.m_luaState = L; }
    ~FrameGuard() { m_lua.m_luaState = m_previous; }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

private:
    LuaInterface& m_lua;
    lua_State* m_previous;
};
