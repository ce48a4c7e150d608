// Script calls into bound native functions, beside hand-written Lua C functions doing the same.
#include <benchmark/benchmark.h>

#include "benchlua.h"
#include "lua/luabinder.h"

#include <lua.hpp>

#include <string>

class BenchObject : public LuaObject {
public:
    int getValue() const { return m_value; }

private:
    int m_value = 3;
};

namespace {

constexpr int callsPerRun = 1000;

int addInts(int a, int b)
{
    return a + b;
}

// The hand-written functions check their arguments as the binder does: integers with
// luaL_checkinteger, the object by its metatable, kept as the function's upvalue.
int rawAddInts(lua_State* L)
{
    lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
    return 1;
}

int rawGetValue(lua_State* L)
{
    void* slot = lua_touserdata(L, 1);
    if(!slot || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
        return luaL_typerror(L, 1, "BenchObject");
    lua_pop(L, 1);
    lua_pushinteger(L, (*static_cast<BenchObject**>(slot))->getValue());
    return 1;
}

// Each run is a script loop of callsPerRun calls; the loop is the same text for both sides.
const char* const freeLoop =
    "local f = ... return function(n) local s = 0 for i = 1, n do s = s + f(i, 2) end return s end";
const char* const memberLoop =
    "local f, o = ... return function(n) local s = 0 for i = 1, n do s = s + f(o) end return s end";
const char* const lookupLoop =
    "local _, o = ... return function(n) local s = 0 for i = 1, n do s = s + o:getValue() end return s end";

// The engine's state with the bound functions; the loop is kept by reference.
class OursFixture {
public:
    OursFixture(const char* loop, const char* function)
    {
        benchLuaUp();
        addGlobalBinding("addInts", &addInts);
        declareLuaClass<BenchObject, LuaObject>();
        addStaticBinding<BenchObject>("create", [] { return stdext::make_shared_object<BenchObject>(); });
        addMemberBinding<BenchObject>("getValue", &BenchObject::getValue);
        g_lua.loadBuffer(loop, "=bench");
        g_lua.evaluateExpression(function);
        g_lua.evaluateExpression("BenchObject.create()");
        g_lua.protectedCall(2, 1);
        m_loop = g_lua.ref();
    }
    ~OursFixture() {}

    // Out of line, so that instruction counts can be taken per run.
    [[gnu::noinline]] double run()
    {
        g_lua.getRef(m_loop);
        g_lua.pushInteger(callsPerRun);
        g_lua.protectedCall(1, 1);
        double s = g_lua.toNumber(-1);
        g_lua.pop();
        return s;
    }

private:
    int m_loop;
};

// A bare state with the hand-written function and a userdata of one object pointer. With a
// method name the function is also found as that method through a plain methods table, the
// metatable's "__index".
class RawFixture {
public:
    RawFixture(const char* loop, lua_CFunction function, const char* method = nullptr) : L(luaL_newstate())
    {
        luaL_openlibs(L);
        luaL_loadstring(L, loop);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, function, 1);
        if(method) {
            lua_newtable(L);
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, method);
            lua_setfield(L, -3, "__index");
        }
        *static_cast<BenchObject**>(lua_newuserdata(L, sizeof(BenchObject*))) = &m_object;
        lua_pushvalue(L, -3);
        lua_setmetatable(L, -2);
        lua_remove(L, -3);
        lua_call(L, 2, 1);
        m_loop = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~RawFixture() { lua_close(L); }

    // Out of line, so that instruction counts can be taken per run.
    [[gnu::noinline]] double run()
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_loop);
        lua_pushinteger(L, callsPerRun);
        lua_call(L, 1, 1);
        double s = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return s;
    }

private:
    lua_State* L;
    BenchObject m_object;
    int m_loop;
};

template<class Fixture, class... F>
void runLoop(benchmark::State& state, const char* loop, F... function)
{
    Fixture fixture(loop, function...);
    for(auto _ : state)
        benchmark::DoNotOptimize(fixture.run());
    state.SetItemsProcessed(state.iterations() * callsPerRun);
}

void BM_Bind_Free_Ours(benchmark::State& state)
{
    runLoop<OursFixture>(state, freeLoop, "addInts");
}
void BM_Bind_Free_Raw(benchmark::State& state)
{
    runLoop<RawFixture>(state, freeLoop, rawAddInts);
}
void BM_Bind_Member_Ours(benchmark::State& state)
{
    runLoop<OursFixture>(state, memberLoop, "BenchObject.getValue");
}
void BM_Bind_Member_Raw(benchmark::State& state)
{
    runLoop<RawFixture>(state, memberLoop, rawGetValue);
}
// o:getValue() finds the method through the object's metatable and the class tables, and calls it.
void BM_Bind_MethodLookup_Ours(benchmark::State& state)
{
    runLoop<OursFixture>(state, lookupLoop, "nil");
}
void BM_Bind_MethodLookup_Raw(benchmark::State& state)
{
    runLoop<RawFixture>(state, lookupLoop, rawGetValue, "getValue");
}

} // namespace

BENCHMARK(BM_Bind_Free_Ours);
BENCHMARK(BM_Bind_Free_Raw);
BENCHMARK(BM_Bind_Member_Ours);
BENCHMARK(BM_Bind_Member_Raw);
BENCHMARK(BM_Bind_MethodLookup_Ours);
BENCHMARK(BM_Bind_MethodLookup_Raw);
