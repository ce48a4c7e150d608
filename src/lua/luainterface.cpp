// The script engine's state: set-up and release, native function values and their trampoline,
// protected calls with the traceback handler, and the handler call conventions.
#include "lua/luaclasses.h"
#include "lua/luafieldnames.h"
#include "lua/luaframeguard.h"
#include "lua/luahandlers.h"
#include "lua/luamethodcache.h"
#include "lua/luaobject.h"

#include "stdext/format.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lua-bit32.h>
}

// Without a service the message goes to stderr, so errors raised before setServices or in a
// program without a log still show.
void LuaInterface::logError(const std::string& message)
{
    if(m_services.logError) {
        m_services.logError(message);
        return;
    }
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
}

void LuaInterface::logFatal(const std::string& message)
{
    if(m_services.logFatal)
        m_services.logFatal(message);
    else
        std::fprintf(stderr, "FATAL ERROR: %s\n", message.c_str());
    // Whatever the service did, a fatal message ends the program.
    std::fflush(stdout);
    // _Exit runs neither destructors nor atexit handlers and need not flush buffered streams,
    // which is why stdout is flushed first.
    std::_Exit(-1);
}

// The state comes first, since the steps after it work on its stack. The main thread's environment
// is its global table; the reference taken here lets newSandbox and getGlobalEnvRef reach that
// table even after setGlobalEnvironment has put another in its place.
void LuaInterface::init()
{
    createLuaState();

    lua_State* L = m_luaState;
    lua_pushthread(L);
    lua_getfenv(L, -1);
    m_globalEnvRef = ref();
    lua_pop(L, 1);

    declareLuaObject();
}

void LuaInterface::createLuaState()
{
    lua_State* L = luaL_newstate();
    if(!L)
        logFatal("Unable to create lua state");
    m_luaState = L;

    // The package library must not take its search paths from the environment.
    lua_pushboolean(L, 1);
    // Must be set before luaL_openlibs, because the package library looks at this registry field
    // while it opens.
    lua_setfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    luaL_openlibs(L);
    luaopen_bit32(L);
    // The library table lies on the stack below package and loaded, hence index -3 for it.
    // Entering it in package.loaded lets require("bit32") find it; the table itself is then popped
    // into the global of that name.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "bit32");
    lua_pop(L, 2);
    lua_setglobal(L, "bit32");

    // The second table is the metatable of the first. Its mode "v" makes the values weak, so an
    // entry here doesn't keep its value from being collected.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    m_weakTableRef = ref();

    openHandlerTables();
    openClassTables();

    lua_newtable(L);
    lua_pushcfunction(L, &LuaInterface::collectNativeFunction);
    lua_setfield(L, -2, "__gc");
    m_nativeFunctionMetatableRef = ref();

    lua_pushcfunction(L, &LuaInterface::errorHandler);
    m_errorHandlerRef = ref();

    openLoaders();
}

// lua_close runs the outstanding finalizers, collectNativeFunction among them, so it comes before
// the caches are reset and while m_luaState is still set. Without a state the resets still run and
// do no harm to a later init, which takes all its references anew.
void LuaInterface::terminate()
{
    if(m_luaState) {
        lua_close(m_luaState);
        m_luaState = nullptr;
    }
    // The references belonged to the closed state.
    luaclasses::reset();
    luafieldnames::reset();
    luahandlers::reset();
    luamethodcache::reset();
    m_weakTableRef = m_globalEnvRef = m_errorHandlerRef = m_nativeFunctionMetatableRef = -1;
    m_rememberedCallsRef = m_handlerSelvesRef = m_handedOutFieldsRef = m_fieldmethodsTablesRef = -1;
}

// Finalizers run inside the collection and may lead back here; the flag turns such a nested call
// into a no-op. The local struct clears it on every way out.
void LuaInterface::collectGarbage()
{
    if(m_collecting || !m_luaState)
        return;
    struct Collecting {
        bool& flag;
        explicit Collecting(bool& f) : flag(f) { flag = true; }
        ~Collecting() { flag = false; }
    } collecting(m_collecting);
    // The first pass calls the finalizers of dead userdata, but their memory and what they alone
    // referred to survive until a later cycle. The second pass frees those.
    lua_gc(m_luaState, LUA_GCCOLLECT, 0);
    lua_gc(m_luaState, LUA_GCCOLLECT, 0);
}

namespace {

// The memory of a native function's first upvalue; the callable is deleted when it is collected.
struct NativeFunctionHolder {
    // Owned by the userdata; null until pushCppFunction has made the copy and again after
    // collection.
    LuaCallable* callable;
    LuaBoundEntryData entry;
};

} // namespace

// Leaves one closure on the stack. The userdata is its first upvalue, so the callable lives as
// long as the closure does.
void LuaInterface::pushCppFunction(LuaCallable function)
{
    lua_State* L = m_luaState;
    auto* holder = static_cast<NativeFunctionHolder*>(lua_newuserdata(L, sizeof(NativeFunctionHolder)));
    // Lua hands out raw memory, and once the metatable is set the finalizer may see it. Null has
    // to be there first, in case making the callable throws.
    holder->callable = nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nativeFunctionMetatableRef);
    lua_setmetatable(L, -2);
    holder->callable = new LuaCallable(std::move(function));
    // A binding made by the binder is called without the std::function in between: its entry
    // finds the typed function through the light pointer into the userdata, which keeps both.
    if(const LuaBoundCallable* bound = holder->callable->target<LuaBoundCallable>()) {
        // The two null members are the defaults; classMetatable is filled in below when the class
        // has a metatable by now.
        holder->entry = LuaBoundEntryData{bound->function(), nullptr, nullptr};
        lua_pushlightuserdata(L, &holder->entry);
        int upvalues = 2;
        if(const std::type_info* objectClass = bound->objectClass()) {
            // Its objects are mostly of that very class: one comparison with its metatable tells them.
            getGlobal(luaClassName(*objectClass) + "_mt");
            // The value is pushed as the third upvalue whether or not it is a table, which keeps
            // the count right. Holding the metatable there also keeps its address from being
            // reused by another table, so comparing pointers stays valid.
            if(lua_istable(L, -1))
                holder->entry.classMetatable = lua_topointer(L, -1);
            upvalues = 3;
        }
        lua_pushcclosure(L, bound->entry(), upvalues);
        return;
    }
    // Other callables need just the userdata and go through the generic trampoline.
    lua_pushcclosure(L, &LuaInterface::callNativeFunction, 1);
}

// The callable returns how many results it pushed, and that becomes the closure's result count.
int LuaInterface::callNativeFunction(lua_State* L)
{
    const LuaCallable& function = *static_cast<NativeFunctionHolder*>(lua_touserdata(L, lua_upvalueindex(1)))->callable;
    return runNativeCall(L, [&] { return function(&g_lua); });
}

// Called while the NativeFrame is still in place, so traceback works on the failing call's own
// stack. Clearing that stack drops arguments and half-pushed results, leaving the message as the
// value for lua_error.
void LuaInterface::prepareNativeError(lua_State* L, const stdext::exception& e)
{
    lua_settop(L, 0);
    std::string error = stdext::format("C++ call failed: %s", g_lua.traceback(e.what(), 0));
    lua_pushlstring(L, error.data(), error.size());
}

// runNativeCall counts the call before it tests: with a limit of 200, the 201st nested call gets
// here. The throw happens inside its try block and so turns into an ordinary script error.
void LuaInterface::throwNativeCallOverflow()
{
    throw stdext::exception(stdext::format("C stack overflow: native calls nested deeper than %d", maxNativeCallDepth));
}

int LuaInterface::collectNativeFunction(lua_State* L)
{
    if(auto* holder = static_cast<NativeFunctionHolder*>(lua_touserdata(L, 1))) {
        // Deleting null does nothing, which covers a holder whose callable was never made. Nulling
        // the pointer makes a second run harmless.
        delete holder->callable;
        holder->callable = nullptr;
    }
    return 0;
}

void LuaInterface::pushErrorHandler()
{
    lua_rawgeti(m_luaState, LUA_REGISTRYINDEX, m_errorHandlerRef);
}

// Lua calls this at the point of the error, before the stack unwinds, so the failing frames can
// still be listed.
int LuaInterface::errorHandler(lua_State* L)
{
    FrameGuard guard(g_lua, L);
    std::string error = g_lua.popString();
    // An error that passed through an inner protected call or a native call may already carry its
    // traceback; a second one would only repeat the outer frames. Level 1 leaves out
    // debug.traceback itself, which is level 0.
    if(error.find("stack traceback:") == std::string::npos)
        error = g_lua.traceback(error, 1);
    lua_pushlstring(L, error.data(), error.size());
    return 1;
}

std::string LuaInterface::traceback(const std::string& message, int level)
{
    lua_State* L = m_luaState;
    if(!L)
        return message;
    getGlobalField("debug", "traceback");
    lua_pushlstring(L, message.data(), message.size());
    lua_pushinteger(L, level);
    // Protected: a script may have replaced debug.traceback with anything.
    if(lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        return message;
    }
    return popString();
}

// Expects the function below its numArgs arguments and replaces them with the results. With
// numRets -1 all results stay; otherwise they are padded with nil or cut to that number. A failure
// throws with the function and arguments gone from the stack.
int LuaInterface::protectedCall(int numArgs, int numRets)
{
    lua_State* L = m_luaState;
    int previousSize = lua_gettop(L);
    // With 5 values and 2 arguments the function is at 3, so the handler goes in at 3 and the
    // function moves to 4.
    int handlerIndex = previousSize - numArgs;
    pushErrorHandler();
    lua_insert(L, handlerIndex);
    int status = lua_pcall(L, numArgs, LUA_MULTRET, handlerIndex);
    lua_remove(L, handlerIndex);
    if(status != 0)
        throw LuaException(popString());

    // Continuing that example, 3 results on the 2 values below give a top of 5, and 5 + 2 + 1 - 5
    // = 3.
    int rets = lua_gettop(L) + numArgs + 1 - previousSize;
    if(numRets != -1) {
        for(; rets < numRets; ++rets)
            lua_pushnil(L);
        if(rets > numRets) {
            lua_pop(L, rets - numRets);
            rets = numRets;
        }
    }
    return rets;
}

// Takes a handler below its arguments: a function, a table of functions or nil. Failures are
// logged, not thrown. Unless numRets is -1, exactly numRets values are left, so the caller can pop
// them without checking.
int LuaInterface::callEventHandler(int numArgs, int numRets)
{
    lua_State* L = m_luaState;
    const int base = lua_gettop(L) - numArgs - 1;
    const int handler = base + 1;
    int rets = 0;
    try {
        switch(lua_type(L, handler)) {
        case LUA_TFUNCTION:
            rets = protectedCall(numArgs, -1);
            // Stricter than protectedCall: a wrong number of results counts as a failure, and the
            // results are dropped.
            if(numRets != -1 && rets != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
            break;
        case LUA_TTABLE: {
            bool done = false;
            lua_pushnil(L);
            while(lua_next(L, handler)) {
                if(!lua_isfunction(L, -1))
                    throw LuaException("attempt to call a non function", 0);
                // The original arguments stay in place and each function gets copies. With the
                // handler at 4 and 2 arguments, the key is at 7, the function at 8 and the copies
                // at 9 and 10; the call uses up 8 to 10 and leaves the key for lua_next.
                for(int i = 1; i <= numArgs; ++i)
                    lua_pushvalue(L, handler + i);
                int r = protectedCall(numArgs, -1);
                if(r > 1)
                    throw LuaException("function call didn't return the expected number of results", 0);
                if(r == 1) {
                    done = lua_toboolean(L, -1);
                    lua_pop(L, 1);
                    // The first true result ends the round. The key is popped because no further
                    // lua_next will consume it.
                    if(done) {
                        lua_pop(L, 1);
                        break;
                    }
                }
            }
            lua_settop(L, base);
            if(numRets == 1 || numRets == -1) {
                lua_pushboolean(L, done);
                rets = 1;
            }
            break;
        }
        case LUA_TNIL:
            // No handler is not an error: the arguments are dropped and the padding below supplies
            // the results.
            lua_settop(L, base);
            break;
        default:
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch(const LuaException& e) {
        logError(std::string("protected lua call failed: ") + e.what());
        // A failure can leave arguments, a traversal key or surplus results behind; going back to
        // base removes them whatever the point of failure.
        lua_settop(L, base);
        rets = 0;
    }
    if(numRets != -1) {
        for(; rets < numRets; ++rets)
            lua_pushnil(L);
    }
    return rets;
}
