// Framework script API: g_dispatcher, g_resources and the core classes.
#include "scriptapi/frameworkgroups.h"

#include "core/configmanager.h"
#include "core/eventdispatcher.h"
#include "core/modulemanager.h"
#include "core/resourcemanager.h"
#include "core/scheduledevent.h"
#include "lua/luabinder.h"
#include "markup/qvmlnode.h"

// Builds the script side of the dispatcher, the resource manager and the core classes by direct
// calls to the binder. A singleton group first creates its named table and then attaches functions
// to it, each tied to the address of the global object. A class group first declares the class
// with its base and then attaches member functions, which run on the object the script supplies.
// In both cases the table or class must exist before anything is added to it.
void frameworkapi::registerDispatcher()
{
    // Creates the table that the following calls fill; the name is repeated as text in each of
    // them, so a change has to be made in all of these lines.
    g_lua.registerSingletonClass("g_dispatcher");
    addSingletonBinding("g_dispatcher", "addEvent", &EventDispatcher::addEvent, &g_dispatcher);
    addSingletonBinding("g_dispatcher", "scheduleEvent", &EventDispatcher::scheduleEvent, &g_dispatcher);
    addSingletonBinding("g_dispatcher", "cycleEvent", &EventDispatcher::cycleEvent, &g_dispatcher);
}

void frameworkapi::registerResources()
{
    // The quoted names are what scripts look up. A C++ method can be renamed freely as long as its
    // string stays, but a changed string leaves existing scripts with nil.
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
    // Bound through a lambda so that scripts see exactly two parameters, file name and data. A
    // member pointer would expose the method's full parameter list, because default arguments are
    // not part of a function's type. The lambda takes no object and reaches g_resources as a
    // global.
    g_lua.registerClassFunction("g_resources", "writeFileContents",
                                makeLuaCallable([](const std::string& fileName, const std::string& data) {
                                    // The result is returned, so the script receives whatever the
                                    // resource manager reports for the write.
                                    return g_resources.writeFileContents(fileName, data);
                                }));
    addSingletonBinding("g_resources", "guessFilePath", &ResourceManager::guessFilePath, &g_resources);
    addSingletonBinding("g_resources", "isFileType", &ResourceManager::isFileType, &g_resources);
    addSingletonBinding("g_resources", "getFileTime", &ResourceManager::getFileTime, &g_resources);
    addSingletonBinding("g_resources", "makeDir", &ResourceManager::makeDir, &g_resources);
    addSingletonBinding("g_resources", "deleteFile", &ResourceManager::deleteFile, &g_resources);
    addSingletonBinding("g_resources", "resolvePath", &ResourceManager::resolvePath, &g_resources);
}

// Declares the four core classes, three of them directly on LuaObject and one on another class of
// this group, which fixes the order of the last two blocks.
void frameworkapi::registerCoreClasses()
{
    // Declaring the class sets up the place where the bindings below go, so it has to stay ahead
    // of them. The template argument on each line selects the class that receives the method, and
    // the string names it there.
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

    // Module objects get load, unload and reload for one module, while g_modules holds the
    // functions that work across modules, such as reloadModules.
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

    // Must precede ScheduledEvent, which names Event as its base.
    declareLuaClass<Event, LuaObject>();
    addMemberBinding<Event>("cancel", &Event::cancel);
    addMemberBinding<Event>("execute", &Event::execute);
    addMemberBinding<Event>("isCanceled", &Event::isCanceled);
    addMemberBinding<Event>("isExecuted", &Event::isExecuted);

    // Only the timing and cycle methods are added here. A script that holds a ScheduledEvent still
    // finds cancel, execute, isCanceled and isExecuted, because the lookup goes on to the Event
    // base.
    declareLuaClass<ScheduledEvent, Event>();
    addMemberBinding<ScheduledEvent>("nextCycle", &ScheduledEvent::nextCycle);
    addMemberBinding<ScheduledEvent>("ticks", &ScheduledEvent::ticks);
    addMemberBinding<ScheduledEvent>("remainingTicks", &ScheduledEvent::remainingTicks);
    addMemberBinding<ScheduledEvent>("delay", &ScheduledEvent::delay);
    addMemberBinding<ScheduledEvent>("cyclesExecuted", &ScheduledEvent::cyclesExecuted);
    addMemberBinding<ScheduledEvent>("maxCycles", &ScheduledEvent::maxCycles);
}
