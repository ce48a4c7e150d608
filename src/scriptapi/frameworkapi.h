// Declares the framework's classes, singleton tables and global functions to the Lua state.
#pragma once

// The tables of the application frame, which sits above this layer and hands its groups down.
struct AppLuaApi {
    void (*application)(); // g_app, after g_platform
    void (*panes)();       // the pane functions of g_app, after the core classes
};

// Runs once, after the Lua state exists and before any script.
void registerFrameworkLuaApi(const AppLuaApi& app);
