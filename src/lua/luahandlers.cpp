// Calls of script handlers stored on objects, and the handlers and selves they remember.
#include "lua/luahandlers.h"
#include "lua/luaclasses.h"
#include "lua/luafieldnames.h"
#include "lua/luamethodcache.h"
#include "lua/luaobject.h"

#include <cstdint>
#include <cstring>

namespace {

// Handler calls remember which function an object's own field held, so that the next call of
// that field finds it in one step instead of through the fields table. An entry holds until a
// field of a remembered name is stored on any object, a fields table is released or handed out
// (a script may then write it directly), or a name slot is refilled: each of those starts a new
// generation. The function itself is held weakly, in the engine's table of remembered calls
// with the self of the entry's last call: its fields table holds it while the entry holds.
struct HandlerMemoEntry {
    int id;
    const FieldNameSlot* name;
    std::uint64_t generation;
};
constexpr int handlerMemoSlots = 1024;
HandlerMemoEntry handlerMemo[handlerMemoSlots];
std::uint64_t handlerGeneration = 1;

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

void newWeakTable(lua_State* L, int arraySize)
{
    lua_createtable(L, arraySize, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
}

// Keeps the self on top of the stack in the table at the absolute index table, under key, or
// under the object's address for key 0.
[[gnu::noinline]] void cacheHandlerSelf(lua_State* L, int table, LuaObject* object, int key)
{
    lua_pushvalue(L, -1);
    if(key > 0) {
        lua_rawseti(L, table, key);
    } else {
        lua_pushlightuserdata(L, object);
        lua_insert(L, -2);
        lua_rawset(L, table);
    }
}

} // namespace

namespace luahandlers {

void forget()
{
    ++handlerGeneration;
}

void reset()
{
    forget();
    std::memset(rememberedNameBits, 0, sizeof(rememberedNameBits));
}

} // namespace luahandlers

void LuaInterface::openHandlerTables()
{
    // Found by small integers: array parts from the start keep those lookups out of the hash parts.
    lua_State* L = m_luaState;
    newWeakTable(L, 2 * handlerMemoSlots);
    m_rememberedCallsRef = ref();
    newWeakTable(L, 1024);
    m_handlerSelvesRef = ref();
    lua_newtable(L);
    m_handedOutFieldsRef = ref();
}

// The slow roads of handler calls stay out of line, so that the common one (a handler in
// the object's own fields, its self already cached) is short.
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
    const int id = object->m_fieldsTableRef;
    // Handlers are mostly the object's own fields: the class tables are fetched only when needed.
    const bool ownFieldsFirst = !luaclasses::accessorsStored && id > 0;
    const FieldNameSlot* name = nullptr;
    int memo = 0;
    bool remembered = false;
    if(ownFieldsFirst) {
        name = luafieldnames::intern(L, field);
        memo = handlerMemoIndex(id, name);
        const HandlerMemoEntry& entry = handlerMemo[memo];
        remembered = entry.id == id && entry.name == name && entry.generation == handlerGeneration;
    }

    // Below the handler: the table that keeps the self (the remembered calls or the selves) and
    // the error handler. The self is found there under selfKey, or under the object's address.
    int type;
    int selfKey;
    if(remembered) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_rememberedCallsRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_errorHandlerRef);
        lua_rawgeti(L, -2, 2 * memo + 1);
        type = LUA_TFUNCTION;
        selfKey = 2 * memo + 2;
    } else {
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlerSelvesRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_errorHandlerRef);
        type = ownFieldsFirst ? pushOwnFieldHandler(object, field, name, memo) : pushClassHandler(object, field);
        selfKey = id > 0 ? id : 0;
    }
    // The object is pushed only when there is a handler to call (most fields are never set).
    if(type == LUA_TNIL) {
        lua_pop(L, 3);
        return -1;
    }

    if(selfKey > 0) {
        lua_rawgeti(L, -3, selfKey);
    } else {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -4);
    }
    // A script calling __gc by hand may have emptied the entry.
    auto* slot = static_cast<LuaObjectPtr*>(lua_touserdata(L, -1));
    if(!slot || slot->get() != object) {
        lua_pop(L, 1);
        pushObject(object);
        cacheHandlerSelf(L, lua_gettop(L) - 3, object, selfKey);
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
            logError("protected lua call failed: " + std::string(LuaException(error).what()));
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
    luafieldnames::pushName(L, name, field);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    const int type = lua_type(L, -1);
    if(type == LUA_TNIL) {
        // No accessors and no own field: the class's methods decide.
        lua_pop(L, 1);
        lua_rawgeti(L, LUA_REGISTRYINDEX, classTables(object).methodsRef);
        luafieldnames::pushName(L, name, field);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        return lua_type(L, -1);
    }
    const int id = object->m_fieldsTableRef;
    if(type != LUA_TFUNCTION || !name)
        return type;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handedOutFieldsRef);
    lua_rawgeti(L, -1, id);
    const bool handedOut = lua_toboolean(L, -1);
    lua_pop(L, 2);
    if(!handedOut) {
        // The self of the entry's last call belongs to whatever object it was.
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_rememberedCallsRef);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, 2 * memo + 1);
        lua_pushnil(L);
        lua_rawseti(L, -2, 2 * memo + 2);
        lua_pop(L, 1);
        handlerMemo[memo] = HandlerMemoEntry{id, name, handlerGeneration};
        const std::size_t bit = nameBit(field);
        rememberedNameBits[bit / 64] |= std::uint64_t(1) << (bit % 64);
    }
    return type;
}

void LuaInterface::noteFieldStored(std::string_view key)
{
    luamethodcache::noteNameTaken(m_luaState, key);
    const std::size_t bit = nameBit(key);
    if(rememberedNameBits[bit / 64] & (std::uint64_t(1) << (bit % 64)))
        luahandlers::forget();
}

void LuaInterface::noteFieldsTableHandedOut(int id)
{
    luahandlers::forget();
    lua_State* L = m_luaState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handedOutFieldsRef);
    lua_rawgeti(L, -1, id);
    if(!lua_toboolean(L, -1)) {
        luamethodcache::noteFieldsTableHandedOut(L);
        lua_pushboolean(L, true);
        lua_rawseti(L, -3, id);
    }
    lua_pop(L, 2);
}

void LuaInterface::noteFieldsTableReleased(int id)
{
    luahandlers::forget();
    lua_State* L = m_luaState;
    if(!L)
        return;
    // The reference may be reused by another object's fields table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handedOutFieldsRef);
    lua_rawgeti(L, -1, id);
    if(lua_toboolean(L, -1))
        luamethodcache::noteFieldsTableReturned();
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_rawseti(L, -2, id);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_handlerSelvesRef);
    lua_pushnil(L);
    lua_rawseti(L, -2, id);
    lua_pop(L, 2);
}
