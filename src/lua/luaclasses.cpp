// Script classes: their tables and registry, object userdata and the four class metamethods.
#include "lua/luaclasses.h"
#include "lua/luafieldnames.h"
#include "lua/luaframeguard.h"
#include "lua/luamethodcache.h"
#include "lua/luaobject.h"

#include "stdext/format.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace luaclasses {

bool accessorsStored = false;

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

} // namespace

LuaObjectPtr* objectSlot(lua_State* L, int index)
{
    void* memory = slotSizedUserdata(L, index);
    if(!memory)
        return nullptr;
    bool ours = isClassMetatable(L, lua_topointer(L, -1));
    lua_pop(L, 1);
    return ours ? static_cast<LuaObjectPtr*>(memory) : nullptr;
}

LuaObjectPtr* classObjectSlot(lua_State* L, int index)
{
    void* memory = slotSizedUserdata(L, index);
    if(!memory)
        return nullptr;
    bool ours = lua_rawequal(L, -1, lua_upvalueindex(1));
    lua_pop(L, 1);
    return ours ? static_cast<LuaObjectPtr*>(memory) : nullptr;
}

void reset()
{
    for(LuaClassTables& slot : classCache)
        slot = LuaClassTables{};
    for(const void*& metatable : classMetatables)
        metatable = nullptr;
    classMetatablesOverflowed = false;
    accessorsStored = false;
}

} // namespace luaclasses

using namespace luaclasses;

namespace {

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

// The field a getter stored under the key at the index reads; no text (null) for other keys.
std::string_view getterField(lua_State* L, int key)
{
    if(lua_type(L, key) != LUA_TSTRING)
        return {};
    std::size_t len = 0;
    const char* s = lua_tolstring(L, key, &len);
    if(len < 4 || std::memcmp(s, "get_", 4) != 0)
        return {};
    return std::string_view(s + 4, len - 4);
}

// Lookups of a field that a getter was stored for must find the getter.
void noteGetterStored(lua_State* L, int key)
{
    std::string_view field = getterField(L, key);
    if(field.data())
        luamethodcache::noteNameTaken(L, field);
}

// What a userdata answers once its object was taken out of it: a script that calls "__gc" by
// hand keeps the userdata. Scripts still see the class metatable through getmetatable.
int releasedIndex(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

int releasedNothing(lua_State*)
{
    return 0;
}

// Pushes the metatable of released userdata of the class whose metatable is at the absolute index.
void pushReleasedMetatable(lua_State* L, int metatable)
{
    lua_createtable(L, 0, 5);
    lua_pushvalue(L, metatable);
    lua_setfield(L, -2, "__metatable");
    lua_pushcfunction(L, &releasedIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &releasedNothing);
    lua_setfield(L, -2, "__newindex");
    lua_getfield(L, metatable, "__eq");
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, &releasedNothing);
    lua_setfield(L, -2, "__gc");
}

} // namespace

void LuaInterface::openClassTables()
{
    lua_State* L = m_luaState;
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    m_fieldmethodsTablesRef = ref();
    luamethodcache::open(L);
    // Normal stores into a fieldmethods table pass its __newindex; raw ones pass here.
    lua_register(L, "rawset", &LuaInterface::rawsetFunction);
}

void LuaInterface::declareLuaObject()
{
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
        // The top value is the object; with none there is nothing of this frame to read.
        if(lua->stackSize() == 0)
            lua->pushNil();
        LuaObjectPtr object = memberObject(lua);
        object->pushFieldsTable();
        return 1;
    });
}

void LuaInterface::registerClass(const std::string& className, const std::string& baseClass)
{
    lua_State* L = m_luaState;
    const int methods = lua_gettop(L) + 1;
    const int metatable = methods + 2;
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
    // userdata they got), then the methods and the fieldmethods tables. Lookups reach the
    // native index handler through the script one, which answers remembered method names.
    lua_pushvalue(L, -1);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &LuaInterface::objectIndexHandler, 3);
    luamethodcache::pushIndexHandler(L, methods, metatable, lua_gettop(L));
    lua_setfield(L, metatable, "__index");
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, &LuaInterface::objectNewIndexHandler, 3);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &LuaInterface::objectEqualHandler);
    lua_setfield(L, -2, "__eq");
    lua_pushvalue(L, -1);
    pushReleasedMetatable(L, metatable);
    lua_pushcclosure(L, &LuaInterface::objectGcHandler, 2);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "methods");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "fieldmethods");
    lua_pushlightuserdata(L, &objectMetatableMarker);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    // A key stored and cleared keeps its slot with a nil value, unseen by scripts: the compiled
    // getmetatable of the class "__index" handler then tests that slot instead of searching.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushnil(L);
    lua_setfield(L, -2, "__metatable");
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
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_fieldmethodsTablesRef);
    lua_pushvalue(L, -2);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 3);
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
        logFatal(
            stdext::format("metatable for class '%s' not found, did you bind the C++ class?", object->getClassName()));
    return *tables;
}

void LuaInterface::pushClassMetatable(const LuaObject* object)
{
    if(const LuaClassTables* tables = findClassTables(object))
        lua_rawgeti(m_luaState, LUA_REGISTRYINDEX, tables->metatableRef);
    else
        lua_pushnil(m_luaState);
}

LuaObject* LuaInterface::heldObject(lua_State* L, int index, void* memory)
{
    if(lua_objlen(L, index) != sizeof(LuaObjectPtr) || !isClassMetatable(L, lua_topointer(L, -1)))
        return nullptr;
    return static_cast<LuaObjectPtr*>(memory)->get();
}

LuaObjectPtr LuaInterface::toObject(int index)
{
    LuaObjectPtr* slot = objectSlot(m_luaState, index);
    return slot ? *slot : nullptr;
}

bool LuaInterface::indexObject(LuaObject* object, int objectIndex, std::string_view key, int fieldmethods, int methods)
{
    lua_State* L = m_luaState;
    const FieldNameSlot* name = luafieldnames::intern(L, key);
    if(accessorsStored) {
        luafieldnames::pushAccessorName(L, name, true, key);
        lua_gettable(L, fieldmethods);
        if(!lua_isnil(L, -1)) {
            if(objectIndex)
                lua_pushvalue(L, objectIndex);
            else
                pushObject(object);
            callEventHandler(1, 1);
            return false;
        }
        lua_pop(L, 1);
    }
    if(object->m_fieldsTableRef >= 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, object->m_fieldsTableRef);
        luafieldnames::pushName(L, name, key);
        lua_rawget(L, -2);
        if(!lua_isnil(L, -1)) {
            lua_replace(L, -2);
            return false;
        }
        lua_pop(L, 2);
    }
    luafieldnames::pushName(L, name, key);
    lua_gettable(L, methods);
    return true;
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
    const bool method = g_lua.indexObject(slot->get(), 1, key, lua_upvalueindex(3), lua_upvalueindex(2));
    if(method && !lua_isnil(L, -1) && lua_type(L, 2) == LUA_TSTRING && luamethodcache::mayRemember(key))
        luamethodcache::remember(L, 2);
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
        luafieldnames::pushAccessorName(L, luafieldnames::intern(L, key), false, key);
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
    noteGetterStored(L, 2);
    lua_rawset(L, 1);
    return 0;
}

// The library's rawset, and the switch on when the table is a fieldmethods table: an accessor
// stored any way must be found.
int LuaInterface::rawsetFunction(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    const bool getter = getterField(L, 2).data() != nullptr;
    if(!accessorsStored || getter) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_lua.m_fieldmethodsTablesRef);
        lua_pushvalue(L, 1);
        lua_rawget(L, -2);
        const bool fieldmethods = lua_toboolean(L, -1);
        lua_pop(L, 2);
        if(fieldmethods) {
            accessorsStored = true;
            noteGetterStored(L, 2);
        }
    }
    lua_rawset(L, 1);
    return 1;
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
    // A script may call __gc by hand on any value: only this class's userdata is released, and
    // it then answers as a released one, which method lookups of the class never take for one
    // of its objects.
    if(LuaObjectPtr* slot = classObjectSlot(L, 1)) {
        lua_pushvalue(L, lua_upvalueindex(2));
        lua_setmetatable(L, 1);
        slot->reset();
    }
    return 0;
}
