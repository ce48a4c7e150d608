// Registry references and the weak references that scripts' functions are held by.
#include "lua/luainterface.h"

#include <cstdint>

int LuaInterface::ref()
{
    return luaL_ref(m_luaState, LUA_REGISTRYINDEX);
}

void LuaInterface::unref(int ref)
{
    if(ref >= 0 && m_luaState)
        luaL_unref(m_luaState, LUA_REGISTRYINDEX, ref);
}

void LuaInterface::getRef(int ref)
{
    lua_rawgeti(m_luaState, LUA_REGISTRYINDEX, ref);
}

int LuaInterface::weakRef()
{
    static int lastWeakId = 0;
    lua_State* L = m_luaState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_weakTableRef);
    // After the wrap-around an id may still be held; handing it out again would replace that value.
    for(;;) {
        if(++lastWeakId == INT32_MAX)
            lastWeakId = 0;
        lua_rawgeti(L, -1, lastWeakId);
        bool free = lua_isnil(L, -1);
        lua_pop(L, 1);
        if(free)
            break;
    }
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, lastWeakId);
    lua_pop(L, 2);
    return lastWeakId;
}

void LuaInterface::getWeakRef(int id)
{
    lua_State* L = m_luaState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_weakTableRef);
    lua_rawgeti(L, -1, id);
    lua_remove(L, -2);
}
