// Field names interned as Lua strings for handler calls and method lookups.
#include "lua/luafieldnames.h"
#include "lua/luahandlers.h"

#include <string>

namespace luafieldnames {

// A direct-mapped cache: intern picks a slot from the text's address and length, and a colliding
// name evicts the old one through fill. The push functions then fetch the strings by reference, or
// build them from the key when given no slot.
FieldNameSlot slots[slotCount];

namespace {

// "get_" / "set_" + key without a heap string for ordinary key lengths.
void pushPrefixed(lua_State* L, const char* prefix, std::string_view key)
{
    char buffer[128];
    // The prefix takes 4 bytes, so keys of up to 124 bytes fit the buffer.
    if(key.size() <= sizeof(buffer) - 4) {
        std::memcpy(buffer, prefix, 4);
        std::memcpy(buffer + 4, key.data(), key.size());
        lua_pushlstring(L, buffer, key.size() + 4);
    } else {
        std::string name(prefix);
        name.append(key);
        lua_pushlstring(L, name.data(), name.size());
    }
}

} // namespace

// The key must fit slot.text (56 bytes); intern checks this before calling.
void fill(lua_State* L, FieldNameSlot& slot, std::string_view key)
{
    if(slot.data) {
        // Remembered handlers name slots by address.
        luahandlers::forget();
        luaL_unref(L, LUA_REGISTRYINDEX, slot.keyRef);
        luaL_unref(L, LUA_REGISTRYINDEX, slot.getterRef);
        luaL_unref(L, LUA_REGISTRYINDEX, slot.setterRef);
    }
    lua_pushlstring(L, key.data(), key.size());
    slot.keyRef = luaL_ref(L, LUA_REGISTRYINDEX);
    pushPrefixed(L, "get_", key);
    slot.getterRef = luaL_ref(L, LUA_REGISTRYINDEX);
    pushPrefixed(L, "set_", key);
    slot.setterRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // If a buffer holding "onUse" is later rewritten to "onAdd", address and size still match and
    // only this copy differs.
    std::memcpy(slot.text, key.data(), key.size());
    slot.data = key.data();
    slot.size = key.size();
}

void pushName(lua_State* L, const FieldNameSlot* name, std::string_view key)
{
    if(name)
        lua_rawgeti(L, LUA_REGISTRYINDEX, name->keyRef);
    else
        lua_pushlstring(L, key.data(), key.size());
}

void pushAccessorName(lua_State* L, const FieldNameSlot* name, bool getter, std::string_view key)
{
    if(name)
        lua_rawgeti(L, LUA_REGISTRYINDEX, getter ? name->getterRef : name->setterRef);
    else
        pushPrefixed(L, getter ? "get_" : "set_", key);
}

void reset()
{
    // Zeroed without luaL_unref: a later fill must not release old numbers in a new state, where
    // they may belong to other values.
    for(FieldNameSlot& slot : slots)
        slot = FieldNameSlot{};
}

} // namespace luafieldnames
