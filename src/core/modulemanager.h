// Finds the module descriptors, keeps the modules and loads them by priority.
#pragma once

#include "core/module.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

class ModuleManager {
public:
    // Every "*.qvmod" one directory below the root of the search path.
    void discoverModules();
    // The module, or null when the descriptor could not even be read.
    ModulePtr discoverModule(const std::string& moduleFile);
    void autoLoadModules(int32_t maxPriority);
    void ensureModuleLoaded(const std::string& moduleName);
    // Most recently loaded first.
    void unloadModules();
    void reloadModules();
    // Forgets the modules without unloading them.
    void clear();

    ModulePtr getModule(const std::string& moduleName) const;
    // Loaded modules first, most recently loaded first.
    const std::deque<ModulePtr>& getModules() const { return m_modules; }

private:
    friend class Module;

    // Loaded modules stand at the front, most recent first; unloaded ones at the back.
    void updateModuleLoadOrder(const ModulePtr& module);

    std::deque<ModulePtr> m_modules;
    std::multimap<int32_t, ModulePtr> m_autoLoadModules;
};

extern ModuleManager g_modules;
