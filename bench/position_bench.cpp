// Script calls of a bound function that takes two positions and returns one, beside a hand-written one.
#include <benchmark/benchmark.h>

#include "benchlua.h"
#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"

#include <lua.hpp>

namespace {

// Times a Lua loop that calls a position-adding function 1,000 times per run, once through the
// project's binder and once through a hand-written C function. Each fixture loads the same loop
// text, passes its function in and keeps the returned closure as a reference. run() then pushes
// that closure, calls it and reads the sum back, leaving the Lua stack as it was. The raw side has
// its own Lua state, while the other uses the global g_lua.
constexpr int callsPerRun = 1000;

Position addPositions(const Position& a, const Position& b)
{
    // int16_t operands are promoted to int when added, so z is cast back.
    return Position(a.x + b.x, a.y + b.y, static_cast<int16_t>(a.z + b.z));
}

// Pops the value it fetched, so the stack is unchanged for the next read. A field that is missing
// or not a number reads as 0.
int rawField(lua_State* L, int index, const char* field)
{
    lua_getfield(L, index, field);
    int v = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
}

void rawSetField(lua_State* L, const char* field, int value)
{
    lua_pushinteger(L, value);
    // The table must be on top when this function is called; with the value pushed above it, it
    // sits at -2. The call pops the value again.
    lua_setfield(L, -2, field);
}

// Checks its arguments as the binder does: both must be tables.
int rawAddPositions(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TTABLE);
    Position a(rawField(L, 1, "x"), rawField(L, 1, "y"), static_cast<int16_t>(rawField(L, 1, "z")));
    Position b(rawField(L, 2, "x"), rawField(L, 2, "y"), static_cast<int16_t>(rawField(L, 2, "z")));
    Position sum = addPositions(a, b);
    // Reserves room for the three named fields, so filling them need not grow the table.
    lua_createtable(L, 0, 3);
    rawSetField(L, "x", sum.x);
    rawSetField(L, "y", sum.y);
    rawSetField(L, "z", sum.z);
    return 1;
}

// The same script loop for both sides: each call makes a new table, as every position result does.
const char* const loop =
    "local f = ... return function(n) local a, b = {x = 100, y = 200, z = 7}, {x = 1, y = 2, z = 0} "
    "local s = 0 for i = 1, n do s = s + f(a, b).x end return s end";

class OursFixture {
public:
    OursFixture()
    {
        benchLuaUp();
        bindGlobals({{"addPositions", &addPositions}});
        g_lua.loadBuffer(loop, "=bench");
        g_lua.evaluateExpression("addPositions");
        // Runs the chunk with the bound function as its argument; the single result is the loop
        // closure, which ref() then keeps.
        g_lua.protectedCall(1, 1);
        m_loop = g_lua.ref();
    }
    ~OursFixture() {}

    [[gnu::noinline]] double run()
    {
        g_lua.getRef(m_loop);
        g_lua.pushInteger(callsPerRun);
        g_lua.protectedCall(1, 1);
        // The sum of the x fields: 1,000 calls that each return 100 + 1 make 101000.
        double s = g_lua.toNumber(-1);
        g_lua.pop();
        return s;
    }

private:
    int m_loop;
};

class RawFixture {
public:
    RawFixture() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        luaL_loadstring(L, loop);
        lua_pushcfunction(L, &rawAddPositions);
        lua_call(L, 1, 1);
        // Pops the closure and stores it in the registry, which also keeps it from being garbage
        // collected between runs.
        m_loop = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~RawFixture() { lua_close(L); }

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
    int m_loop;
};

template<class Fixture>
void runLoop(benchmark::State& state)
{
    // Built before the timed loop, so loading and binding are not measured.
    Fixture fixture;
    for(auto _ : state)
        benchmark::DoNotOptimize(fixture.run());
    // Counts single calls, so the reported rate is per position call and not per run.
    state.SetItemsProcessed(state.iterations() * callsPerRun);
}

void BM_PositionCall_Ours(benchmark::State& state)
{
    runLoop<OursFixture>(state);
}
void BM_PositionCall_Raw(benchmark::State& state)
{
    runLoop<RawFixture>(state);
}

} // namespace

BENCHMARK(BM_PositionCall_Ours);
BENCHMARK(BM_PositionCall_Raw);
