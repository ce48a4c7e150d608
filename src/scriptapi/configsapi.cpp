// Script API of the settings: the g_configs table and the Config class.
#include "scriptapi/configsapi.h"

#include "core/config.h"
#include "core/configmanager.h"
#include "markup/qvmlnode.h"
#include "scriptapi/bindingtable.h"

// Exposes settings to scripts in two parts that are registered separately: functions that run on
// the one g_configs object, and methods that run on whichever Config a script holds. The framework
// registrar runs the table first and the class later, after the other core tables.
void registerConfigsApi()
{
    bindSingleton<"g_configs", g_configs>({
        {"getSettings", &ConfigManager::getSettings},
        {"get", &ConfigManager::get},
        {"loadSettings", &ConfigManager::loadSettings},
        {"load", &ConfigManager::load},
        {"unload", &ConfigManager::unload},
        {"create", &ConfigManager::create},
    });
}

void registerConfigClass()
{
    // No object is named here, unlike the table above, because the target is the Config on which
    // the script makes the call. LuaObject is the base and must be known before this runs.
    bindClass<Config, LuaObject>({
        {"save", &Config::save},
        {"setValue", &Config::setValue},
        {"setList", &Config::setList},
        {"getValue", &Config::getValue},
        {"getList", &Config::getList},
        {"exists", &Config::exists},
        {"remove", &Config::remove},
        {"setNode", &Config::setNode},
        {"getNode", &Config::getNode},
        {"mergeNode", &Config::mergeNode},
        {"getFileName", &Config::getFileName},
    });
}
