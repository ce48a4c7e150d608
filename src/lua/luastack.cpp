// The stack primitives of the running frame that are not inline in the interface.
#include "lua/luainterface.h"

// A thin layer over the Lua C API that works on the stack of the current state. Pushes add one
// value and setters consume what they store, so callers must keep the stack balanced. The field
// functions resolve a relative index before they push a key, and they honour metamethods where the
// raw ones do not.
void LuaInterface::insert(int index)
{
    lua_insert(m_luaState, index);
}

void LuaInterface::remove(int index)
{
    lua_remove(m_luaState, index);
}

void LuaInterface::pushValue(int index)
{
    lua_pushvalue(m_luaState, index);
}

void LuaInterface::pushString(std::string_view v)
{
    lua_pushlstring(m_luaState, v.data(), v.size());
}

void LuaInterface::createTable(int arraySize, int hashSize)
{
    lua_createtable(m_luaState, arraySize, hashSize);
}

void LuaInterface::newTable()
{
    lua_newtable(m_luaState);
}

void LuaInterface::getField(std::string_view key, int index)
{
    lua_State* L = m_luaState;
    // Resolved first, since pushing the key shifts relative indexes: with three values on the
    // stack, -1 becomes 3 and still names the table once the key is fourth.
    index = absoluteIndex(index);
    lua_pushlstring(L, key.data(), key.size());
    lua_gettable(L, index);
}

void LuaInterface::setField(std::string_view key, int index)
{
    lua_State* L = m_luaState;
    index = absoluteIndex(index);
    lua_pushlstring(L, key.data(), key.size());
    // lua_settable expects the key below the value and pops both.
    lua_insert(L, -2);
    lua_settable(L, index);
}

void LuaInterface::getGlobal(std::string_view name)
{
    lua_pushlstring(m_luaState, name.data(), name.size());
    lua_gettable(m_luaState, LUA_GLOBALSINDEX);
}

// Leaves exactly one value; a nil global itself stays as the result.
void LuaInterface::getGlobalField(std::string_view global, std::string_view field)
{
    lua_State* L = m_luaState;
    getGlobal(global);
    int type = lua_type(L, -1);
    // Only values that can be indexed: anything else would raise an error outside of any protected call.
    if(type == LUA_TTABLE || type == LUA_TUSERDATA) {
        getField(field, -1);
        lua_remove(L, -2);
    } else if(type != LUA_TNIL) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

void LuaInterface::setMetatable(int index)
{
    lua_setmetatable(m_luaState, index);
}

void LuaInterface::rawSet(int index)
{
    lua_rawset(m_luaState, index);
}

// The index counts the value still on top, so a table right beneath it is -2.
void LuaInterface::rawSeti(int n, int index)
{
    lua_rawseti(m_luaState, index, n);
}

// Replaces the key on top with the next key and its value; at the end the key is popped and
// nothing is pushed.
bool LuaInterface::next(int index)
{
    return lua_next(m_luaState, index) != 0;
}

bool LuaInterface::isBoolean(int index)
{
    return lua_isboolean(m_luaState, index);
}

// True for numbers as well, since Lua converts them to text.
bool LuaInterface::isString(int index)
{
    return lua_isstring(m_luaState, index);
}

bool LuaInterface::isTable(int index)
{
    return lua_istable(m_luaState, index);
}

bool LuaInterface::isFunction(int index)
{
    return lua_isfunction(m_luaState, index);
}

bool LuaInterface::isUserdata(int index)
{
    return lua_isuserdata(m_luaState, index);
}

// Values other than strings and numbers give an empty string; no __tostring is called.
std::string LuaInterface::toString(int index)
{
    lua_State* L = m_luaState;
    std::size_t len = 0;
    switch(lua_type(L, index)) {
    case LUA_TSTRING: {
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    case LUA_TNUMBER: {
        // Converted on a copy: converting in place would break a table traversal over this key.
        lua_pushvalue(L, index);
        const char* s = lua_tolstring(L, -1, &len);
        std::string text(s, len);
        lua_pop(L, 1);
        return text;
    }
    default:
        return std::string();
    }
}

std::string LuaInterface::popString()
{
    std::string text = toString(-1);
    lua_pop(m_luaState, 1);
    return text;
}

int LuaInterface::popInteger()
{
    int v = toInteger(-1);
    lua_pop(m_luaState, 1);
    return v;
}

std::string LuaInterface::typeName(int index)
{
    return lua_typename(m_luaState, lua_type(m_luaState, index));
}

const void* LuaInterface::toPointer(int index)
{
    return lua_topointer(m_luaState, index);
}

int LuaInterface::absoluteIndex(int index)
{
    // With three values, -1 gives 3; positive indexes and pseudo-indexes such as the registry pass
    // unchanged.
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(m_luaState) + index + 1 : index;
}
