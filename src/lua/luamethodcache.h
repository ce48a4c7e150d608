// Internal to the engine: the names whose object lookups are answered by the class methods alone.
#pragma once

#include <lua.hpp>

#include <string_view>

// A method call from a script looks its name up on the object first. Every class's "__index"
// is a script function that LuaJIT compiles: for a name remembered here it reads the class's
// methods at once, and every other lookup goes to the native handler, which remembers a name
// when the methods answered it. A name is remembered only while no getter of that name was
// ever stored in a fieldmethods table and no object ever stored an own field of it, and while
// no fields table is in the hands of scripts or native code, which may write any name into it.
namespace luamethodcache {

// The table of remembered names and the maker of the class handlers.
void open(lua_State* L);
// Pushes the "__index" handler of the class whose methods table, metatable and native index
// handler are at the three (absolute) indexes.
void pushIndexHandler(lua_State* L, int methods, int metatable, int nativeHandler);

bool mayRemember(std::string_view name);
// Remembers the string at the absolute index.
void remember(lua_State* L, int key);

// An own field or a getter of this name was stored: its lookups need the native handler.
void noteNameTaken(lua_State* L, std::string_view name);
// A fields table was handed out, or one handed out was given up by its object.
void noteFieldsTableHandedOut(lua_State* L);
void noteFieldsTableReturned();

// The references belonged to a closed state.
void reset();

} // namespace luamethodcache
