// Script modules on a real file system and a real Lua state: discovery, load order, errors, sandboxes.
#include "core/modulemanager.h"

#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_resources.init("/proc/self/exe");
        // A fatal assertion in SetUp keeps the test body from running without its module
        // directory.
        ASSERT_TRUE(g_resources.addSearchPath(root.string(), true));
        g_lua.init();
        // Hooks append their module's name to these global tables, which record the sequence of
        // loads and unloads.
        run("order = {} unloaded = {}");
        // Lets module scripts load another module while their own load is under way.
        g_lua.registerGlobalFunction("loadModule", [](LuaInterface* lua) {
            ModulePtr module = g_modules.getModule(lua->popString());
            // An unknown name gives a null module, which the script sees as false instead of a
            // crash.
            lua->pushBoolean(module && module->load());
            return 1;
        });
    }

    void TearDown() override
    {
        // Modules go first, while the script state and the file system they use are still up.
        g_modules.clear();
        g_lua.terminate();
        g_resources.terminate();
    }

    void write(const std::string& path, const std::string& text) { qvtest::writeFile(root / path, text); }

    // A descriptor in its own directory: dir/name.qvmod.
    void module(const std::string& dir, const std::string& name, const std::string& body)
    {
        // The body's lines must come indented by two spaces, so that they nest under Module beside
        // the name.
        write(dir + "/" + name + ".qvmod", "Module\n  name: " + name + "\n" + body);
    }

    static void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "@test");
        g_lua.protectedCall(0, 0);
    }

    static std::string eval(const std::string& expression)
    {
        // The value is left on the stack and popString() takes it off. Expressions that may be nil
        // are wrapped in tostring by the callers.
        g_lua.evaluateExpression(expression);
        return g_lua.popString();
    }

    std::string modulesOrder()
    {
        std::string names;
        // Names are joined in the manager's own order and a plus marks a loaded module, as in
        // "dep+,low50+".
        for(const ModulePtr& m : g_modules.getModules())
            names += (names.empty() ? "" : ",") + m->getName() + (m->isLoaded() ? "+" : "");
        return names;
    }

    qvtest::TempDir m_tmp{"qv-mod"};
    const fs::path& root = m_tmp.path;
};

TEST_F(ModuleTest, AutoLoadsByPriorityWithDependenciesAndUnloadsMostRecentFirst)
{
    auto hooks = [](const std::string& n) {
        return "  @onLoad: table.insert(order, '" + n + "')\n  @onUnload: table.insert(unloaded, '" + n + "')\n";
    };
    // This module comes first in priority order but needs "dep", which has no autoload and so can
    // be loaded only as a dependency.
    module("a", "first100", "  autoload: true\n  autoload-priority: 100\n  dependencies: [dep]\n" + hooks("first100"));
    module("b", "second100", "  autoload: true\n  autoload-priority: 100\n" + hooks("second100"));
    module("c", "low50", "  autoload: true\n  autoload-priority: 50\n" + hooks("low50"));
    module("d", "dep", hooks("dep"));
    write("init.lua", "");

    g_modules.discoverModules();
    // Lower priorities come first and equal ones keep their discovery order. "dep" names no
    // priority and falls to the default of 9999, at the end.
    EXPECT_EQ(modulesOrder(), "first100,second100,low50,dep");

    // The argument is the highest priority to load, so 99 admits 50 but not 100. The second call
    // continues from there without loading "low50" again.
    g_modules.autoLoadModules(99);
    EXPECT_EQ(eval("table.concat(order, ',')"), "low50");
    g_modules.autoLoadModules(9999);
    EXPECT_EQ(eval("table.concat(order, ',')"), "low50,dep,first100,second100");
    // Every module that loads moves to the front, so the list is now the load order reversed.
    EXPECT_EQ(modulesOrder(), "second100+,first100+,dep+,low50+");

    // Unloading walks that list from the front, which takes "first100" down before the "dep" it
    // relies on.
    g_modules.unloadModules();
    EXPECT_EQ(eval("table.concat(unloaded, ',')"), "second100,first100,dep,low50");
    EXPECT_EQ(modulesOrder(), "second100,first100,dep,low50");
}

TEST_F(ModuleTest, LoadFailuresNameTheirCause)
{
    module("m1", "self", "  dependencies: [self]\n");
    module("m2", "ping", "  dependencies: [pong]\n");
    module("m3", "pong", "  dependencies: [ping]\n");
    module("m4", "lonely", "  dependencies: [nobody]\n");
    module("m5", "broken", "  @onLoad: error('boom')\n");
    module("m6", "user", "  dependencies: [broken]\n");
    // This module is not in the cycle itself; it leads into one formed by "ring1" and "ring2", so
    // checking only for a path back to the start would not be enough.
    module("m7", "top", "  dependencies: [ring1]\n");
    module("m8", "ring1", "  dependencies: [ring2]\n");
    module("m9", "ring2", "  dependencies: [ring1]\n");
    module("mA", "noscript", "  scripts: [missing]\n");
    g_modules.discoverModules();

    struct Case {
        const char* module;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"self", {"ERROR: Unable to load module 'self': cannot depend on itself"}},
        {"ping", {"ERROR: Unable to load module 'ping': dependency 'pong' is recursively depending on itself"}},
        {"lonely", {"ERROR: Unable to load module 'lonely': dependency 'nobody' was not found"}},
        {"user",
         {"ERROR: Unable to load module 'broken': LUA ERROR:", "boom",
          "ERROR: Unable to load module 'user': dependency 'broken' has failed to load"}},
        // A cycle further down is found where it closes, without walking it forever.
        {"top",
         {"ERROR: Unable to load module 'ring1': dependency 'ring2' is recursively depending on itself",
          "ERROR: Unable to load module 'top': dependency 'ring1' has failed to load"}},
        // Script names resolve against their descriptor's directory.
        {"noscript", {"ERROR: Unable to load module 'noscript': ", "/mA/missing.lua"}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.module);
        ModulePtr m = g_modules.getModule(c.module);
        ASSERT_TRUE(m);
        std::string out = qvtest::capturedStdout([&] { EXPECT_FALSE(m->load()); });
        EXPECT_FALSE(m->isLoaded());
        size_t at = 0;
        for(const std::string& line : c.lines) {
            // Each search starts at the previous match, so the fragments must appear in the listed
            // order, the inner cause before the outer one.
            size_t found = out.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing '" << line << "' in:\n" << out;
            at = found == std::string::npos ? at : found;
        }
        // Pushes package.loaded and then the module's entry in it, hence the pop of two. A
        // leftover entry would make a failed module look available to scripts.
        g_lua.getGlobalField("package", "loaded");
        g_lua.getField(c.module);
        EXPECT_TRUE(g_lua.isNil()) << "package.loaded keeps a failed module";
        g_lua.pop(2);
    }
}

TEST_F(ModuleTest, SandboxHoldsModuleGlobalsAndNestedLoadsRestoreIt)
{
    module("outer", "outer", "  sandboxed: true\n  scripts: [outer]\n  @onUnload: farewell = true\n");
    // "after" is assigned once the nested load has switched to the inner sandbox and back. It
    // lands in the outer one only if the environment was restored.
    write("outer/outer.lua", "before = 1\nloadModule('inner')\nafter = 2\n");
    module("inner", "inner", "  sandboxed: true\n  @onLoad: innerValue = 3\n");
    g_modules.discoverModules();

    ModulePtr outer = g_modules.getModule("outer");
    ModulePtr inner = g_modules.getModule("inner");
    ASSERT_TRUE(outer && inner);
    ASSERT_TRUE(outer->load());
    ASSERT_TRUE(inner->isLoaded());

    EXPECT_EQ(eval("tostring(before) .. tostring(after) .. tostring(innerValue)"), "nilnilnil");
    // The sandbox table and the field are both pushed, and the text is read before the two are
    // popped.
    auto sandboxField = [](const ModulePtr& m, const char* field) {
        m->getSandbox(&g_lua);
        g_lua.getField(field);
        std::string value = g_lua.isNil() ? "nil" : g_lua.toString();
        g_lua.pop(2);
        return value;
    };
    EXPECT_EQ(sandboxField(outer, "before"), "1");
    EXPECT_EQ(sandboxField(outer, "after"), "2");
    EXPECT_EQ(sandboxField(inner, "innerValue"), "3");
    EXPECT_EQ(sandboxField(inner, "after"), "nil");
    // For a sandboxed module, package.loaded gives other scripts access to the sandbox's values.
    EXPECT_EQ(eval("tostring(package.loaded.outer.before)"), "1");

    outer->unload();
    EXPECT_EQ(sandboxField(outer, "before"), "nil");
    // The unload hook sets "farewell" inside the sandbox, so the sandbox must be cleared after the
    // hook has run, not before.
    EXPECT_EQ(sandboxField(outer, "farewell"), "nil");
    EXPECT_EQ(eval("tostring(package.loaded.outer) .. tostring(farewell)"), "nilnil");
    outer->getSandbox(&g_lua);
    g_lua.pushNil();
    // A nil key starts the traversal. On an empty table next() takes the key and pushes nothing,
    // so only the sandbox is left to pop.
    EXPECT_FALSE(g_lua.next(-2)) << "the sandbox is empty after unloading";
    g_lua.pop();
}

// Loading takes and restores the running environment through the engine, not through script globals.
TEST_F(ModuleTest, SandboxedModulesNeedNoScriptGlobals)
{
    module("plain", "plain", "  sandboxed: true\n  scripts: [plain]\n");
    write("plain/plain.lua", "loadedValue = 5\n");
    g_modules.discoverModules();
    // With these globals gone, a loader that called them by name would fail or log an error.
    run("getfenv = nil setfenv = nil setmetatable = nil");
    ModulePtr plain = g_modules.getModule("plain");
    ASSERT_TRUE(plain);
    std::string log = qvtest::capturedStdout([&] { EXPECT_TRUE(plain->load()); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(eval("tostring(loadedValue) .. tostring(package.loaded.plain.loadedValue)"), "nil5");
}

TEST_F(ModuleTest, RediscoveryReplacesListsAndReloadKeepsDependencyOrder)
{
    module("base", "base",
           "  scripts: [count]\n  @onLoad: table.insert(order, 'base')\n"
           "  @onUnload: table.insert(unloaded, 'base')\n");
    // Without a sandbox "loads" is a true global, so it survives reloads and counts how often the
    // script ran.
    write("base/count.lua", "loads = (loads or 0) + 1\n");
    module("top", "top",
           "  dependencies: [base]\n  @onLoad: table.insert(order, 'top')\n"
           "  @onUnload: table.insert(unloaded, 'top')\n");
    module("fixed", "fixed", "  reloadable: false\n  @onLoad: table.insert(order, 'fixed')\n");
    g_modules.discoverModules();
    ModulePtr first = g_modules.getModule("base");
    g_modules.discoverModules();
    // Rediscovery updates the existing object, so pointers held elsewhere stay valid. Its script
    // list must be replaced: appending would give two entries and run the script twice.
    ASSERT_EQ(g_modules.getModule("base"), first);
    EXPECT_EQ(first->getScripts().size(), 1u);
    EXPECT_EQ(g_modules.getModules().size(), 3u);

    ASSERT_TRUE(g_modules.getModule("top")->load());
    ASSERT_TRUE(g_modules.getModule("fixed")->load());
    EXPECT_EQ(eval("loads"), "1");
    // "top" is loaded and depends on this module, which blocks both.
    EXPECT_FALSE(first->canUnload());
    EXPECT_FALSE(first->canReload());

    // Clears the names recorded by the first loads, so that only the reload is seen.
    run("order = {}");
    g_modules.reloadModules();
    // Dependents are unloaded first and loaded last. "fixed" appears in neither list because it is
    // not reloadable.
    EXPECT_EQ(eval("table.concat(unloaded, ',')"), "top,base");
    EXPECT_EQ(eval("table.concat(order, ',')"), "base,top");
    EXPECT_EQ(eval("loads"), "2");

    // reload itself does not ask about dependents.
    EXPECT_TRUE(first->reload());
    EXPECT_EQ(eval("loads"), "3");
}

TEST_F(ModuleTest, DescriptorErrorsKeepNewModulesOut)
{
    // "yes" is not accepted as a boolean. The name stands before it and has already been read,
    // which matters for the direct call below.
    write("bad/flag.qvmod", "Module\n  name: flag\n  autoload: yes\n");
    write("bad/noname.qvmod", "Module\n  description: nameless\n");
    write("bad/nomodule.qvmod", "Other\n  name: x\n");
    write("ok/good.qvmod", "Module\n  name: good\n  description: fine\n");

    std::string out = qvtest::capturedStdout([] { g_modules.discoverModules(); });

    ASSERT_EQ(g_modules.getModules().size(), 1u);
    ModulePtr good = g_modules.getModules().front();
    EXPECT_EQ(good->getName(), "good");
    EXPECT_EQ(good->getDescription(), "fine");
    // Fields left out of the descriptor take these defaults.
    EXPECT_EQ(good->getAuthor(), "none");
    EXPECT_TRUE(good->isReloadble());
    EXPECT_EQ(good->getAutoLoadPriority(), 9999);
    for(const char* file : {"/bad/flag.qvmod", "/bad/noname.qvmod", "/bad/nomodule.qvmod"})
        EXPECT_NE(out.find(std::string("ERROR: Unable to discover module from file '") + file + "': "),
                  std::string::npos)
            << file << " in:\n"
            << out;

    EXPECT_FALSE(g_modules.discoverModule("/bad/noname.qvmod"));
    EXPECT_TRUE(g_modules.discoverModule("/bad/flag.qvmod")) << "read as far as its descriptor went";
    // Getting a module object back from the direct call does not register it: "flag" stays out of
    // the list.
    EXPECT_EQ(g_modules.getModules().size(), 1u);
    EXPECT_TRUE(g_modules.getModule("good")->load()) << "no hooks and no scripts still load";
}

} // namespace
