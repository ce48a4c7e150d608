// Internal to the engine: the registry of script classes and the test that tells an engine object.
#pragma once

#include "lua/declarations.h"

#include <lua.hpp>

#include <string>
#include <string_view>
#include <typeinfo>

// Registry references of a class's tables, found by the dynamic type of its objects.
struct LuaClassTables {
    const std::type_info* type;
    int metatableRef;
    int fieldmethodsRef;
    int methodsRef;
};

namespace luaclasses {

// The object slot of an engine userdata; null for every other value.
LuaObjectPtr* objectSlot(lua_State* L, int index);
// The object slot of a userdata of the class whose handler runs (its metatable is upvalue 1).
LuaObjectPtr* classObjectSlot(lua_State* L, int index);

// Until the first accessor is stored (through a fieldmethods table's __newindex or through
// rawset, which the engine replaces), object field lookups skip the accessor tables: the
// program itself registers none, and every method call from a script looks a name up.
extern bool accessorsStored;

// The references belonged to a closed state.
void reset();

} // namespace luaclasses
