// Declares the game client's classes, singleton tables and global functions to the Lua state.
#pragma once

// Runs once, before the client singletons start and before any script; the framework's
// registrar has run by then, so its classes can be bases.
void registerClientLuaApi();
