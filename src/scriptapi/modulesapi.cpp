// Script API of the script modules: the g_modules table and the Module class.
#include "scriptapi/modulesapi.h"

#include "core/module.h"
#include "core/modulemanager.h"
#include "scriptapi/bindingtable.h"

// Lets Lua manage script modules on two levels: the g_modules table acts on the one module
// manager, and the Module class acts on a single module. A script asks the manager for a module
// and then loads, unloads or queries it through the object. The two registrars are separate and
// both are needed for that.
void registerModulesApi()
{
    bindSingleton<"g_modules", g_modules>({
        {"discoverModules", &ModuleManager::discoverModules},
        {"autoLoadModules", &ModuleManager::autoLoadModules},
        {"discoverModule", &ModuleManager::discoverModule},
        {"ensureModuleLoaded", &ModuleManager::ensureModuleLoaded},
        {"unloadModules", &ModuleManager::unloadModules},
        {"reloadModules", &ModuleManager::reloadModules},
        {"getModule", &ModuleManager::getModule},
        {"getModules", &ModuleManager::getModules},
    });
}

void registerModuleClass()
{
    // There is no create row, so modules come to scripts from the manager. The key isReloadble
    // must be written in scripts exactly as it stands here.
    bindClass<Module, LuaObject>({
        {"load", &Module::load},
        {"unload", &Module::unload},
        {"reload", &Module::reload},
        {"canReload", &Module::canReload},
        {"canUnload", &Module::canUnload},
        {"isLoaded", &Module::isLoaded},
        {"isReloadble", &Module::isReloadble},
        {"isSandboxed", &Module::isSandboxed},
        {"getDescription", &Module::getDescription},
        {"getName", &Module::getName},
        {"getAuthor", &Module::getAuthor},
        {"getWebsite", &Module::getWebsite},
        {"getVersion", &Module::getVersion},
        {"getSandbox", &Module::getSandbox},
        {"isAutoLoad", &Module::isAutoLoad},
        {"getAutoLoadPriority", &Module::getAutoLoadPriority},
    });
}
