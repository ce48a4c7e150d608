// Loading scripts through the program's script files, the file globals, require, expression
// texts, and the environments of sandboxed script modules.
#include "lua/luaframeguard.h"

#include "stdext/exception.h"

namespace {

// The engine can run without files (tests of the engine alone); it cannot load any then.
template<class F>
F fileService(F service)
{
    // Callers see this as a failed load: runScript logs it, and the file globals raise it as a
    // script error.
    if(!service)
        throw stdext::exception("no script files: the Lua engine was not given the program's file services");
    return service;
}

// The standard search paths without the current directory: what require loads must not
// depend on where the program was started.
std::string withoutCurrentDirectory(const char* paths)
{
    // For example "./?.lua;/a/?.lua;/b/?.lua" becomes "/a/?.lua;/b/?.lua". Empty entries are
    // dropped too, and a separator is written just between kept entries.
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
        // The last entry has no semicolon. Without this exit, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would not end.
        if(end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return result;
}

// Passes the length along, since a view need not end in a zero byte.
void pushText(lua_State* L, std::string_view text)
{
    lua_pushlstring(L, text.data(), text.size());
}

} // namespace

// Has to run after the standard libraries are open: it changes their package table and replaces
// their dofile and loadfile globals.
void LuaInterface::openLoaders()
{
    lua_State* L = m_luaState;
    lua_getglobal(L, "package");
    pushText(L, withoutCurrentDirectory(LUA_PATH_DEFAULT));
    lua_setfield(L, -2, "path");
    pushText(L, withoutCurrentDirectory(LUA_CPATH_DEFAULT));
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "loaders");
    lua_pushcfunction(L, &LuaInterface::scriptLoader);
    // Appends to package.loaders, so the searchers already there are asked first: after four of
    // them this one is stored at 5.
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    lua_pop(L, 2);

    lua_register(L, "dofile", &LuaInterface::luaDofile);
    lua_register(L, "dofiles", &LuaInterface::luaDofiles);
    lua_register(L, "loadfile", &LuaInterface::luaLoadfile);
}

// Compiles without running and leaves the chunk on the stack; on a syntax error the stack is as
// before and the message is thrown.
void LuaInterface::loadBuffer(std::string_view buffer, const std::string& source)
{
    if(luaL_loadbuffer(m_luaState, buffer.data(), buffer.size(), source.c_str()) != 0)
        throw LuaException(popString(), 0);
}

// A relative name is joined to the running script's directory: "util" asked for by
// "/modules/game/game.lua" becomes "/modules/game/util". With no script running the directory is
// empty and the name is taken from the root.
void LuaInterface::loadScript(const std::string& fileName)
{
    std::string filePath = fileName;
    if(!fileName.starts_with('/'))
        filePath = getCurrentSourcePath(0) + "/" + fileName;
    filePath = fileService(m_services.guessFilePath)(filePath, "lua");
    std::string buffer = fileService(m_services.readFileContents)(filePath);
    // The "@" marks the chunk name as a file. functionSourceDir relies on it to resolve the
    // relative names this script will load in turn.
    loadBuffer(buffer, "@" + filePath);
}

bool LuaInterface::runScript(const std::string& fileName)
{
    try {
        loadScript(fileName);
        protectedCall(0, 0);
        return true;
    } catch(const stdext::exception& e) {
        logError("Failed to load script '" + fileName + "': " + e.what());
        return false;
    }
}

// Takes the files in the order the service lists them. The contains filter looks at the bare file
// name, not at directories: "ui" lets "/mods/a/ui_main.lua" through but not "/mods/ui/main.lua".
void LuaInterface::runDirectoryScripts(const std::string& directory, bool recursive, const std::string& contains)
{
    for(const std::string& name : fileService(m_services.listDirectoryFiles)(directory)) {
        std::string fullPath = directory + "/" + name;
        if(recursive && fileService(m_services.directoryExists)(fullPath)) {
            runDirectoryScripts(fullPath, true, contains);
            continue;
        }
        if(!fileService(m_services.isFileType)(name, "lua"))
            continue;
        if(!contains.empty() && name.find(contains) == std::string::npos)
            continue;
        // A file that fails to load throws out of the loop, so the ones after it don't run.
        loadScript(fullPath);
        lua_call(m_luaState, 0, 0);
    }
}

// Walks outwards from the given level to the nearest script function. When a script calls dofile,
// level 0 is the native dofile itself and level 1 the script whose directory is wanted.
std::string LuaInterface::getCurrentSourcePath(int level)
{
    lua_State* L = m_luaState;
    if(!L)
        return std::string();
    lua_Debug ar;
    while(lua_getstack(L, level, &ar) == 1) {
        // Option "f" pushes the function, so each path has to take it off again; functionSourceDir
        // does so for the one that is found.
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

// Pops the function on top of the stack: the ">" option consumes it. "@/modules/game/game.lua"
// gives "/modules/game", and a chunk not loaded from a file gives an empty string.
std::string LuaInterface::functionSourceDir()
{
    lua_Debug ar;
    lua_getinfo(m_luaState, ">S", &ar);
    std::string_view source(ar.source ? ar.source : "");
    if(!source.starts_with('@'))
        return std::string();
    source.remove_prefix(1);
    source = source.substr(0, source.rfind('/'));
    // A colon left in the directory cuts off the rest: "/a/b:c" becomes "/a/b".
    std::size_t colon = source.rfind(':');
    if(colon != std::string_view::npos)
        source = source.substr(0, colon);
    return std::string(source);
}

// By require's rules a searcher returns the loader function or a text explaining the failure, so
// one value is returned in both cases and no error is raised.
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

// Replaces the call's arguments with a single value: the compiled chunk when true, the error text
// when false. Raising the error is left to the callers, because lua_error does not return and the
// guard and strings here must be destroyed first.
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
    // The chunk was alone on the stack, so what lies there after the call is exactly its results.
    return lua_gettop(L);
}

// Unlike the standard loadfile, a failure raises an error instead of returning nil and a message.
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
        // The inner block ends the guard and the strings before lua_error leaves the function; the
        // flag carries the outcome out.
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

// Leaves one value on the stack, nil for an empty text. "1 + 2" runs as "__exp = (1 + 2)" and
// leaves 3; the parentheses also cut a call with several results down to the first. The global is
// a mere passage and is cleared afterwards.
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

// Leaves the function on the stack without calling it, or nil for an empty text. Text that begins
// with "function" is used as the function itself, other text becomes the body of one taking self.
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

// Reads of missing names fall through to the main thread's original globals, while new globals
// stay in the sandbox. The caller owns the returned reference.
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

// Pops the table on top and makes it the environment of the value at index. False means that the
// value is of a type without an environment; the table is popped even then.
bool LuaInterface::setEnv(int index)
{
    return lua_setfenv(m_luaState, index) != 0;
}

// Chunks loaded on this thread from now on take this table as their globals; functions that
// already exist keep the environment they have.
void LuaInterface::setGlobalEnvironment(int envRef)
{
    lua_State* L = m_luaState;
    lua_pushthread(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, envRef);
    lua_setfenv(L, -2);
    lua_pop(L, 1);
}

void LuaInterface::getGlobalEnvironment()
{
    lua_State* L = m_luaState;
    lua_pushthread(L);
    lua_getfenv(L, -1);
    // Drops the thread from under the table, leaving the table alone.
    lua_remove(L, -2);
}

void LuaInterface::clearTable(int index)
{
    lua_State* L = m_luaState;
    // A relative index would point elsewhere once the key and value are pushed.
    index = absoluteIndex(index);
    lua_pushnil(L);
    while(lua_next(L, index)) {
        lua_pop(L, 1);
        // A copy of the key goes to lua_rawset, as lua_next needs the original to go on. Setting
        // an existing field to nil is allowed during a traversal, and the raw store bypasses any
        // __newindex.
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, index);
    }
}
