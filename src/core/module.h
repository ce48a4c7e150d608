// A script module: a directory with a descriptor, scripts, dependencies and load hooks.
#pragma once

#include "lua/luaobject.h"
#include "markup/declarations.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class Module;
using ModulePtr = stdext::shared_object_ptr<Module>;

class Module : public LuaObject {
public:
    // Creates the module's sandbox; needs the Lua state.
    explicit Module(const std::string& name);
    ~Module() override;

    bool load();
    void unload();
    bool reload();

    bool canReload();
    bool canUnload();

    bool isLoaded() const { return m_loaded; }
    bool isReloadble() const { return m_reloadable; }
    bool isSandboxed() const { return m_sandboxed; }
    bool isAutoLoad() const { return m_autoLoad; }
    int getAutoLoadPriority() const { return m_autoLoadPriority; }
    // Also through the known modules that this one depends on, when recursive.
    bool isDependent(const std::string& name, bool recursive) const;
    // Some loaded module depends directly on this one.
    bool hasDependents() const;

    const std::string& getName() const { return m_name; }
    const std::string& getDescription() const { return m_description; }
    const std::string& getAuthor() const { return m_author; }
    const std::string& getWebsite() const { return m_website; }
    const std::string& getVersion() const { return m_version; }
    const std::list<std::string>& getDependencies() const { return m_dependencies; }
    const std::list<std::string>& getScripts() const { return m_scripts; }
    const std::list<std::string>& getLoadLaterModules() const { return m_loadLaterModules; }

    // Pushes the sandbox table; a script function.
    int getSandbox(LuaInterface* lua);

private:
    friend class ModuleManager;

    // Takes every entry of the descriptor; a second discovery replaces what the first one read.
    void discover(const QVMLNodePtr& moduleNode);
    void setPackageLoaded(bool loaded);
    bool isDependent(const std::string& name, bool recursive, std::vector<const Module*>& visited) const;
    void runHook(const std::string& code, const std::string& source);

    std::string m_name;
    std::string m_description = "none";
    std::string m_author = "none";
    std::string m_website = "none";
    std::string m_version = "none";
    bool m_loaded = false;
    bool m_autoLoad = false;
    bool m_reloadable = true;
    bool m_sandboxed = false;
    int32_t m_autoLoadPriority = 9999;
    int m_sandboxEnv = -1;
    std::list<std::string> m_dependencies;
    std::list<std::string> m_scripts;
    std::list<std::string> m_loadLaterModules;
    std::string m_onLoadCode;
    std::string m_onLoadSource;
    std::string m_onUnloadCode;
    std::string m_onUnloadSource;
};
