// The script engine: state set-up, the native function trampoline, loading, references and the stack.
#include "lua/luainterface.h"
#include "lua/luaobject.h"

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "stdext/format.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

extern "C" {
#include <lauxlib.h>
#include <lua-bit32.h>
#include <lua.h>
#include <lualib.h>
}

// Registry references of a class's tables, found by the dynamic type of its objects.
struct LuaClassTables {
    const std::type_info* type;
    int metatableRef;
    int fieldmethodsRef;
    int methodsRef;
};

// Field names as interned Lua strings, with their "get_" and "set_" accessor names: handler
// calls and method lookups would otherwise hash and intern these texts on every call. Slots are
// found by the text's address and checked by content, so a reused buffer is never mistaken.
struct FieldNameSlot {
    const char* data;
    std::size_t size;
    char text[56];
    int keyRef;
    int getterRef;
    int setterRef;
};

namespace {

// Its address marks the class metatables, so that a foreign userdata is never read as an object.
char objectMetatableMarker;

// Dynamic type -> class tables. Open addressing over a fixed table keeps the lookup free of
// allocation and the engine free of static destructors.
constexpr std::size_t classSlotCount = 1024;
LuaClassTables classCache[classSlotCount];

std::size_t classSlotHome(const std::type_info* type)
{
    return (reinterpret_cast<std::uintptr_t>(type) >> 4) & (classSlotCount - 1);
}

// The class metatables by address, so that telling an engine userdata from any other value
// needs no table lookup. Metatables live as long as the state; the set is emptied with it.
constexpr std::size_t metatableSlotCount = 4096;
const void* classMetatables[metatableSlotCount];
bool classMetatablesOverflowed = false;

std::size_t metatableSlotHome(const void* metatable)
{
    return (reinterpret_cast<std::uintptr_t>(metatable) >> 4) & (metatableSlotCount - 1);
}

void addClassMetatable(const void* metatable)
{
    std::size_t i = metatableSlotHome(metatable);
    for(std::size_t n = 0; n < metatableSlotCount / 2; ++n, i = (i + 1) & (metatableSlotCount - 1)) {
        if(!classMetatables[i] || classMetatables[i] == metatable) {
            classMetatables[i] = metatable;
            return;
        }
    }
    // Past half full the probes get long: later classes are told by their marker.
    classMetatablesOverflowed = true;
}

bool isClassMetatable(lua_State* L, const void* metatable)
{
    for(std::size_t i = metatableSlotHome(metatable);; i = (i + 1) & (metatableSlotCount - 1)) {
        if(classMetatables[i] == metatable)
            return true;
        if(!classMetatables[i])
            break;
    }
    if(!classMetatablesOverflowed)
        return false;
    lua_pushlightuserdata(L, &objectMetatableMarker);
    lua_rawget(L, -2);
    bool ours = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return ours;
}

// The memory of a userdata the size of an object slot, with its metatable pushed; null (and
// nothing pushed) for every other value.
void* slotSizedUserdata(lua_State* L, int index)
{
    // Only userdata have memory (lua_objlen would turn a number into a string); a light
    // userdata has length 0.
    void* memory = lua_touserdata(L, index);
    if(!memory || lua_objlen(L, index) != sizeof(LuaObjectPtr) || !lua_getmetatable(L, index))
        return nullptr;
    return memory;
}

// The object slot of an engine userdata; null for every other value.
LuaObjectPtr* objectSlot(lua_State* L, int index)
{
    void* memory = slotSizedUserdata(L, index);
    if(!memory)
        return nullptr;
    bool ours = isClassMetatable(L, lua_topointer(L, -1));
    lua_pop(L, 1);
    return ours ? static_cast<LuaObjectPtr*>(memory) : nullptr;
}

// The object slot of a userdata of the class whose handler runs (its metatable is upvalue 1).
LuaObjectPtr* classObjectSlot(lua_State* L, int index)
{
    void* memory = slotSizedUserdata(L, index);
    if(!memory)
        return nullptr;
    bool ours = lua_rawequal(L, -1, lua_upvalueindex(1));
    lua_pop(L, 1);
    return ours ? static_cast<LuaObjectPtr*>(memory) : nullptr;
}

// A key as text without copying a string key; a key without text form reads as empty.
std::string_view keyText(lua_State* L, int index, std::string& storage)
{
    std::size_t len = 0;
    if(lua_type(L, index) == LUA_TSTRING) {
        const char* s = lua_tolstring(L, index, &len);
        return std::string_view(s, len);
    }
    storage = g_lua.toString(index);
    return storage;
}

void pushText(lua_State* L, std::string_view text)
{
    lua_pushlstring(L, text.data(), text.size());
}

// "get_" / "set_" + key without a heap string for ordinary key lengths.
void pushAccessorName(lua_State* L, const char* prefix, std::string_view key)
{
    char buffer[128];
    if(key.size() <= sizeof(buffer) - 4) {
        std::memcpy(buffer, prefix, 4);
        std::memcpy(buffer + 4, key.data(), key.size());
        lua_pushlstring(L, buffer, key.size() + 4);
    } else {
        std::string name(prefix);
        name.append(key);
        pushText(L, name);
    }
}

constexpr std::size_t fieldNameSlotCount = 512;
FieldNameSlot fieldNameCache[fieldNameSlotCount];

// Until a script stores the first accessor, object field lookups skip the accessor tables:
// the program itself registers none, and every method call from a script looks a name up.
bool accessorsStored = false;

// What handler calls keep between calls, in one weak-valued table with an array part:
// - at 0 the error handler (the registry keeps it alive);
// - at 1..handlerMemoSlots the functions of remembered handlers (below);
// - at handlerSelfBase + fields reference, the self of an object with fields, and under the
//   object's address the self of one without: one userdata per object, kept while anything
//   else holds it, so that a callback allocates (and later finalizes) nothing;
// - true at minus a fields reference for a table handed out to scripts or native code, whose
//   handlers are never remembered.
int handlerCacheRef = LUA_NOREF;

// Handler calls remember which function an object's own field held, so that the next call of
// that field finds it in one step instead of through the fields table. An entry holds until a
// field of a remembered name is stored on any object, a fields table is released or handed out
// (a script may then write it directly), or a name slot is refilled: each of those starts a new
// generation. The function itself is held weakly: its fields table holds it while the entry holds.
struct HandlerMemoEntry {
    int id;
    const FieldNameSlot* name;
    std::uint64_t generation;
};
constexpr int handlerMemoSlots = 1024;
HandlerMemoEntry handlerMemo[handlerMemoSlots];
std::uint64_t handlerGeneration = 1;
constexpr int handlerSelfBase = handlerMemoSlots;

// Names of remembered handlers by a hash of their text: only storing a field of such a name
// forgets the entries. Bits are never cleared; a stray one only makes forgetting more frequent.
std::uint64_t rememberedNameBits[64];

std::size_t nameBit(std::string_view text)
{
    std::uint32_t h = 2166136261u;
    for(char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return (h ^ (h >> 16)) & (sizeof(rememberedNameBits) * 8 - 1);
}

int handlerMemoIndex(int id, const FieldNameSlot* name)
{
    const std::uint32_t h = static_cast<std::uint32_t>(id) * 0x9E3779B1u ^
                            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name) >> 3) * 0x85EBCA6Bu;
    static_assert(handlerMemoSlots == 1 << 10);
    return static_cast<int>(h >> 22);
}

void forgetHandlers()
{
    ++handlerGeneration;
}

template<class T>
T loadUnaligned(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Field names are short: two overlapping loads compare them without a library call.
bool sameText(const char* a, const char* b, std::size_t n)
{
    if(n >= 8) {
        if(n > 16)
            return std::memcmp(a, b, n) == 0;
        return loadUnaligned<std::uint64_t>(a) == loadUnaligned<std::uint64_t>(b) &&
               loadUnaligned<std::uint64_t>(a + n - 8) == loadUnaligned<std::uint64_t>(b + n - 8);
    }
    if(n >= 4)
        return loadUnaligned<std::uint32_t>(a) == loadUnaligned<std::uint32_t>(b) &&
               loadUnaligned<std::uint32_t>(a + n - 4) == loadUnaligned<std::uint32_t>(b + n - 4);
    if(n >= 2)
        return loadUnaligned<std::uint16_t>(a) == loadUnaligned<std::uint16_t>(b) &&
               loadUnaligned<std::uint16_t>(a + n - 2) == loadUnaligned<std::uint16_t>(b + n - 2);
    return n == 0 || *a == *b;
}

[[gnu::noinline]] void fillFieldNameSlot(lua_State* L, FieldNameSlot& slot, std::string_view key)
{
    if(slot.data) {
        // Remembered handlers name slots by address.
        forgetHandlers();
        luaL_unref(L, LUA_REGISTRYINDEX, slot.keyRef);
        luaL_unref(L, LUA_REGISTRYINDEX, slot.getterRef);
        luaL_unref(L, LUA_REGISTRYINDEX, slot.setterRef);
    }
    pushText(L, key);
    slot.keyRef = luaL_ref(L, LUA_REGISTRYINDEX);
    pushAccessorName(L, "get_", key);
    slot.getterRef = luaL_ref(L, LUA_REGISTRYINDEX);
    pushAccessorName(L, "set_", key);
    slot.setterRef = luaL_ref(L, LUA_REGISTRYINDEX);
    std::memcpy(slot.text, key.data(), key.size());
    slot.data = key.data();
    slot.size = key.size();
}

inline const FieldNameSlot* internFieldName(lua_State* L, std::string_view key)
{
    if(key.size() > sizeof(FieldNameSlot::text))
        return nullptr;
    std::size_t i = ((reinterpret_cast<std::uintptr_t>(key.data()) >> 3) ^ key.size()) & (fieldNameSlotCount - 1);
    FieldNameSlot& slot = fieldNameCache[i];
    if(slot.data != key.data() || slot.size != key.size() || !sameText(slot.text, key.data(), key.size()))
        fillFieldNameSlot(L, slot, key);
    return &slot;
}

void pushFieldName(lua_State* L, const FieldNameSlot* name, std::string_view key)
{
    if(name)
        lua_rawgeti(L, LUA_REGISTRYINDEX, name->keyRef);
    else
        pushText(L, key);
}

void pushAccessorName(lua_State* L, const FieldNameSlot* name, bool getter, std::string_view key)
{
    if(name)
        lua_rawgeti(L, LUA_REGISTRYINDEX, getter ? name->getterRef : name->setterRef);
    else
        pushAccessorName(L, getter ? "get_" : "set_", key);
}

// The standard search paths without the current directory: what require loads must not
// depend on where the program was started.
std::string withoutCurrentDirectory(const char* paths)
{
    std::string result;
    std::string_view rest(paths);
    while(!rest.empty()) {
        std::size_t end = rest.find(';');
        std::string_view entry = rest.substr(0, end);
        if(!entry.empty() && !entry.starts_with("./")) {
            if(!result.empty())
                result += ';';
            result.append(entry);
        }
        if(end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return result;
}

} // namespace

// Switches the engine to the stack of the thread whose handler runs (a metamethod or the
// error handler, which are no native calls); restored on every way out, Lua errors included.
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

namespace {

// The object argument of the three script methods every object has.
LuaObjectPtr memberObject(LuaInterface* lua)
{
    LuaObjectPtr object;
    if(!castLuaValue(-1, object))
        throw LuaBadValueCastException(lua->typeName(-1), stdext::demangle_type<LuaObjectPtr>());
    lua->pop();
    if(!object)
        throw LuaException("failed to call a member function because the passed object is nil");
    return object;
}

void keepOneValue(LuaInterface* lua)
{
    int n = lua->stackSize();
    if(n > 1)
        lua->pop(n - 1);
    else if(n == 0)
        lua->pushNil();
}

} // namespace

void LuaInterface::init()
{
    createLuaState();

    lua_State* L = m_luaState;
    lua_pushthread(L);
    lua_getfenv(L, -1);
    m_globalEnvRef = ref();
    lua_pop(L, 1);

    registerClass("LuaObject", "LuaObject");
    registerClassFunction("LuaObject", "getUseCount", [](LuaInterface* lua) {
        keepOneValue(lua);
        LuaObjectPtr object = memberObject(lua);
        lua->pushInteger(object->getUseCount());
        return 1;
    });
    registerClassFunction("LuaObject", "getClassName", [](LuaInterface* lua) {
        keepOneValue(lua);
        LuaObjectPtr object = memberObject(lua);
        lua->pushString(object->getClassName());
        return 1;
    });
    registerClassFunction("LuaObject", "getFieldsTable", [](LuaInterface* lua) {
        LuaObjectPtr object = memberObject(lua);
        object->pushFieldsTable();
        return 1;
    });

    g_logger.setScriptTraceback(
        []() { return g_lua.m_nativeCallDepth > 0 ? g_lua.traceback(std::string(), 1) : std::string(); });
    g_resources.setScriptDirSource([]() { return g_lua.getCurrentSourcePath(0); });
}

void LuaInterface::createLuaState()
{
    lua_State* L = luaL_newstate();
    if(!L)
        g_logger.fatal("Unable to create lua state");
    m_luaState = L;

    // The package library must not take its search paths from the environment.
    lua_pushboolean(L, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, "LUA_NOENV");
    luaL_openlibs(L);
    luaopen_bit32(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "bit32");
    lua_pop(L, 2);
    lua_setglobal(L, "bit32");

    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    m_weakTableRef = ref();

    // Found by small integers: an array part from the start keeps those lookups out of its hash part.
    lua_createtable(L, handlerSelfBase + 1024, 0);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    handlerCacheRef = ref();

    lua_newtable(L);
    lua_pushcfunction(L, &LuaInterface::collectNativeFunction);
    lua_setfield(L, -2, "__gc");
    m_nativeFunctionMetatableRef = ref();

    lua_pushcfunction(L, &LuaInterface::errorHandler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, handlerCacheRef);
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, 0);
    lua_pop(L, 1);
    m_errorHandlerRef = ref();

    lua_getglobal(L, "package");
    pushText(L, withoutCurrentDirectory(LUA_PATH_DEFAULT));
    lua_setfield(L, -2, "path");
    pushText(L, withoutCurrentDirectory(LUA_CPATH_DEFAULT));
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "loaders");
    lua_pushcfunction(L, &LuaInterface::scriptLoader);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);

    lua_register(L, "dofile", &LuaInterface::luaDofile);
    lua_register(L, "dofiles", &LuaInterface::luaDofiles);
    lua_register(L, "loadfile", &LuaInterface::luaLoadfile);
}

void LuaInterface::terminate()
{
    if(m_luaState) {
        lua_close(m_luaState);
        m_luaState = nullptr;
    }
    // The references belonged to the closed state.
    for(LuaClassTables& slot : classCache)
        slot = LuaClassTables{};
    for(FieldNameSlot& slot : fieldNameCache)
        slot = FieldNameSlot{};
    for(const void*& metatable : classMetatables)
        metatable = nullptr;
    classMetatablesOverflowed = false;
    accessorsStored = false;
    handlerCacheRef = LUA_NOREF;
    forgetHandlers();
    std::memset(rememberedNameBits, 0, sizeof(rememberedNameBits));
    m_weakTableRef = m_globalEnvRef = m_errorHandlerRef = m_nativeFunctionMetatableRef = -1;
}

void LuaInterface::collectGarbage()
{
    if(m_collecting || !m_luaState)
        return;
    struct Collecting {
        bool& flag;
        explicit Collecting(bool& f) : flag(f) { flag = true; }
        ~Collecting() { flag = false; }
    } collecting(m_collecting);
    lua_gc(m_luaState, LUA_GCCOLLECT, 0);
    lua_gc(m_luaState, LUA_GCCOLLECT, 0);
}

void LuaInterface::registerClass(const std::string& className, const std::string& baseClass)
{
    lua_State* L = m_luaState;
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, className.c_str());
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, (className + "_fieldmethods").c_str());
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, (className + "_mt").c_str());

    // The handlers hold their class's tables as upvalues: the metatable (the cheap test of whose
    // userdata they got), then the methods and the fieldmethods tables.
    lua_pushvalue(L, -1);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &LuaInterface::objectIndexHandler, 3);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, -1);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &LuaInterface::objectNewIndexHandler, 3);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &LuaInterface::objectEqualHandler);
    lua_setfield(L, -2, "__eq");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, &LuaInterface::objectGcHandler, 1);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "methods");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "fieldmethods");
    lua_pushlightuserdata(L, &objectMetatableMarker);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    addClassMetatable(lua_topointer(L, -1));
    lua_pop(L, 1);

    const bool derived = !className.empty() && className != "LuaObject";
    if(derived) {
        lua_newtable(L);
        lua_getglobal(L, baseClass.c_str());
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -3);
    }
    lua_newtable(L);
    if(derived) {
        lua_getglobal(L, (baseClass + "_fieldmethods").c_str());
        lua_setfield(L, -2, "__index");
    }
    lua_pushcfunction(L, &LuaInterface::storeFieldMethod);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_pop(L, 2);
}

void LuaInterface::registerClassFunction(const std::string& className, const std::string& functionName,
                                         LuaCallable function)
{
    lua_State* L = m_luaState;
    lua_getglobal(L, className.c_str());
    pushCppFunction(std::move(function));
    lua_setfield(L, -2, functionName.c_str());
    lua_pop(L, 1);
}

void LuaInterface::registerGlobalFunction(const std::string& functionName, LuaCallable function)
{
    pushCppFunction(std::move(function));
    lua_setglobal(m_luaState, functionName.c_str());
}

void LuaInterface::registerSingletonClass(const std::string& name)
{
    lua_newtable(m_luaState);
    lua_setglobal(m_luaState, name.c_str());
}

void LuaInterface::pushCppFunction(LuaCallable function)
{
    lua_State* L = m_luaState;
    auto* slot = static_cast<LuaCallable**>(lua_newuserdata(L, sizeof(LuaCallable*)));
    *slot = nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nativeFunctionMetatableRef);
    lua_setmetatable(L, -2);
    *slot = new LuaCallable(std::move(function));
    // A binding made by the binder is called without the std::function in between; the
    // userdata keeps what the light pointer points into.
    if(const LuaBoundCallable* bound = (*slot)->target<LuaBoundCallable>()) {
        lua_pushlightuserdata(L, const_cast<stdext::shared_object*>(bound->function()));
        lua_pushcclosure(L, bound->entry(), 2);
        return;
    }
    lua_pushcclosure(L, &LuaInterface::callNativeFunction, 1);
}

int LuaInterface::callNativeFunction(lua_State* L)
{
    const LuaCallable& function = **static_cast<LuaCallable**>(lua_touserdata(L, lua_upvalueindex(1)));
    return runNativeCall(L, [&] { return function(&g_lua); });
}

void LuaInterface::prepareNativeError(lua_State* L, const stdext::exception& e)
{
    lua_settop(L, 0);
    pushText(L, stdext::format("C++ call failed: %s", g_lua.traceback(e.what(), 0)));
}

int LuaInterface::collectNativeFunction(lua_State* L)
{
    auto* slot = static_cast<LuaCallable**>(lua_touserdata(L, 1));
    if(slot) {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

void LuaInterface::pushErrorHandler()
{
    lua_rawgeti(m_luaState, LUA_REGISTRYINDEX, m_errorHandlerRef);
}

int LuaInterface::errorHandler(lua_State* L)
{
    FrameGuard guard(g_lua, L);
    std::string error = g_lua.popString();
    if(error.find("stack traceback:") == std::string::npos)
        error = g_lua.traceback(error, 1);
    pushText(L, error);
    return 1;
}

void LuaInterface::loadBuffer(std::string_view buffer, const std::string& source)
{
    if(luaL_loadbuffer(m_luaState, buffer.data(), buffer.size(), source.c_str()) != 0)
        throw LuaException(popString(), 0);
}

void LuaInterface::loadScript(const std::string& fileName)
{
    std::string filePath = fileName;
    if(!fileName.starts_with('/'))
        filePath = getCurrentSourcePath(0) + "/" + fileName;
    filePath = g_resources.guessFilePath(filePath, "lua");
    std::string buffer = g_resources.readFileContents(filePath);
    loadBuffer(buffer, "@" + filePath);
}

bool LuaInterface::runScript(const std::string& fileName)
{
    try {
        loadScript(fileName);
        protectedCall(0, 0);
        return true;
    } catch(const stdext::exception& e) {
        g_logger.error("Failed to load script '%s': %s", fileName, e.what());
        return false;
    }
}

void LuaInterface::runDirectoryScripts(const std::string& directory, bool recursive, const std::string& contains)
{
    for(const std::string& name : g_resources.listDirectoryFiles(directory)) {
        std::string fullPath = directory + "/" + name;
        if(recursive && g_resources.directoryExists(fullPath)) {
            runDirectoryScripts(fullPath, true, contains);
            continue;
        }
        if(!g_resources.isFileType(name, "lua"))
            continue;
        if(!contains.empty() && name.find(contains) == std::string::npos)
            continue;
        loadScript(fullPath);
        lua_call(m_luaState, 0, 0);
    }
}

int LuaInterface::protectedCall(int numArgs, int numRets)
{
    lua_State* L = m_luaState;
    int previousSize = lua_gettop(L);
    int handlerIndex = previousSize - numArgs;
    pushErrorHandler();
    lua_insert(L, handlerIndex);
    int status = lua_pcall(L, numArgs, LUA_MULTRET, handlerIndex);
    lua_remove(L, handlerIndex);
    if(status != 0)
        throw LuaException(popString());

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
            if(numRets != -1 && rets != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
            break;
        case LUA_TTABLE: {
            bool done = false;
            lua_pushnil(L);
            while(lua_next(L, handler)) {
                if(!lua_isfunction(L, -1))
                    throw LuaException("attempt to call a non function", 0);
                for(int i = 1; i <= numArgs; ++i)
                    lua_pushvalue(L, handler + i);
                int r = protectedCall(numArgs, -1);
                if(r > 1)
                    throw LuaException("function call didn't return the expected number of results", 0);
                if(r == 1) {
                    done = lua_toboolean(L, -1);
                    lua_pop(L, 1);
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
            lua_settop(L, base);
            break;
        default:
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch(const LuaException& e) {
        g_logger.error("protected lua call failed: %s", e.what());
        lua_settop(L, base);
        rets = 0;
    }
    if(numRets != -1) {
        for(; rets < numRets; ++rets)
            lua_pushnil(L);
    }
    return rets;
}

void LuaInterface::evaluateExpression(const std::string& expression, const std::string& source)
{
    if(expression.empty()) {
        lua_pushnil(m_luaState);
        return;
    }
    loadBuffer("__exp = (" + expression + ")", source);
    protectedCall(0, 0);
    lua_getglobal(m_luaState, "__exp");
    lua_pushnil(m_luaState);
    lua_setglobal(m_luaState, "__exp");
}

void LuaInterface::loadFunction(const std::string& buffer, const std::string& source)
{
    if(buffer.empty()) {
        lua_pushnil(m_luaState);
        return;
    }
    if(buffer.starts_with("function"))
        loadBuffer("__func = " + buffer, source);
    else
        loadBuffer("__func = function(self)\n" + buffer + "\nend", source);
    protectedCall(0, 0);
    lua_getglobal(m_luaState, "__func");
    lua_pushnil(m_luaState);
    lua_setglobal(m_luaState, "__func");
}

std::string LuaInterface::getCurrentSourcePath(int level)
{
    lua_State* L = m_luaState;
    if(!L)
        return std::string();
    lua_Debug ar;
    while(lua_getstack(L, level, &ar) == 1) {
        lua_getinfo(L, "f", &ar);
        if(lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
            ++level;
            continue;
        }
        if(lua_isfunction(L, -1))
            return functionSourceDir();
        lua_pop(L, 1);
        break;
    }
    return std::string();
}

std::string LuaInterface::functionSourceDir()
{
    lua_Debug ar;
    lua_getinfo(m_luaState, ">S", &ar);
    std::string_view source(ar.source ? ar.source : "");
    if(!source.starts_with('@'))
        return std::string();
    source.remove_prefix(1);
    source = source.substr(0, source.rfind('/'));
    std::size_t colon = source.rfind(':');
    if(colon != std::string_view::npos)
        source = source.substr(0, colon);
    return std::string(source);
}

std::string LuaInterface::traceback(const std::string& message, int level)
{
    lua_State* L = m_luaState;
    if(!L)
        return message;
    getGlobalField("debug", "traceback");
    pushText(L, message);
    lua_pushinteger(L, level);
    // Protected: a script may have replaced debug.traceback with anything.
    if(lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        return message;
    }
    return popString();
}

int LuaInterface::newSandbox()
{
    lua_State* L = m_luaState;
    lua_newtable(L);
    lua_newtable(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_globalEnvRef);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    return ref();
}

bool LuaInterface::setEnv(int index)
{
    return lua_setfenv(m_luaState, index) != 0;
}

void LuaInterface::setGlobalEnvironment(int envRef)
{
    lua_State* L = m_luaState;
    lua_pushthread(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, envRef);
    lua_setfenv(L, -2);
    lua_pop(L, 1);
}

void LuaInterface::clearTable(int index)
{
    lua_State* L = m_luaState;
    index = absoluteIndex(index);
    lua_pushnil(L);
    while(lua_next(L, index)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, index);
    }
}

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

void LuaInterface::pushObject(const LuaObjectPtr& object)
{
    pushObject(object.get());
}

void LuaInterface::pushObject(LuaObject* object)
{
    lua_State* L = m_luaState;
    const LuaClassTables& tables = classTables(object);
    new(lua_newuserdata(L, sizeof(LuaObjectPtr))) LuaObjectPtr(object);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tables.metatableRef);
    lua_setmetatable(L, -2);
}

const LuaClassTables* LuaInterface::findClassTables(const LuaObject* object)
{
    const std::type_info* type = &typeid(*object);
    std::size_t home = classSlotHome(type);
    LuaClassTables* free = nullptr;
    for(std::size_t n = 0, i = home; n < classSlotCount; ++n, i = (i + 1) & (classSlotCount - 1)) {
        LuaClassTables& slot = classCache[i];
        if(slot.type == type)
            return &slot;
        if(!slot.type) {
            free = &slot;
            break;
        }
    }

    lua_State* L = m_luaState;
    getGlobal(object->getClassName() + "_mt");
    if(!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    if(!free) {
        // Never expected (classes are a few hundred); the home slot is recomputed.
        free = &classCache[home];
        unref(free->metatableRef);
        unref(free->fieldmethodsRef);
        unref(free->methodsRef);
    }
    lua_getfield(L, -1, "fieldmethods");
    free->fieldmethodsRef = ref();
    lua_getfield(L, -1, "methods");
    free->methodsRef = ref();
    free->metatableRef = ref();
    free->type = type;
    return free;
}

const LuaClassTables& LuaInterface::classTables(const LuaObject* object)
{
    const LuaClassTables* tables = findClassTables(object);
    if(!tables)
        g_logger.fatal("metatable for class '%s' not found, did you bind the C++ class?", object->getClassName());
    return *tables;
}

void LuaInterface::pushClassMetatable(const LuaObject* object)
{
    if(const LuaClassTables* tables = findClassTables(object))
        lua_rawgeti(m_luaState, LUA_REGISTRYINDEX, tables->metatableRef);
    else
        lua_pushnil(m_luaState);
}

LuaObjectPtr LuaInterface::toObject(int index)
{
    LuaObjectPtr* slot = objectSlot(m_luaState, index);
    return slot ? *slot : nullptr;
}

// The slow roads of handler calls stay out of line, so that the common one (a handler in
// the object's own fields, its self already cached) is short.
namespace {

// Keeps the self on top of the stack in the handler cache at the absolute index cache.
[[gnu::noinline]] void cacheHandlerSelf(lua_State* L, int cache, LuaObject* object, int id)
{
    lua_pushvalue(L, -1);
    if(id > 0) {
        lua_rawseti(L, cache, handlerSelfBase + id);
    } else {
        lua_pushlightuserdata(L, object);
        lua_insert(L, -2);
        lua_rawset(L, cache);
    }
}

} // namespace

int LuaInterface::pushClassHandler(LuaObject* object, std::string_view field)
{
    lua_State* L = m_luaState;
    const LuaClassTables& tables = classTables(object);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tables.fieldmethodsRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, tables.methodsRef);
    const int methods = lua_gettop(L);
    indexObject(object, 0, field, methods - 1, methods);
    lua_remove(L, -2);
    lua_remove(L, -2);
    return lua_type(L, -1);
}

int LuaInterface::callObjectField(LuaObject* object, std::string_view field, int numArgs,
                                  void (*pushArguments)(const void*), const void* arguments, bool keepResults)
{
    lua_State* L = m_luaState;
    // Below the handler: the self cache and the error handler it keeps at index 0.
    lua_rawgeti(L, LUA_REGISTRYINDEX, handlerCacheRef);
    lua_rawgeti(L, -1, 0);
    const int id = object->m_fieldsTableRef;
    int type;
    if(!accessorsStored && id > 0) {
        // Handlers are mostly the object's own fields: the class tables are fetched only when needed.
        const FieldNameSlot* name = internFieldName(L, field);
        const int memo = handlerMemoIndex(id, name);
        const HandlerMemoEntry& entry = handlerMemo[memo];
        if(entry.id == id && entry.name == name && entry.generation == handlerGeneration) {
            lua_rawgeti(L, -2, memo + 1);
            type = LUA_TFUNCTION;
        } else {
            type = pushOwnFieldHandler(object, field, name, memo);
        }
    } else {
        type = pushClassHandler(object, field);
    }
    // The object is pushed only when there is a handler to call (most fields are never set).
    if(type == LUA_TNIL) {
        lua_pop(L, 3);
        return -1;
    }

    // An object with fields is found by its fields reference (an array slot), others by address.
    if(id > 0) {
        lua_rawgeti(L, -3, handlerSelfBase + id);
    } else {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -4);
    }
    // A script calling __gc by hand may have emptied the entry.
    auto* slot = static_cast<LuaObjectPtr*>(lua_touserdata(L, -1));
    if(!slot || slot->get() != object) {
        lua_pop(L, 1);
        pushObject(object);
        cacheHandlerSelf(L, lua_gettop(L) - 3, object, id);
    }
    if(pushArguments)
        pushArguments(arguments);
    ++numArgs;

    int rets = 0;
    if(type == LUA_TFUNCTION) {
        const int base = keepResults ? lua_gettop(L) - numArgs - 1 : 0;
        if(lua_pcall(L, numArgs, keepResults ? LUA_MULTRET : 0, -numArgs - 2) == 0) {
            rets = keepResults ? lua_gettop(L) - base : 0;
        } else {
            std::string error = popString();
            g_logger.error("protected lua call failed: %s", LuaException(error).what());
        }
    } else {
        // A table of handlers, or what is not callable, takes the general road.
        rets = callEventHandler(numArgs, -1);
    }
    if(keepResults)
        return rets;
    lua_pop(L, rets + handlerCallBase);
    return 0;
}

int LuaInterface::pushOwnFieldHandler(LuaObject* object, std::string_view field, const FieldNameSlot* name, int memo)
{
    lua_State* L = m_luaState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, object->m_fieldsTableRef);
    pushFieldName(L, name, field);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    const int type = lua_type(L, -1);
    if(type == LUA_TNIL) {
        // No accessors and no own field: the class's methods decide.
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, classTables(object).methodsRef);
        pushFieldName(L, name, field);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        return lua_type(L, -1);
    }
    const int id = object->m_fieldsTableRef;
    if(type != LUA_TFUNCTION || !name)
        return type;
    lua_rawgeti(L, -3, -id);
    const bool handedOut = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if(!handedOut) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, -4, memo + 1);
        handlerMemo[memo] = HandlerMemoEntry{id, name, handlerGeneration};
        const std::size_t bit = nameBit(field);
        rememberedNameBits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    return type;
}

void LuaInterface::noteFieldStored(std::string_view key)
{
    const std::size_t bit = nameBit(key);
    if(rememberedNameBits[bit / 64] & (std::uint64_t(1) << (bit % 64)))
        forgetHandlers();
}

void LuaInterface::noteFieldsTableHandedOut(int id)
{
    forgetHandlers();
    lua_State* L = m_luaState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, handlerCacheRef);
    lua_pushboolean(L, true);
    lua_rawseti(L, -2, -id);
    lua_pop(L, 1);
}

void LuaInterface::noteFieldsTableReleased(int id)
{
    forgetHandlers();
    lua_State* L = m_luaState;
    if(!L)
        return;
    // The reference may be reused by another object's fields table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, handlerCacheRef);
    lua_pushnil(L);
    lua_rawseti(L, -2, -id);
    lua_pushnil(L);
    lua_rawseti(L, -2, handlerSelfBase + id);
    lua_pop(L, 1);
}

void LuaInterface::indexObject(LuaObject* object, int objectIndex, std::string_view key, int fieldmethods, int methods)
{
    lua_State* L = m_luaState;
    const FieldNameSlot* name = internFieldName(L, key);
    if(accessorsStored) {
        pushAccessorName(L, name, true, key);
        lua_gettable(L, fieldmethods);
        if(!lua_isnil(L, -1)) {
            if(objectIndex)
                lua_pushvalue(L, objectIndex);
            else
                pushObject(object);
            callEventHandler(1, 1);
            return;
        }
        lua_pop(L, 1);
    }
    if(object->m_fieldsTableRef >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->m_fieldsTableRef);
        pushFieldName(L, name, key);
        lua_rawget(L, -2);
        if(!lua_isnil(L, -1)) {
            lua_replace(L, -2);
            return;
        }
        lua_pop(L, 2);
    }
    pushFieldName(L, name, key);
    lua_gettable(L, methods);
}

// The four class metatable handlers are plain C functions: every method call and every
// collected object passes through them.
int LuaInterface::objectIndexHandler(lua_State* L)
{
    FrameGuard guard(g_lua, L);
    LuaObjectPtr* slot = classObjectSlot(L, 1);
    // Only an engine object has the class tables to look in.
    if(!slot || !*slot) {
        lua_pushnil(L);
        return 1;
    }
    std::string storage;
    std::string_view key = keyText(L, 2, storage);
    g_lua.indexObject(slot->get(), 1, key, lua_upvalueindex(3), lua_upvalueindex(2));
    return 1;
}

int LuaInterface::objectNewIndexHandler(lua_State* L)
{
    FrameGuard guard(g_lua, L);
    LuaObjectPtr* slot = classObjectSlot(L, 1);
    if(!slot || !*slot)
        return 0;
    std::string storage;
    std::string_view key = keyText(L, 2, storage);
    if(accessorsStored) {
        pushAccessorName(L, internFieldName(L, key), false, key);
        lua_gettable(L, lua_upvalueindex(3));
        if(!lua_isnil(L, -1)) {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            g_lua.callEventHandler(2, 0);
            return 0;
        }
    }
    lua_pushvalue(L, 3);
    (*slot)->storeLuaField(key);
    return 0;
}

int LuaInterface::storeFieldMethod(lua_State* L)
{
    accessorsStored = true;
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

int LuaInterface::objectEqualHandler(lua_State* L)
{
    LuaObjectPtr* a = objectSlot(L, 1);
    LuaObjectPtr* b = objectSlot(L, 2);
    lua_pushboolean(L, a && b && *a && *a == *b);
    return 1;
}

int LuaInterface::objectGcHandler(lua_State* L)
{
    FrameGuard guard(g_lua, L);
    // A script may call __gc by hand on any value: only this class's userdata is released.
    if(LuaObjectPtr* slot = classObjectSlot(L, 1))
        slot->reset();
    return 0;
}

int LuaInterface::scriptLoader(lua_State* L)
{
    // A searcher's failure is one line of require's message.
    if(!loadScriptArgument(L)) {
        lua_pushliteral(L, "\n\t");
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return 1;
}

bool LuaInterface::loadScriptArgument(lua_State* L)
{
    FrameGuard guard(g_lua, L);
    std::string fileName = g_lua.toString(1);
    lua_settop(L, 0);
    try {
        g_lua.loadScript(fileName);
        return true;
    } catch(const stdext::exception& e) {
        pushText(L, e.what());
        return false;
    }
}

int LuaInterface::luaDofile(lua_State* L)
{
    if(!loadScriptArgument(L))
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L);
}

int LuaInterface::luaLoadfile(lua_State* L)
{
    if(!loadScriptArgument(L))
        return lua_error(L);
    return 1;
}

int LuaInterface::luaDofiles(lua_State* L)
{
    bool failed = false;
    {
        FrameGuard guard(g_lua, L);
        int n = lua_gettop(L);
        std::string directory = g_lua.toString(1);
        bool recursive = n >= 2 && lua_toboolean(L, 2);
        std::string contains = n >= 3 ? g_lua.toString(3) : std::string();
        lua_settop(L, 0);
        try {
            g_lua.runDirectoryScripts(directory, recursive, contains);
        } catch(const stdext::exception& e) {
            pushText(L, e.what());
            failed = true;
        }
    }
    if(failed)
        return lua_error(L);
    return 0;
}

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
    pushText(m_luaState, v);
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
    index = absoluteIndex(index);
    pushText(L, key);
    lua_gettable(L, index);
}

void LuaInterface::setField(std::string_view key, int index)
{
    lua_State* L = m_luaState;
    index = absoluteIndex(index);
    pushText(L, key);
    lua_insert(L, -2);
    lua_settable(L, index);
}

void LuaInterface::getGlobal(std::string_view name)
{
    pushText(m_luaState, name);
    lua_gettable(m_luaState, LUA_GLOBALSINDEX);
}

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

void LuaInterface::rawSet(int index)
{
    lua_rawset(m_luaState, index);
}

void LuaInterface::rawSeti(int n, int index)
{
    lua_rawseti(m_luaState, index, n);
}

bool LuaInterface::next(int index)
{
    return lua_next(m_luaState, index) != 0;
}

bool LuaInterface::isBoolean(int index)
{
    return lua_isboolean(m_luaState, index);
}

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
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(m_luaState) + index + 1 : index;
}
