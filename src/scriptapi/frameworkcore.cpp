// Framework script API: g_crypt, g_clock, g_configs, g_logger and g_modules.
#include "scriptapi/frameworkgroups.h"

#include "core/clock.h"
#include "core/configmanager.h"
#include "core/crypt.h"
#include "core/logger.h"
#include "core/modulemanager.h"
#include "lua/luabinder.h"
#include "stdext/format.h"
#include "stdext/string.h"

// Builds the script tables of the crypt helpers, the clock, the settings, the logger and the
// module manager. Each group creates its table and then fills it, mostly with member functions
// tied to the global object. Where scripts should see a different signature than the C++ method
// has, a lambda stands in between to fix an argument, drop a result or check a value. The groups
// share no state with one another, but within each one the table must be created first.
void frameworkapi::registerCrypt()
{
    // Has to come first, since the calls below add to this table. Among them, rsaGenerateKey is an
    // empty function taking two integers, so a script that calls it finds a function instead of
    // nil and gets no key back.
    g_lua.registerSingletonClass("g_crypt");
    addSingletonBinding("g_crypt", "genUUID", &Crypt::genUUID, &g_crypt);
    addSingletonBinding("g_crypt", "setMachineUUID", &Crypt::setMachineUUID, &g_crypt);
    addSingletonBinding("g_crypt", "getMachineUUID", &Crypt::getMachineUUID, &g_crypt);
    // Secrets that scripts seal can be opened on this machine only.
    g_lua.registerClassFunction("g_crypt", "encrypt",
                                makeLuaCallable([](const std::string& text) { return g_crypt.encrypt(text, true); }));
    // The fixed true is the same one that encrypt passes above. Both must stay equal, as text
    // sealed in the machine-bound mode has to be opened in that mode; scripts have no parameter to
    // choose it.
    g_lua.registerClassFunction(
        "g_crypt", "decrypt", makeLuaCallable([](const std::string& sealed) { return g_crypt.decrypt(sealed, true); }));
    addSingletonBinding("g_crypt", "sha1Encode", &Crypt::sha1Encode, &g_crypt);
    addSingletonBinding("g_crypt", "md5Encode", &Crypt::md5Encode, &g_crypt);
    // Keys come from the server's published modulus; the client makes none.
    g_lua.registerClassFunction("g_crypt", "rsaGenerateKey", makeLuaCallable([](const int&, const int&) {}));
    // The body calls the setter without returning anything, so a result of the C++ method does not
    // reach the script.
    g_lua.registerClassFunction(
        "g_crypt", "rsaSetPublicKey",
        makeLuaCallable([](const std::string& n, const std::string& e) { g_crypt.rsaSetPublicKey(n, e); }));
    g_lua.registerClassFunction("g_crypt", "rsaSetPrivateKey",
                                makeLuaCallable([](const std::string& p, const std::string& q, const std::string& d) {
                                    // All three arguments are strings and are forwarded in the
                                    // order received. The compiler would not notice two of them
                                    // being swapped, so keep this order in step with the setter's.
                                    g_crypt.rsaSetPrivateKey(p, q, d);
                                }));
    addSingletonBinding("g_crypt", "rsaCheckKey", &Crypt::rsaCheckKey, &g_crypt);
    addSingletonBinding("g_crypt", "rsaGetSize", &Crypt::rsaGetSize, &g_crypt);
}

void frameworkapi::registerClock()
{
    g_lua.registerSingletonClass("g_clock");
    addSingletonBinding("g_clock", "micros", &Clock::micros, &g_clock);
    addSingletonBinding("g_clock", "millis", &Clock::millis, &g_clock);
    addSingletonBinding("g_clock", "seconds", &Clock::seconds, &g_clock);
}

// Covers the manager alone; the methods of a single Config are bound to the class, not to this
// table.
void frameworkapi::registerConfigs()
{
    g_lua.registerSingletonClass("g_configs");
    addSingletonBinding("g_configs", "getSettings", &ConfigManager::getSettings, &g_configs);
    addSingletonBinding("g_configs", "get", &ConfigManager::get, &g_configs);
    addSingletonBinding("g_configs", "loadSettings", &ConfigManager::loadSettings, &g_configs);
    addSingletonBinding("g_configs", "load", &ConfigManager::load, &g_configs);
    addSingletonBinding("g_configs", "unload", &ConfigManager::unload, &g_configs);
    addSingletonBinding("g_configs", "create", &ConfigManager::create, &g_configs);
}

// Offers two ways to write a message: log, which takes the level as a number and checks it, and
// the functions named after a level, which need only the text.
void frameworkapi::registerLogger()
{
    g_lua.registerSingletonClass("g_logger");
    // The level is taken as a number so that one outside the five levels never becomes an enum value.
    g_lua.registerClassFunction("g_logger", "log", makeLuaCallable([](const int& level, const std::string& text) {
                                    // Both ends are valid: LogDebug and LogFatal pass, while
                                    // LogFatal + 1 fails the second comparison. The exception
                                    // leaves before the logger is called, so a bad level writes no
                                    // message, and its text includes the rejected number.
                                    if(level < Fw::LogDebug || level > Fw::LogFatal)
                                        throw stdext::exception(stdext::format("invalid log level %d", level));
                                    // The cast relies on the range check just above and must stay
                                    // behind it.
                                    g_logger.log(static_cast<Fw::LogLevel>(level), text);
                                }));
    addSingletonBinding("g_logger", "fireOldMessages", &Logger::fireOldMessages, &g_logger);
    addSingletonBinding("g_logger", "setLogFile", &Logger::setLogFile, &g_logger);
    addSingletonBinding("g_logger", "setOnLog", &Logger::setOnLog, &g_logger);
    // In this function and the four that follow, the level is settled by the Logger method called,
    // so there is no number to check. Each takes a single string, which means scripts have to join
    // their values into one text first.
    g_lua.registerClassFunction("g_logger", "debug",
                                makeLuaCallable([](const std::string& text) { g_logger.debug(text); }));
    g_lua.registerClassFunction("g_logger", "info",
                                makeLuaCallable([](const std::string& text) { g_logger.info(text); }));
    g_lua.registerClassFunction("g_logger", "warning",
                                makeLuaCallable([](const std::string& text) { g_logger.warning(text); }));
    g_lua.registerClassFunction("g_logger", "error",
                                makeLuaCallable([](const std::string& text) { g_logger.error(text); }));
    g_lua.registerClassFunction("g_logger", "fatal",
                                makeLuaCallable([](const std::string& text) { g_logger.fatal(text); }));
}

// Binds the functions that find, load and look up modules; what a script does with one module goes
// through the Module class instead.
void frameworkapi::registerModules()
{
    g_lua.registerSingletonClass("g_modules");
    addSingletonBinding("g_modules", "discoverModules", &ModuleManager::discoverModules, &g_modules);
    addSingletonBinding("g_modules", "autoLoadModules", &ModuleManager::autoLoadModules, &g_modules);
    addSingletonBinding("g_modules", "discoverModule", &ModuleManager::discoverModule, &g_modules);
    addSingletonBinding("g_modules", "ensureModuleLoaded", &ModuleManager::ensureModuleLoaded, &g_modules);
    addSingletonBinding("g_modules", "unloadModules", &ModuleManager::unloadModules, &g_modules);
    addSingletonBinding("g_modules", "reloadModules", &ModuleManager::reloadModules, &g_modules);
    addSingletonBinding("g_modules", "getModule", &ModuleManager::getModule, &g_modules);
    addSingletonBinding("g_modules", "getModules", &ModuleManager::getModules, &g_modules);
}
