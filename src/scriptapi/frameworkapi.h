// Declares the framework's classes, singleton tables and global functions to the Lua state.
#pragma once

// Runs once, after the Lua state exists and before any script.
void registerFrameworkLuaApi();
