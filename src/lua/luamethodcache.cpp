// The names whose object lookups the class methods answer, and the class "__index" handlers.
#include "lua/luamethodcache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// type and getmetatable are taken before any script runs, which may replace the globals.
// A value that is not a userdata of the class (a table given the metatable, or any value
// handed to the handler by hand) always takes the native road.
const char* const handlerMaker = R"(
local type, getmetatable = type, getmetatable
return function(remembered, methods, metatable, native)
  return function(object, key)
    if remembered[key] and type(object) == 'userdata' and getmetatable(object) == metatable then
      return methods[key]
    end
    return native(object, key)
  end
end
)";

int rememberedRef = LUA_NOREF;
int makerRef = LUA_NOREF;
int handedOutTables = 0;

// Taken names by a hash of their text. A bit once set stays set: a name that shares it with a
// taken one is only never remembered. Setting a bit forgets every name, since some of those
// remembered may share it.
constexpr std::size_t takenBitCount = std::size_t(1) << 16;
std::uint64_t takenBits[takenBitCount / 64];

std::size_t takenBit(std::string_view name)
{
    std::uint32_t h = 2166136261u;
    for(char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return (h ^ (h >> 16)) & (takenBitCount - 1);
}

bool isTaken(std::size_t bit)
{
    return takenBits[bit / 64] & (std::uint64_t(1) << (bit % 64));
}

void forgetAll(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, rememberedRef);
    lua_pushnil(L);
    while(lua_next(L, -2)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 1);
}

} // namespace

namespace luamethodcache {

void open(lua_State* L)
{
    lua_newtable(L);
    rememberedRef = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_loadbuffer(L, handlerMaker, std::strlen(handlerMaker), "=class index");
    lua_call(L, 0, 1);
    makerRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

void pushIndexHandler(lua_State* L, int methods, int metatable, int nativeHandler)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, makerRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, rememberedRef);
    lua_pushvalue(L, methods);
    lua_pushvalue(L, metatable);
    lua_pushvalue(L, nativeHandler);
    lua_call(L, 4, 1);
}

bool mayRemember(std::string_view name)
{
    return handedOutTables == 0 && !isTaken(takenBit(name));
}

void remember(lua_State* L, int key)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, rememberedRef);
    lua_pushvalue(L, key);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void noteNameTaken(lua_State* L, std::string_view name)
{
    const std::size_t bit = takenBit(name);
    if(isTaken(bit))
        return;
    takenBits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    forgetAll(L);
}

void noteFieldsTableHandedOut(lua_State* L)
{
    if(handedOutTables++ == 0)
        forgetAll(L);
}

void noteFieldsTableReturned()
{
    if(handedOutTables > 0)
        --handedOutTables;
}

void reset()
{
    rememberedRef = makerRef = LUA_NOREF;
    handedOutTables = 0;
    std::memset(takenBits, 0, sizeof(takenBits));
}

} // namespace luamethodcache
