// Pushing script objects and calling their script handlers, beside the plain Lua C API doing the same.
#include <benchmark/benchmark.h>

#include "benchlua.h"
#include "lua/luaobject.h"

#include <lua.hpp>

class BenchPushed : public LuaObject {};

namespace {

// The handler's text is the same for both sides: it receives the object as its one argument.
const char* const handlerText = "local n = 0 return function(self) n = n + 1 end";

// A fresh engine for each run, closed after it, so that other benchmarks of the engine can do the same.
struct Engine {
    Engine()
    {
        benchLuaUp();
        g_lua.registerClass("BenchPushed");
    }
    ~Engine() {}
};

// A hand-written object userdata: one pointer, one reference, released by its own "__gc".
int rawCollect(lua_State* L)
{
    auto* slot = static_cast<stdext::shared_object**>(lua_touserdata(L, 1));
    if(*slot) {
        (*slot)->dec_ref();
        *slot = nullptr;
    }
    return 0;
}

struct RawState {
    lua_State* L = luaL_newstate();
    int metatable;
    RawState()
    {
        luaL_openlibs(L);
        lua_newtable(L);
        lua_pushcfunction(L, rawCollect);
        lua_setfield(L, -2, "__gc");
        metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~RawState() { lua_close(L); }
};

void BM_PushObject_Ours(benchmark::State& state)
{
    Engine engine;
    stdext::shared_object_ptr<BenchPushed> object(new BenchPushed);
    for(auto _ : state) {
        g_lua.pushObject(object);
        g_lua.pop();
    }
}
BENCHMARK(BM_PushObject_Ours);

void BM_PushObject_Raw(benchmark::State& state)
{
    RawState raw;
    lua_State* L = raw.L;
    stdext::shared_object_ptr<BenchPushed> object(new BenchPushed);
    for(auto _ : state) {
        auto* slot = static_cast<stdext::shared_object**>(lua_newuserdata(L, sizeof(void*)));
        *slot = object.get();
        object->add_ref();
        lua_rawgeti(L, LUA_REGISTRYINDEX, raw.metatable);
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
}
BENCHMARK(BM_PushObject_Raw);

void BM_CallLuaField_Ours(benchmark::State& state)
{
    Engine engine;
    stdext::shared_object_ptr<BenchPushed> object(new BenchPushed);
    g_lua.loadBuffer(handlerText, "=bench");
    g_lua.protectedCall(0, 1);
    object->storeLuaField("onEvent");
    for(auto _ : state)
        object->callLuaField("onEvent");
}
BENCHMARK(BM_CallLuaField_Ours);

// The baseline: the handler read from a table and called with one argument, an object userdata.
void BM_CallLuaField_Raw(benchmark::State& state)
{
    RawState raw;
    lua_State* L = raw.L;
    stdext::shared_object_ptr<BenchPushed> object(new BenchPushed);
    auto* slot = static_cast<stdext::shared_object**>(lua_newuserdata(L, sizeof(void*)));
    *slot = object.get();
    object->add_ref();
    lua_rawgeti(L, LUA_REGISTRYINDEX, raw.metatable);
    lua_setmetatable(L, -2);
    lua_newtable(L);
    luaL_loadbuffer(L, handlerText, std::char_traits<char>::length(handlerText), "=bench");
    lua_call(L, 0, 1);
    lua_setfield(L, -2, "onEvent");
    for(auto _ : state) {
        lua_getfield(L, -1, "onEvent");
        lua_pushvalue(L, -3);
        if(lua_pcall(L, 1, 0, 0) != 0)
            lua_pop(L, 1);
    }
    lua_pop(L, 2);
    lua_gc(L, LUA_GCCOLLECT, 0);
}
BENCHMARK(BM_CallLuaField_Raw);

} // namespace
