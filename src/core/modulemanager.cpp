// Finds the module descriptors, keeps the modules and loads them by priority.
#include "core/modulemanager.h"

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "markup/qvmldocument.h"

#include <algorithm>

// Discovery turns descriptor files into modules, held once per name in m_modules, and indexes the
// autoload ones by priority for autoLoadModules, which therefore needs a discovery first. Module
// does the loading and unloading and calls back updateModuleLoadOrder, which reorders m_modules.
// For that reason the bulk operations walk copies of the containers.
void ModuleManager::discoverModules()
{
    m_autoLoadModules.clear();
    for(const std::string& dir : g_resources.listDirectoryFiles("/")) {
        for(const std::string& file : g_resources.listDirectoryFiles("/" + dir)) {
            if(!g_resources.isFileType(file, "qvmod"))
                continue;
            ModulePtr module = discoverModule("/" + dir + "/" + file);
            if(module && module->isAutoLoad())
                m_autoLoadModules.emplace(module->getAutoLoadPriority(), module);
        }
    }
}

ModulePtr ModuleManager::discoverModule(const std::string& moduleFile)
{
    ModulePtr module;
    try {
        QVMLDocumentPtr doc = QVMLDocument::parse(moduleFile);
        QVMLNodePtr moduleNode = doc->at("Module");
        std::string name = moduleNode->at("name")->value();

        bool isNew = false;
        // A known name reuses its module, so rediscovery refreshes the entries while the loaded
        // state and the sandbox stay.
        module = getModule(name);
        if(!module) {
            module = ModulePtr(new Module(name));
            isNew = true;
        }
        module->discover(moduleNode);
        // Listed after discover has succeeded: if it throws, a new module is still returned but
        // getModule will not find it.
        if(isNew)
            m_modules.push_back(module);
    } catch(const stdext::exception& e) {
        g_logger.error("Unable to discover module from file '%s': %s", moduleFile, e.what());
    }
    return module;
}

void ModuleManager::autoLoadModules(int32_t maxPriority)
{
    // A copy: loading runs scripts, which may discover modules again.
    std::multimap<int32_t, ModulePtr> autoLoad = m_autoLoadModules;
    // The map is sorted by priority, so the first one above the limit ends the loop: with 10, 99
    // and 500 and a limit of 99, two modules load.
    for(const auto& [priority, module] : autoLoad) {
        if(priority > maxPriority)
            break;
        module->load();
    }
}

void ModuleManager::ensureModuleLoaded(const std::string& moduleName)
{
    ModulePtr module = getModule(moduleName);
    // load also returns true for a module that is already loaded, so repeated calls are harmless.
    if(!module || !module->load())
        g_logger.fatal("Unable to load '%s' module", moduleName);
}

void ModuleManager::unloadModules()
{
    std::deque<ModulePtr> modules = m_modules;
    for(const ModulePtr& module : modules)
        module->unload();
}

void ModuleManager::reloadModules()
{
    std::deque<ModulePtr> toLoad;
    // Dependents go first, so each pass can free a further layer of their dependencies.
    for(int pass = 0; pass < 10; ++pass) {
        std::deque<ModulePtr> modules = m_modules;
        for(const ModulePtr& module : modules) {
            if(module->isLoaded() && module->canUnload()) {
                module->unload();
                // Pushing to the front reverses the unload order: if B needs A, B is unloaded
                // first and A second, giving A, B for loading.
                toLoad.push_front(module);
            }
        }
    }
    for(const ModulePtr& module : toLoad)
        module->load();
}

void ModuleManager::clear()
{
    m_modules.clear();
    m_autoLoadModules.clear();
}

ModulePtr ModuleManager::getModule(const std::string& moduleName) const
{
    for(const ModulePtr& module : m_modules) {
        if(module->getName() == moduleName)
            return module;
    }
    return nullptr;
}

void ModuleManager::updateModuleLoadOrder(const ModulePtr& module)
{
    // A module that is not listed yet is simply inserted.
    auto it = std::find(m_modules.begin(), m_modules.end(), module);
    if(it != m_modules.end())
        m_modules.erase(it);
    if(module->isLoaded())
        m_modules.push_front(module);
    else
        m_modules.push_back(module);
}
