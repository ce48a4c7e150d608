// A script module: a directory with a descriptor, scripts, dependencies and load hooks.
#include "core/module.h"

#include "core/logger.h"
#include "core/modulemanager.h"
#include "markup/qvmlnode.h"
#include "stdext/format.h"
#include "stdext/string.h"

#include <algorithm>

namespace {

// The running thread's environment now, which need not be the global table: a sandboxed module
// may be loading this one.
int currentEnvironment()
{
    // The environment table goes through the Lua stack into a reference, which stays held until
    // restoreEnvironment releases it.
    g_lua.getGlobalEnvironment();
    return g_lua.ref();
}

// A negative reference means that nothing was saved or that it was already restored. Resetting it
// to -1 lets the catch blocks call this again without a double release.
void restoreEnvironment(int& envRef)
{
    if(envRef < 0)
        return;
    g_lua.setGlobalEnvironment(envRef);
    g_lua.unref(envRef);
    envRef = -1;
}

// A null node gives an empty list, so descriptor entries may be absent without a check by the
// caller.
std::list<std::string> childValues(const QVMLNodePtr& node)
{
    std::list<std::string> values;
    if(node) {
        for(const QVMLNodePtr& child : node->children())
            values.push_back(child->value());
    }
    return values;
}

} // namespace

// The sandbox lives as long as the module object: unload empties the table but keeps the
// reference, so a later load fills the same one.
Module::Module(const std::string& name) : m_name(name), m_sandboxEnv(g_lua.newSandbox()) {}

Module::~Module()
{
    g_lua.unref(m_sandboxEnv);
}

void Module::discover(const QVMLNodePtr& moduleNode)
{
    m_description = moduleNode->valueAt<std::string>("description", "none");
    m_author = moduleNode->valueAt<std::string>("author", "none");
    m_website = moduleNode->valueAt<std::string>("website", "none");
    m_version = moduleNode->valueAt<std::string>("version", "none");
    m_autoLoad = moduleNode->valueAt<bool>("autoload", false);
    m_reloadable = moduleNode->valueAt<bool>("reloadable", true);
    m_sandboxed = moduleNode->valueAt<bool>("sandboxed", false);
    m_autoLoadPriority = moduleNode->valueAt<int>("autoload-priority", 9999);

    m_dependencies = childValues(moduleNode->get("dependencies"));
    m_scripts.clear();
    // Script names are resolved against the descriptor's own source, not against whichever script
    // is running.
    if(QVMLNodePtr scripts = moduleNode->get("scripts")) {
        for(const QVMLNodePtr& script : scripts->children())
            m_scripts.push_back(stdext::resolve_path(script->value(), scripts->source()));
    }
    m_loadLaterModules = childValues(moduleNode->get("load-later"));

    // Both strings are cleared first so that a hook removed from the descriptor does not survive
    // rediscovery. The leading "@" marks the chunk name as a file name for Lua: source
    // "/a/a.qvmod" with tag "@onLoad" gives "@/a/a.qvmod:[@onLoad]".
    auto hook = [&](const char* tag, std::string& code, std::string& source) {
        code.clear();
        source.clear();
        if(QVMLNodePtr node = moduleNode->get(tag)) {
            code = node->value();
            source = "@" + node->source() + ":[" + node->tag() + "]";
        }
    };
    hook("@onLoad", m_onLoadCode, m_onLoadSource);
    hook("@onUnload", m_onUnloadCode, m_onUnloadSource);
}

void Module::runHook(const std::string& code, const std::string& source)
{
    g_lua.loadBuffer(code, source);
    // The chunk must already be on the stack when its environment table is pushed, because setEnv
    // joins the two.
    if(m_sandboxed) {
        g_lua.getRef(m_sandboxEnv);
        g_lua.setEnv();
    }
    g_lua.protectedCall(0, 0);
}

bool Module::load()
{
    if(m_loaded)
        return true;

    // Keeps the module alive while scripts run, since they may make the manager drop its own
    // pointer.
    ModulePtr self(this);
    int previousEnv = -1;
    // Registered before the scripts run, so a require of this module's name from inside them gets
    // the sandbox table instead of starting a search.
    setPackageLoaded(true);
    try {
        for(const std::string& depName : m_dependencies) {
            if(depName == m_name)
                throw stdext::exception("cannot depend on itself");
            ModulePtr dep = g_modules.getModule(depName);
            if(!dep)
                throw stdext::exception(stdext::format("dependency '%s' was not found", depName));
            // Must come before dep->load(), because m_loaded is still false here. If A needs B and
            // B needs A, loading A finds A among B's dependencies and throws; without the test the
            // two would load each other endlessly.
            if(dep->isDependent(m_name, true))
                throw stdext::exception(stdext::format("dependency '%s' is recursively depending on itself", depName));
            if(!dep->isLoaded() && !dep->load())
                throw stdext::exception(stdext::format("dependency '%s' has failed to load", depName));
        }

        // Switched after the dependencies have loaded, so they start from the caller's environment
        // and not from this sandbox.
        if(m_sandboxed) {
            previousEnv = currentEnvironment();
            g_lua.setGlobalEnvironment(m_sandboxEnv);
        }
        for(const std::string& script : m_scripts) {
            g_lua.loadScript(script);
            g_lua.protectedCall(0, 0);
        }
        if(!m_onLoadCode.empty())
            runHook(m_onLoadCode, m_onLoadSource);
        restoreEnvironment(previousEnv);
    } catch(const stdext::exception& e) {
        setPackageLoaded(false);
        restoreEnvironment(previousEnv);
        g_logger.error("Unable to load module '%s': %s", m_name, e.what());
        return false;
    }

    // Set before updateModuleLoadOrder, which reads it to choose the end of the list, and before
    // the later modules, which may depend on this one.
    m_loaded = true;
    g_logger.debug("Loaded module '%s'", m_name);
    g_modules.updateModuleLoadOrder(self);

    // A later module that is missing or fails to load does not change this module's result.
    for(const std::string& laterName : m_loadLaterModules) {
        ModulePtr later = g_modules.getModule(laterName);
        if(!later)
            g_logger.error("Unable to find module '%s' required by '%s'", laterName, m_name);
        else if(!later->isLoaded())
            later->load();
    }
    return true;
}

// Dependents are not checked here; canUnload does that. A failing hook is logged and the unload
// still completes.
void Module::unload()
{
    if(!m_loaded)
        return;

    ModulePtr self(this);
    int previousEnv = -1;
    try {
        if(m_sandboxed) {
            previousEnv = currentEnvironment();
            g_lua.setGlobalEnvironment(m_sandboxEnv);
        }
        if(!m_onUnloadCode.empty())
            runHook(m_onUnloadCode, m_onUnloadSource);
        restoreEnvironment(previousEnv);
    } catch(const stdext::exception& e) {
        restoreEnvironment(previousEnv);
        g_logger.error("Unable to unload module '%s': %s", m_name, e.what());
    }

    g_lua.getRef(m_sandboxEnv);
    // The table is emptied in place, so references to it elsewhere see the module's globals
    // vanish.
    g_lua.clearTable();
    g_lua.pop();
    setPackageLoaded(false);

    m_loaded = false;
    g_modules.updateModuleLoadOrder(self);
}

bool Module::reload()
{
    // On a module that is not loaded this does nothing, so reload then acts as a plain load.
    unload();
    return load();
}

bool Module::canReload()
{
    return m_reloadable && !hasDependents();
}

bool Module::canUnload()
{
    return m_loaded && m_reloadable && !hasDependents();
}

bool Module::isDependent(const std::string& name, bool recursive) const
{
    std::vector<const Module*> visited;
    return isDependent(name, recursive, visited);
}

// Remembers the modules already searched, so that a cycle among the dependencies ends the walk.
bool Module::isDependent(const std::string& name, bool recursive, std::vector<const Module*>& visited) const
{
    if(std::find(m_dependencies.begin(), m_dependencies.end(), name) != m_dependencies.end())
        return true;
    if(!recursive)
        return false;
    visited.push_back(this);
    for(const std::string& depName : m_dependencies) {
        ModulePtr dep = g_modules.getModule(depName);
        // Unknown dependencies are skipped here, though their names were already compared above.
        if(!dep || std::find(visited.begin(), visited.end(), dep.get()) != visited.end())
            continue;
        if(dep->isDependent(name, true, visited))
            return true;
    }
    return false;
}

bool Module::hasDependents() const
{
    for(const ModulePtr& module : g_modules.getModules()) {
        if(module->isLoaded() && module->isDependent(m_name, false))
            return true;
    }
    return false;
}

int Module::getSandbox(LuaInterface* lua)
{
    lua->getRef(m_sandboxEnv);
    return 1;
}

void Module::setPackageLoaded(bool loaded)
{
    g_lua.getGlobalField("package", "loaded");
    if(loaded)
        g_lua.getRef(m_sandboxEnv);
    else
        g_lua.pushNil();
    // Storing nil removes the entry, so a later require does not take the module as loaded. The
    // final pop drops the "loaded" table itself.
    g_lua.setField(m_name);
    g_lua.pop();
}
