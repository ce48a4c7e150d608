// The framework registrar: every framework table, class and global function, in declaration order.
#include "scriptapi/frameworkapi.h"

#include "core/application.h"
#include "core/clock.h"
#include "core/configmanager.h"
#include "core/crypt.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/modulemanager.h"
#include "core/resourcemanager.h"
#include "lua/luabinder.h"
#include "markup/qvmlnode.h"
#include "platform/platform.h"
#include "stdext/cast.h"
#include "stdext/color.h"
#include "stdext/format.h"
#include "stdext/net.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "stdext/string.h"

#include <sys/utsname.h>

namespace {

// Scripts are told the running system; Platform::getOSName stays empty because the
// installation identity of the crypt helpers is built from it and must not change with the kernel.
std::string osName()
{
    utsname name;
    if(uname(&name) != 0)
        return std::string();
    return stdext::format("%s %s %s", name.sysname, name.release, name.machine);
}

void registerGlobalFunctions()
{
    // Text to geometry never raises: a bad text reports "CAST ERROR: " and gives the default.
    addGlobalBinding("torect", [](const std::string& text) {
        return stdext::cast_or_default<Rect>(text, Rect());
    });
    addGlobalBinding("topoint", [](const std::string& text) {
        return stdext::cast_or_default<Point>(text, Point());
    });
    addGlobalBinding("tocolor", [](const std::string& text) {
        return stdext::cast_or_default<Color>(text, Color::white);
    });
    addGlobalBinding("tosize", [](const std::string& text) {
        return stdext::cast_or_default<Size>(text, Size());
    });
    addGlobalBinding("recttostring", [](const Rect& rect) {
        return stdext::cast<std::string>(rect);
    });
    addGlobalBinding("pointtostring", [](const Point& point) {
        return stdext::cast<std::string>(point);
    });
    addGlobalBinding("colortostring", [](const Color& color) {
        return stdext::cast<std::string>(color);
    });
    addGlobalBinding("sizetostring", [](const Size& size) {
        return stdext::cast<std::string>(size);
    });
    addGlobalBinding("iptostring", [](const uint32_t& ip) {
        return stdext::ip_to_string(ip);
    });
    addGlobalBinding("stringtoip", [](const std::string& text) {
        return stdext::string_to_ip(text);
    });
    addGlobalBinding("listSubnetAddresses", [](const uint32_t& address, const uint8_t& prefix) {
        return stdext::list_subnet_addresses(address, prefix);
    });
    addGlobalBinding("ucwords", [](const std::string& text) {
        std::string words = text;
        stdext::ucwords(words);
        return words;
    });
}

void registerPlatform()
{
    g_lua.registerSingletonClass("g_platform");
    addSingletonBinding("g_platform", "spawnProcess", &Platform::spawnProcess, &g_platform);
    addSingletonBinding("g_platform", "getProcessId", &Platform::getProcessId, &g_platform);
    addSingletonBinding("g_platform", "isProcessRunning", &Platform::isProcessRunning, &g_platform);
    addSingletonBinding("g_platform", "copyFile", &Platform::copyFile, &g_platform);
    addSingletonBinding("g_platform", "fileExists", &Platform::fileExists, &g_platform);
    addSingletonBinding("g_platform", "removeFile", &Platform::removeFile, &g_platform);
    addSingletonBinding("g_platform", "killProcess", &Platform::killProcess, &g_platform);
    addSingletonBinding("g_platform", "getTempPath", &Platform::getTempPath, &g_platform);
    addSingletonBinding("g_platform", "openUrl", &Platform::openUrl, &g_platform);
    addSingletonBinding("g_platform", "getCPUName", &Platform::getCPUName, &g_platform);
    addSingletonBinding("g_platform", "getTotalSystemMemory", &Platform::getTotalSystemMemory, &g_platform);
    g_lua.registerClassFunction("g_platform", "getOSName", makeLuaCallable(osName));
    addSingletonBinding("g_platform", "getFileModificationTime", &Platform::getFileModificationTime, &g_platform);
}

void registerApplication()
{
    g_lua.registerSingletonClass("g_app");
    addSingletonBinding("g_app", "setName", &Application::setName, &g_app);
    addSingletonBinding("g_app", "setCompactName", &Application::setCompactName, &g_app);
    addSingletonBinding("g_app", "setVersion", &Application::setVersion, &g_app);
    addSingletonBinding("g_app", "isRunning", &Application::isRunning, &g_app);
    addSingletonBinding("g_app", "isStopping", &Application::isStopping, &g_app);
    addSingletonBinding("g_app", "getName", &Application::getName, &g_app);
    addSingletonBinding("g_app", "getCompactName", &Application::getCompactName, &g_app);
    addSingletonBinding("g_app", "getVersion", &Application::getVersion, &g_app);
    addSingletonBinding("g_app", "getBuildCompiler", &Application::getBuildCompiler, &g_app);
    addSingletonBinding("g_app", "getBuildDate", &Application::getBuildDate, &g_app);
    addSingletonBinding("g_app", "getBuildRevision", &Application::getBuildRevision, &g_app);
    addSingletonBinding("g_app", "getBuildCommit", &Application::getBuildCommit, &g_app);
    addSingletonBinding("g_app", "getBuildType", &Application::getBuildType, &g_app);
    addSingletonBinding("g_app", "getBuildArch", &Application::getBuildArch, &g_app);
    addSingletonBinding("g_app", "getOs", &Application::getOs, &g_app);
    addSingletonBinding("g_app", "getStartupOptions", &Application::getStartupOptions, &g_app);
    addSingletonBinding("g_app", "exit", &Application::exit, &g_app);
}

void registerCrypt()
{
    g_lua.registerSingletonClass("g_crypt");
    addSingletonBinding("g_crypt", "genUUID", &Crypt::genUUID, &g_crypt);
    addSingletonBinding("g_crypt", "setMachineUUID", &Crypt::setMachineUUID, &g_crypt);
    addSingletonBinding("g_crypt", "getMachineUUID", &Crypt::getMachineUUID, &g_crypt);
    // Secrets that scripts seal can be opened on this machine only.
    g_lua.registerClassFunction("g_crypt", "encrypt", makeLuaCallable([](const std::string& text) {
        return g_crypt.encrypt(text, true);
    }));
    g_lua.registerClassFunction("g_crypt", "decrypt", makeLuaCallable([](const std::string& sealed) {
        return g_crypt.decrypt(sealed, true);
    }));
    addSingletonBinding("g_crypt", "sha1Encode", &Crypt::sha1Encode, &g_crypt);
    addSingletonBinding("g_crypt", "md5Encode", &Crypt::md5Encode, &g_crypt);
    // Keys come from the server's published modulus; the client makes none.
    g_lua.registerClassFunction("g_crypt", "rsaGenerateKey", makeLuaCallable([](const int&, const int&) {}));
    g_lua.registerClassFunction("g_crypt", "rsaSetPublicKey", makeLuaCallable([](const std::string& n, const std::string& e) {
        g_crypt.rsaSetPublicKey(n, e);
    }));
    g_lua.registerClassFunction("g_crypt", "rsaSetPrivateKey",
                                makeLuaCallable([](const std::string& p, const std::string& q, const std::string& d) {
        g_crypt.rsaSetPrivateKey(p, q, d);
    }));
    addSingletonBinding("g_crypt", "rsaCheckKey", &Crypt::rsaCheckKey, &g_crypt);
    addSingletonBinding("g_crypt", "rsaGetSize", &Crypt::rsaGetSize, &g_crypt);
}

void registerClock()
{
    g_lua.registerSingletonClass("g_clock");
    addSingletonBinding("g_clock", "micros", &Clock::micros, &g_clock);
    addSingletonBinding("g_clock", "millis", &Clock::millis, &g_clock);
    addSingletonBinding("g_clock", "seconds", &Clock::seconds, &g_clock);
}

void registerConfigs()
{
    g_lua.registerSingletonClass("g_configs");
    addSingletonBinding("g_configs", "getSettings", &ConfigManager::getSettings, &g_configs);
    addSingletonBinding("g_configs", "get", &ConfigManager::get, &g_configs);
    addSingletonBinding("g_configs", "loadSettings", &ConfigManager::loadSettings, &g_configs);
    addSingletonBinding("g_configs", "load", &ConfigManager::load, &g_configs);
    addSingletonBinding("g_configs", "unload", &ConfigManager::unload, &g_configs);
    addSingletonBinding("g_configs", "create", &ConfigManager::create, &g_configs);
}

void registerLogger()
{
    g_lua.registerSingletonClass("g_logger");
    // The level is taken as a number so that one outside the five levels never becomes an enum value.
    g_lua.registerClassFunction("g_logger", "log", makeLuaCallable([](const int& level, const std::string& text) {
        if(level < Fw::LogDebug || level > Fw::LogFatal)
            throw stdext::exception(stdext::format("invalid log level %d", level));
        g_logger.log(static_cast<Fw::LogLevel>(level), text);
    }));
    addSingletonBinding("g_logger", "fireOldMessages", &Logger::fireOldMessages, &g_logger);
    addSingletonBinding("g_logger", "setLogFile", &Logger::setLogFile, &g_logger);
    addSingletonBinding("g_logger", "setOnLog", &Logger::setOnLog, &g_logger);
    g_lua.registerClassFunction("g_logger", "debug", makeLuaCallable([](const std::string& text) { g_logger.debug(text); }));
    g_lua.registerClassFunction("g_logger", "info", makeLuaCallable([](const std::string& text) { g_logger.info(text); }));
    g_lua.registerClassFunction("g_logger", "warning", makeLuaCallable([](const std::string& text) { g_logger.warning(text); }));
    g_lua.registerClassFunction("g_logger", "error", makeLuaCallable([](const std::string& text) { g_logger.error(text); }));
    g_lua.registerClassFunction("g_logger", "fatal", makeLuaCallable([](const std::string& text) { g_logger.fatal(text); }));
}

void registerModules()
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

void registerDispatcher()
{
    g_lua.registerSingletonClass("g_dispatcher");
    addSingletonBinding("g_dispatcher", "addEvent", &EventDispatcher::addEvent, &g_dispatcher);
    addSingletonBinding("g_dispatcher", "scheduleEvent", &EventDispatcher::scheduleEvent, &g_dispatcher);
    addSingletonBinding("g_dispatcher", "cycleEvent", &EventDispatcher::cycleEvent, &g_dispatcher);
}

void registerResources()
{
    g_lua.registerSingletonClass("g_resources");
    addSingletonBinding("g_resources", "addSearchPath", &ResourceManager::addSearchPath, &g_resources);
    addSingletonBinding("g_resources", "setupUserWriteDir", &ResourceManager::setupUserWriteDir, &g_resources);
    addSingletonBinding("g_resources", "setWriteDir", &ResourceManager::setWriteDir, &g_resources);
    addSingletonBinding("g_resources", "searchAndAddPackages", &ResourceManager::searchAndAddPackages, &g_resources);
    addSingletonBinding("g_resources", "removeSearchPath", &ResourceManager::removeSearchPath, &g_resources);
    addSingletonBinding("g_resources", "fileExists", &ResourceManager::fileExists, &g_resources);
    addSingletonBinding("g_resources", "directoryExists", &ResourceManager::directoryExists, &g_resources);
    addSingletonBinding("g_resources", "getRealDir", &ResourceManager::getRealDir, &g_resources);
    addSingletonBinding("g_resources", "getWorkDir", &ResourceManager::getWorkDir, &g_resources);
    addSingletonBinding("g_resources", "getUserDir", &ResourceManager::getUserDir, &g_resources);
    addSingletonBinding("g_resources", "getWriteDir", &ResourceManager::getWriteDir, &g_resources);
    addSingletonBinding("g_resources", "getSearchPaths", &ResourceManager::getSearchPaths, &g_resources);
    addSingletonBinding("g_resources", "getRealPath", &ResourceManager::getRealPath, &g_resources);
    addSingletonBinding("g_resources", "listDirectoryFiles", &ResourceManager::listDirectoryFiles, &g_resources);
    addSingletonBinding("g_resources", "getDirectoryFiles", &ResourceManager::getDirectoryFiles, &g_resources);
    addSingletonBinding("g_resources", "readFileContents", &ResourceManager::readFileContents, &g_resources);
    g_lua.registerClassFunction("g_resources", "writeFileContents",
                                makeLuaCallable([](const std::string& fileName, const std::string& data) {
        return g_resources.writeFileContents(fileName, data);
    }));
    addSingletonBinding("g_resources", "guessFilePath", &ResourceManager::guessFilePath, &g_resources);
    addSingletonBinding("g_resources", "isFileType", &ResourceManager::isFileType, &g_resources);
    addSingletonBinding("g_resources", "getFileTime", &ResourceManager::getFileTime, &g_resources);
    addSingletonBinding("g_resources", "makeDir", &ResourceManager::makeDir, &g_resources);
    addSingletonBinding("g_resources", "deleteFile", &ResourceManager::deleteFile, &g_resources);
    addSingletonBinding("g_resources", "resolvePath", &ResourceManager::resolvePath, &g_resources);
}

void registerCoreClasses()
{
    declareLuaClass<Config, LuaObject>();
    addMemberBinding<Config>("save", &Config::save);
    addMemberBinding<Config>("setValue", &Config::setValue);
    addMemberBinding<Config>("setList", &Config::setList);
    addMemberBinding<Config>("getValue", &Config::getValue);
    addMemberBinding<Config>("getList", &Config::getList);
    addMemberBinding<Config>("exists", &Config::exists);
    addMemberBinding<Config>("remove", &Config::remove);
    addMemberBinding<Config>("setNode", &Config::setNode);
    addMemberBinding<Config>("getNode", &Config::getNode);
    addMemberBinding<Config>("mergeNode", &Config::mergeNode);
    addMemberBinding<Config>("getFileName", &Config::getFileName);

    declareLuaClass<Module, LuaObject>();
    addMemberBinding<Module>("load", &Module::load);
    addMemberBinding<Module>("unload", &Module::unload);
    addMemberBinding<Module>("reload", &Module::reload);
    addMemberBinding<Module>("canReload", &Module::canReload);
    addMemberBinding<Module>("canUnload", &Module::canUnload);
    addMemberBinding<Module>("isLoaded", &Module::isLoaded);
    addMemberBinding<Module>("isReloadble", &Module::isReloadble);
    addMemberBinding<Module>("isSandboxed", &Module::isSandboxed);
    addMemberBinding<Module>("getDescription", &Module::getDescription);
    addMemberBinding<Module>("getName", &Module::getName);
    addMemberBinding<Module>("getAuthor", &Module::getAuthor);
    addMemberBinding<Module>("getWebsite", &Module::getWebsite);
    addMemberBinding<Module>("getVersion", &Module::getVersion);
    addMemberBinding<Module>("getSandbox", &Module::getSandbox);
    addMemberBinding<Module>("isAutoLoad", &Module::isAutoLoad);
    addMemberBinding<Module>("getAutoLoadPriority", &Module::getAutoLoadPriority);

    declareLuaClass<Event, LuaObject>();
    addMemberBinding<Event>("cancel", &Event::cancel);
    addMemberBinding<Event>("execute", &Event::execute);
    addMemberBinding<Event>("isCanceled", &Event::isCanceled);
    addMemberBinding<Event>("isExecuted", &Event::isExecuted);

    declareLuaClass<ScheduledEvent, Event>();
    addMemberBinding<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    addMemberBinding<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    addMemberBinding<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    addMemberBinding<ScheduledEvent>("delay", &ScheduledEvent::delay);
    addMemberBinding<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    addMemberBinding<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}

// The pane pacing of g_app, filed into the table made above.
void registerApplicationPanes()
{
    addSingletonBinding("g_app", "setForegroundPaneMaxFps", &GraphicalApplication::setForegroundPaneMaxFps, &g_app);
    addSingletonBinding("g_app", "setBackgroundPaneMaxFps", &GraphicalApplication::setBackgroundPaneMaxFps, &g_app);
    addSingletonBinding("g_app", "isOnInputEvent", &GraphicalApplication::isOnInputEvent, &g_app);
    addSingletonBinding("g_app", "getForegroundPaneFps", &GraphicalApplication::getForegroundPaneFps, &g_app);
    addSingletonBinding("g_app", "getBackgroundPaneFps", &GraphicalApplication::getBackgroundPaneFps, &g_app);
    addSingletonBinding("g_app", "getForegroundPaneMaxFps", &GraphicalApplication::getForegroundPaneMaxFps, &g_app);
    addSingletonBinding("g_app", "getBackgroundPaneMaxFps", &GraphicalApplication::getBackgroundPaneMaxFps, &g_app);
}

} // namespace

void registerFrameworkLuaApi()
{
    registerGlobalFunctions();
    registerPlatform();
    registerApplication();
    registerCrypt();
    registerClock();
    registerConfigs();
    registerLogger();
    registerModules();
    registerDispatcher();
    registerResources();
    registerCoreClasses();
    registerApplicationPanes();
}
