// The script engine: one Lua state, its stack, native functions, classes and script loading.
#pragma once

#include "lua/declarations.h"
#include "lua/luaexception.h"
#include "lua/luaservices.h"

#include <lua.hpp>

#include <string>
#include <string_view>

struct FieldNameSlot;
struct LuaClassTables;

class LuaInterface {
public:
    constexpr LuaInterface() = default;
    LuaInterface(const LuaInterface&) = delete;
    LuaInterface& operator=(const LuaInterface&) = delete;

    // The services must be set before init; the application frame sets them at static initialisation.
    void setServices(const LuaServices& services) { m_services = services; }
    const LuaServices& getServices() const { return m_services; }
    void init();
    void terminate();
    void collectGarbage();

    // The program's log, through the services; a fatal message ends the program.
    void logError(const std::string& message);
    [[noreturn]] void logFatal(const std::string& message);

    // Registration; a named table must exist before functions are stored in it.
    void registerClass(const std::string& className, const std::string& baseClass = "LuaObject");
    void registerClassFunction(const std::string& className, const std::string& functionName, LuaCallable function);
    void registerGlobalFunction(const std::string& functionName, LuaCallable function);
    void registerSingletonClass(const std::string& name);
    void pushCppFunction(LuaCallable function);

    // Running code. Script files are virtual paths; relative ones are taken from the running script's directory.
    void loadBuffer(std::string_view buffer, const std::string& source);
    void loadScript(const std::string& fileName);
    bool runScript(const std::string& fileName);
    void runDirectoryScripts(const std::string& directory, bool recursive = false,
                             const std::string& contains = std::string());
    int protectedCall(int numArgs = 0, int numRets = 0);
    int callEventHandler(int numArgs = 0, int numRets = 0);
    void evaluateExpression(const std::string& expression, const std::string& source = "lua expression");
    void loadFunction(const std::string& buffer, const std::string& source = "lua function buffer");
    std::string getCurrentSourcePath(int level = 0);
    std::string traceback(const std::string& message = std::string(), int level = 0);

    // Calls the handler in global[field] with the values' script forms; the results are dropped.
    // Defined with the value conversions (lua/luavaluecasts.h), which callers include.
    template<typename... T>
    void callGlobalField(std::string_view global, std::string_view field, const T&... args);

    // Environments of script modules.
    int newSandbox();
    bool setEnv(int index = -2);
    void setGlobalEnvironment(int envRef);
    // Pushes the running thread's global table, which is a sandbox while a sandboxed module loads.
    void getGlobalEnvironment();
    // The global table the main thread started with, to restore after a sandbox.
    int getGlobalEnvRef() const { return m_globalEnvRef; }
    void clearTable(int index = -1);

    // Registry references (negative means none) and weak references by id.
    int ref();
    void unref(int ref);
    void getRef(int ref);
    int weakRef();
    void getWeakRef(int id);

    // Objects; pushObject wants a non-null object, toObject gives null for anything but an engine object.
    void pushObject(const LuaObjectPtr& object);
    LuaObjectPtr toObject(int index = -1);
    // The object that the userdata at index holds, given its memory and its metatable, which
    // lies on top of the stack; null unless the value is an engine object. Bound members use it.
    static LuaObject* heldObject(lua_State* L, int index, void* memory);

    // Stack of the running frame; indexes are Lua stack indexes, negative from the top.
    int stackSize();
    void pop(int n = 1);
    void insert(int index);
    void remove(int index);
    void pushValue(int index = -1);
    void pushNil();
    void pushBoolean(bool v);
    void pushInteger(int v);
    void pushNumber(double v);
    void pushString(std::string_view v);
    void createTable(int arraySize, int hashSize);
    void newTable();
    void getField(std::string_view key, int index = -1);
    void setField(std::string_view key, int index = -2);
    void getGlobal(std::string_view name);
    void getGlobalField(std::string_view global, std::string_view field);
    // Pops a table and makes it the metatable of the value at index.
    void setMetatable(int index = -2);
    void rawSet(int index = -3);
    void rawSeti(int n, int index = -2);
    bool next(int index = -2);

    bool isNil(int index = -1);
    bool isBoolean(int index = -1);
    bool isNumber(int index = -1);
    bool isString(int index = -1);
    bool isTable(int index = -1);
    bool isFunction(int index = -1);
    bool isUserdata(int index = -1);

    bool toBoolean(int index = -1);
    int toInteger(int index = -1);
    double toNumber(int index = -1);
    std::string toString(int index = -1);
    std::string popString();
    int popInteger();
    std::string typeName(int index = -1);

    // The index as counted from the bottom of the frame; pseudo-indexes stay as they are.
    int absoluteIndex(int index);
    // Identity of a table, function, userdata or thread at the index; null for other values.
    const void* toPointer(int index);

    // Native functions entered from scripts that have not returned yet.
    int getNativeCallDepth() const { return m_nativeCallDepth; }
    // A native call nested deeper fails with "C stack overflow" before it runs: a native function
    // that runs scripts that call it again would otherwise recurse until the C stack ends.
    static constexpr int maxNativeCallDepth = 200;

    // Runs call() as a native function called by a script: the engine works on the calling
    // thread's stack and counts the call until it ends, however it ends. A stdext::exception
    // becomes the script error "C++ call failed: " with its traceback, raised once nothing of
    // the call is left alive.
    template<class F>
    [[gnu::always_inline]] static int runNativeCall(lua_State* L, F&& call);

private:
    friend class LuaObject;
    class FrameGuard;

    class NativeFrame {
    public:
        explicit NativeFrame(lua_State* L);
        ~NativeFrame();
        NativeFrame(const NativeFrame&) = delete;
        NativeFrame& operator=(const NativeFrame&) = delete;

    private:
        lua_State* m_previous;
    };
    // Leaves only the script error for an exception on the stack.
    static void prepareNativeError(lua_State* L, const stdext::exception& e);
    [[noreturn]] static void throwNativeCallOverflow();

    // The state and its calls (luainterface.cpp).
    void createLuaState();
    void pushErrorHandler();
    static int callNativeFunction(lua_State* L);
    static int collectNativeFunction(lua_State* L);
    static int errorHandler(lua_State* L);

    // Classes, objects and their metamethods (luaclasses.cpp).
    void openClassTables();
    void declareLuaObject();
    void pushObject(LuaObject* object);
    // Pushes nil for a class never declared; pushing an object of one is fatal.
    void pushClassMetatable(const LuaObject* object);
    const LuaClassTables* findClassTables(const LuaObject* object);
    const LuaClassTables& classTables(const LuaObject* object);
    // Pushes object[key]: accessor, own field, class method; true when the class methods answered.
    // The object is at objectIndex (0 when not on the stack); its class's tables are at the two
    // given (absolute or upvalue) indexes.
    bool indexObject(LuaObject* object, int objectIndex, std::string_view key, int fieldmethods, int methods);
    static int objectIndexHandler(lua_State* L);
    static int objectNewIndexHandler(lua_State* L);
    static int objectEqualHandler(lua_State* L);
    static int objectGcHandler(lua_State* L);
    static int storeFieldMethod(lua_State* L);
    static int rawsetFunction(lua_State* L);

    // Handler calls on objects and what they remember (luahandlers.cpp).
    void openHandlerTables();
    // Calls the handler that object.field finds, with the object as self and the numArgs values
    // that pushArguments(arguments) pushes (none when it is null), by the callback conventions.
    // Gives -1 and leaves nothing when there is no handler. Otherwise, with keepResults, gives
    // the number of results, which lie above handlerCallBase values that the caller drops with
    // them; without, nothing is left and the result is 0.
    int callObjectField(LuaObject* object, std::string_view field, int numArgs, void (*pushArguments)(const void*),
                        const void* arguments, bool keepResults);
    static constexpr int handlerCallBase = 2;
    // The slow road of callObjectField without accessors: pushes the object's own field (or the
    // class's method when there is none) and remembers a function found there in the memo entry.
    [[gnu::noinline]] int pushOwnFieldHandler(LuaObject* object, std::string_view field, const FieldNameSlot* name,
                                              int memo);
    // The handler of a call found as object.field finds it, through the class tables (out of
    // line: the common handler is an own field); gives its Lua type.
    [[gnu::noinline]] int pushClassHandler(LuaObject* object, std::string_view field);
    // What remembered handlers depend on: stored fields, fields tables handed out or released.
    void noteFieldStored(std::string_view key);
    void noteFieldsTableHandedOut(int id);
    void noteFieldsTableReleased(int id);

    // Loaders and the file globals (lualoaders.cpp).
    void openLoaders();
    std::string functionSourceDir();
    static int scriptLoader(lua_State* L);
    static bool loadScriptArgument(lua_State* L);
    static int luaDofile(lua_State* L);
    static int luaDofiles(lua_State* L);
    static int luaLoadfile(lua_State* L);

    lua_State* m_luaState = nullptr;
    int m_nativeCallDepth = 0;
    // The main thread's global table as the state began.
    int m_globalEnvRef = -1;
    // Values kept by weakRef ids, held weakly.
    int m_weakTableRef = -1;
    // The traceback message handler of protected calls.
    int m_errorHandlerRef = -1;
    // The metatable of the userdata that own native functions' callables.
    int m_nativeFunctionMetatableRef = -1;
    // What remembered handler calls need, by memo entry i: the function at 2i + 1 and the self
    // at 2i + 2, held weakly.
    int m_rememberedCallsRef = -1;
    // The fieldmethods tables of every class, as weak keys.
    int m_fieldmethodsTablesRef = -1;
    // One userdata per object given to handlers as self, by fields reference or address, held weakly.
    int m_handlerSelvesRef = -1;
    // True by fields reference for the fields tables handed out to scripts or native code.
    int m_handedOutFieldsRef = -1;
    bool m_collecting = false;
    LuaServices m_services;
};

extern LuaInterface g_lua;

inline LuaInterface::NativeFrame::NativeFrame(lua_State* L) : m_previous(g_lua.m_luaState)
{
    g_lua.m_luaState = L;
    ++g_lua.m_nativeCallDepth;
}

inline LuaInterface::NativeFrame::~NativeFrame()
{
    --g_lua.m_nativeCallDepth;
    g_lua.m_luaState = m_previous;
}

template<class F>
inline int LuaInterface::runNativeCall(lua_State* L, F&& call)
{
    {
        NativeFrame frame(L);
        try {
            if(g_lua.m_nativeCallDepth > maxNativeCallDepth)
                throwNativeCallOverflow();
            return call();
        } catch(const stdext::exception& e) {
            prepareNativeError(L, e);
        }
    }
    // Raised with nothing of ours left alive in this frame.
    return lua_error(L);
}

// The scalar stack primitives are inline: bound functions read and push through them on every call.
inline int LuaInterface::stackSize()
{
    return lua_gettop(m_luaState);
}
inline void LuaInterface::pop(int n)
{
    if(n > 0)
        lua_pop(m_luaState, n);
}
inline void LuaInterface::pushNil()
{
    lua_pushnil(m_luaState);
}
inline void LuaInterface::pushBoolean(bool v)
{
    lua_pushboolean(m_luaState, v);
}
inline void LuaInterface::pushInteger(int v)
{
    lua_pushinteger(m_luaState, v);
}
inline void LuaInterface::pushNumber(double v)
{
    lua_pushnumber(m_luaState, v);
}
inline bool LuaInterface::isNil(int index)
{
    return lua_isnil(m_luaState, index);
}
inline bool LuaInterface::isNumber(int index)
{
    return lua_isnumber(m_luaState, index);
}
inline bool LuaInterface::toBoolean(int index)
{
    return lua_toboolean(m_luaState, index);
}
// lua_Integer is 64-bit here; an int keeps its low bits.
inline int LuaInterface::toInteger(int index)
{
    return static_cast<int>(lua_tointeger(m_luaState, index));
}
inline double LuaInterface::toNumber(int index)
{
    return lua_tonumber(m_luaState, index);
}
