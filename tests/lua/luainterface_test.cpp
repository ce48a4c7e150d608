// The Lua engine on the real LuaJIT: the native call trampoline, errors, loading through the
// virtual file system, sandboxes, references and expression texts.
#include "lua/luatestfixture.h"

#include <stdexcept>
#include <unistd.h>

#include "core/logger.h"

namespace {

// Adds raw native functions to the base fixture. They are registered without the binder, so each
// one reads its arguments from the stack and returns the number of results it pushed.
class LuaInterfaceTest : public LuaTest {
protected:
    void SetUp() override
    {
        // Comes first, since the functions below are registered in the engine that the base
        // fixture prepares.
        LuaTest::SetUp();
        // Its own call counts, so a chunk that calls it directly reads 1.
        g_lua.registerGlobalFunction("depth", [](LuaInterface* lua) {
            lua->pushInteger(lua->getNativeCallDepth());
            return 1;
        });
        // The library's own exception type; its text comes from the script, so a test can look for
        // it in the error.
        g_lua.registerGlobalFunction("throwStd",
                                     [](LuaInterface* lua) -> int { throw stdext::exception(lua->toString(1)); });
        // An exception that does not come from the project's own exception class.
        g_lua.registerGlobalFunction("throwRuntime",
                                     [](LuaInterface*) -> int { throw std::runtime_error("not ours"); });
        // Not an exception object at all, so it has no text to pass on; the depth still has to be
        // restored.
        g_lua.registerGlobalFunction("throwInt", [](LuaInterface*) -> int { throw 42; });
        // Calls its argument protected from native code, so script-native-script-native nests.
        g_lua.registerGlobalFunction("nested", [](LuaInterface* lua) {
            // Copies the function to the top, where protectedCall expects it, and leaves the
            // argument itself in place.
            lua->pushValue(1);
            // Asks for exactly one result, and the count it returns serves as this function's own.
            // A script error leaves as a LuaException and reaches the outer script as "C++ call
            // failed: LUA ERROR:".
            return lua->protectedCall(0, 1);
        });
        // A script error unwinds straight through this native frame.
        g_lua.registerGlobalFunction("runDir", [](LuaInterface* lua) {
            lua->runDirectoryScripts(lua->toString(1));
            return 0;
        });
    }
};

// Each kind of failure is followed by a look at depth(), which has to be 1 again. In the
// coroutine, nested is level 1 and the depth() inside it level 2, so 40 + 2 gives the expected 42.
// The coroutine has a stack of its own, and results pushed on the main one would be lost to it.
TEST_F(LuaInterfaceTest, NativeCallsReportFailuresAndRestoreTheDepth)
{
    write("/failing/a.lua", "error('from a chunk')");
    run(R"(
        eq(depth(), 1, 'depth inside one native call')
        local err = raises(function() throwStd('boom') end, 'C++ call failed: boom\nstack traceback:')
        check(err:find('^C%+%+ call failed: boom\n'), err)
        eq(depth(), 1, 'depth after a failed call')

        -- whatever is thrown, the depth comes back
        for _, thrower in ipairs({throwRuntime, throwInt}) do
            raises(thrower)
            eq(depth(), 1, 'depth after a foreign exception')
            raises(function() nested(thrower) end, 'C++ call failed: LUA ERROR:')
            eq(depth(), 1, 'depth after a nested foreign exception')
        end

        eq(nested(depth), 2, 'depth two native calls in')
        raises(function() nested(function() throwStd('deep') end) end, 'C++ call failed: LUA ERROR:', 'deep')
        eq(depth(), 1, 'depth after a nested failure')

        raises(function() runDir('/failing') end, 'from a chunk')
        eq(depth(), 1, 'depth after a failing directory script')

        -- a native function keeps its results; extra arguments are its own business
        eq(select('#', nested(function() return 1, 2 end)), 1, 'results of nested')

        -- native calls from a coroutine work on the coroutine's own stack
        local co = coroutine.create(function(x)
            local r = nested(function() return x + depth() end)
            local ok, e = pcall(throwStd, 'in coroutine')
            coroutine.yield(r, ok, e)
            return depth()
        end)
        local resumed, r, ok2, e2 = coroutine.resume(co, 40)
        check(resumed, 'resumed')
        eq(r, 42, 'result in the coroutine')
        check(not ok2 and e2:find('C++ call failed: in coroutine', 1, true), e2)
        eq(select(2, coroutine.resume(co)), 1, 'depth in the coroutine')
        eq(depth(), 1, 'depth after the coroutine')
    )");
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A script that recurses through a native call ends with a script error long before the C stack
// does (a sanitizer build overflows it at some 8000 levels).
TEST_F(LuaInterfaceTest, NestedNativeCallsAreBounded)
{
    // With n calls of nested running, depth() reports n + 1, so 199 of them give the deepest
    // value, 200. The next nested still starts, but depth() inside it would be level 201 and
    // raises. This error passes out through the whole chain to raises, unlike one in a held
    // callback, and must leave the counter at its old level.
    run(R"(
        local deepest = 0
        local function recurse(n)
            deepest = depth()
            return nested(function() return recurse(n + 1) end)
        end
        raises(function() recurse(1) end, 'C stack overflow: native calls nested deeper than 200')
        eq(deepest, 200, 'deepest native call that ran')
        eq(depth(), 1, 'depth afterwards')
        eq(nested(function() return nested(depth) end), 3, 'nesting works again')
    )");
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaInterfaceTest, ScriptExceptionsKeepTheCallersStack)
{
    // Two values that belong to the caller. The failing calls below have to remove what they
    // pushed themselves and nothing underneath.
    g_lua.pushInteger(1);
    g_lua.pushString("below");

    try {
        g_lua.loadBuffer("error('bad thing')", "@/x.lua");
        g_lua.protectedCall(0, 0);
        FAIL() << "no exception";
    } catch(const LuaException& e) {
        std::string what = e.what();
        // rfind with position 0 matches only at the start of the text, so a result of 0 means
        // "begins with".
        EXPECT_EQ(what.rfind("LUA ERROR:\n/x.lua:1: bad thing\nstack traceback:", 0), 0u) << what;
        // The first and the last occurrence are the same one: the traceback was added exactly
        // once.
        EXPECT_EQ(what.find("stack traceback:"), what.rfind("stack traceback:")) << what;
    }
    EXPECT_EQ(g_lua.stackSize(), 2);

    try {
        // A syntax error shows up while loading, so no protectedCall follows and loadBuffer has to
        // clean up by itself.
        g_lua.loadBuffer("x = = 1", "@/syntax.lua");
        FAIL() << "no exception";
    } catch(const LuaException& e) {
        std::string what = e.what();
        EXPECT_EQ(what.rfind("LUA ERROR: /syntax.lua:1:", 0), 0u) << what;
        EXPECT_NE(what.find("stack traceback:"), std::string::npos) << what;
    }
    EXPECT_EQ(g_lua.stackSize(), 2);

    // An error that carries its traceback already gets no second one.
    try {
        g_lua.loadBuffer("error(debug.traceback('pre'))", "@/y.lua");
        g_lua.protectedCall(0, 0);
        FAIL() << "no exception";
    } catch(const LuaException& e) {
        std::string what = e.what();
        EXPECT_EQ(what.find("stack traceback:"), what.rfind("stack traceback:")) << what;
    }

    // Built directly, with no failed conversion behind it: making the exception must not change
    // the stack either.
    LuaBadValueCastException cast("nil", "int");
    EXPECT_EQ(std::string(cast.what()).rfind("LUA ERROR: attempt to cast a 'nil' lua value to 'int'", 0), 0u);
    EXPECT_EQ(g_lua.stackSize(), 2);
    // Not only the height but also the value on top has to be the caller's.
    EXPECT_EQ(g_lua.toString(-1), "below");
    g_lua.pop(2);
}

TEST_F(LuaInterfaceTest, ProtectedCallFitsTheResultCount)
{
    g_lua.loadBuffer("return 1, 2, 3", "=t");
    // A count of -1 keeps the results as they come, and the return value tells how many there are.
    EXPECT_EQ(g_lua.protectedCall(0, -1), 3);
    EXPECT_EQ(g_lua.stackSize(), 3);
    g_lua.pop(3);
    g_lua.loadBuffer("return 1, 2, 3", "=t");
    // A fixed count cuts the surplus: of 1, 2, 3 only the first stays.
    EXPECT_EQ(g_lua.protectedCall(0, 1), 1);
    EXPECT_EQ(g_lua.popInteger(), 1);
    g_lua.loadBuffer("local a, b = ... return b", "=t");
    g_lua.pushInteger(7);
    g_lua.pushInteger(8);
    // Too few results are filled up with nil: the chunk returns just b = 8, so 8 lies at -3 with
    // two nils above it.
    EXPECT_EQ(g_lua.protectedCall(2, 3), 3);
    EXPECT_EQ(g_lua.toInteger(-3), 8);
    EXPECT_TRUE(g_lua.isNil(-1));
    g_lua.pop(3);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// The name x exists both at the root and beside the running script, with different results, so the
// value shows which file was found. The inner x.lua also returns its arguments: dofile passes none
// and gives one result, while the chunk from loadfile called with 5 gives two.
TEST_F(LuaInterfaceTest, ScriptFilesLoadRelativeToTheRunningScript)
{
    write("/init.lua", "initRan = true");
    write("/x.lua", "return 'root x'");
    write("/modules/a/x.lua", "return 'a x', ...");
    write("/modules/a/rel.lua", "return { name = 'rel' }");
    write("/lib/util.lua", "return { name = 'util' }");
    write("/modules/a/b.lua", R"(
        eq(dofile('x'), 'a x', 'relative dofile')
        eq(select('#', dofile('x')), 1, 'results of dofile')
        eq(dofile('/x.lua'), 'root x', 'absolute dofile')
        eq(dofile('/x'), 'root x', 'dofile without the extension')

        local chunk = loadfile('x')
        eq(type(chunk), 'function', 'loadfile')
        local text, arg = chunk(5)
        eq({text, arg}, {'a x', 5}, 'the loaded chunk run')

        local err = raises(function() dofile('nope') end, "unable to open file '/modules/a/nope.lua'")
        check(err:find("^unable to open file"), err)
        err = raises(function() loadfile('/nope') end, "unable to open file '/nope.lua'")
        check(err:find("^unable to open file"), err)

        eq(require('/lib/util').name, 'util', 'absolute require')
        eq(require('rel').name, 'rel', 'relative require')
        raises(function() require('/lib/missing') end, "\n\tunable to open file '/lib/missing.lua'")

        bRan = true
    )");
    // No script is running here, so the relative name is taken from the root, and the extension is
    // added.
    EXPECT_TRUE(g_lua.runScript("init"));
    EXPECT_TRUE(g_lua.runScript("/modules/a/b.lua"));
    run("eq(initRan, true, 'init.lua ran') eq(bRan, true, 'b.lua ran')");

    // A script that cannot be loaded does not throw out of runScript: it returns false and logs,
    // and the log text is caught from standard output.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(g_lua.runScript("nothing/here"));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("ERROR: Failed to load script 'nothing/here': unable to open file '/nothing/here.lua'", 0), 0u)
        << log;
}

// The scripts append to the global list ran, because they are chunks of their own and cannot see a
// local of the caller. The test compares sets together with a count, which catches a script run
// twice without fixing the order of the directory listing. The text file would raise if it were
// run.
TEST_F(LuaInterfaceTest, DofilesRunsTheMatchingScriptsOfADirectory)
{
    write("/scripts/a.lua", "ran[#ran + 1] = 'a'");
    write("/scripts/b_test.lua", "ran[#ran + 1] = 'b_test'");
    write("/scripts/c_test.txt", "error('not a script')");
    write("/scripts/sub/d_test.lua", "ran[#ran + 1] = 'd_test'");
    write("/scripts/sub/e.lua", "ran[#ran + 1] = 'e'");
    write("/broken/a.lua", "x = = 1");
    run(R"(
        local function ranSet() local s = {} for _, n in ipairs(ran) do s[n] = true end return s end

        ran = {}
        dofiles('/scripts', true, '_test')
        local s = ranSet()
        eq(s, {b_test = true, d_test = true}, 'recursive with a name part')
        eq(#ran, 2, 'each once')

        ran = {}
        dofiles('/scripts')
        s = ranSet()
        eq(s, {a = true, b_test = true}, 'one directory')
        eq(#ran, 2, 'each once')

        ran = {}
        dofiles('/scripts', true)
        eq(ranSet(), {a = true, b_test = true, d_test = true, e = true}, 'recursive')
        eq(#ran, 4, 'each once')

        raises(function() dofiles('/broken') end, '/broken/a.lua:1:')
    )");
}

TEST_F(LuaInterfaceTest, RequireIgnoresTheEnvironmentAndTheCurrentDirectory)
{
    write("/trap/evil.lua", "return 'evil'");
    // The same file under its real path; the virtual path for it is /trap/evil.lua.
    std::string trap = m_root + "/trap";
    // Lua reads LUA_PATH and LUA_CPATH when its package library is opened, so the variables can
    // only matter to an engine started after they are set.
    g_lua.terminate();
    setenv("LUA_PATH", (trap + "/?.lua").c_str(), 1);
    setenv("LUA_CPATH", (trap + "/?.so").c_str(), 1);
    g_lua.init();
    // The new Lua state has none of the check functions that the fixture loaded into the old one.
    loadChecks();
    // Removed as soon as the engine is up, since the environment is shared by the whole process.
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // A search path with "./?.lua" in it would now find evil.lua, so require has to ignore the
    // current directory to pass. Five loaders are expected, one more than the four of standard Lua
    // 5.1.
    ASSERT_EQ(chdir(trap.c_str()), 0);
    run(R"(
        check(not package.path:find('./', 1, true) and not package.path:find('trap', 1, true), package.path)
        check(not package.cpath:find('./', 1, true) and not package.cpath:find('trap', 1, true), package.cpath)
        raises(function() require('evil') end, "module 'evil' not found")
        eq(require('/trap/evil'), 'evil', 'through the virtual file system')
        eq(#package.loaders, 5, 'loaders')
        eq(bit32.band(6, 3), 2, 'bit32')
        eq(type(require('ffi').cdef), 'function', 'ffi')
    )");
    // The current directory belongs to the process, so it is put back for the tests that follow.
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(LuaInterfaceTest, CurrentSourcePathFollowsTheInnermostScript)
{
    // With no script running there is no source path, and the answer is empty text.
    EXPECT_EQ(g_lua.getCurrentSourcePath(), "");
    g_lua.registerGlobalFunction("sourcePath", [](LuaInterface* lua) {
        lua->pushString(lua->getCurrentSourcePath(0));
        return 1;
    });
    // The result goes through a local on purpose: "return sourcePath()" would be a tail call,
    // which removes this script's frame from the stack before the path is looked up.
    write("/mods/m/inner.lua", "local path = sourcePath() return path");
    run(R"(
        eq(sourcePath(), '/some/dir', 'source path of the chunk')
        eq(dofile('/mods/m/inner.lua'), '/mods/m', 'source path of the inner script')
    )",
        "@/some/dir/file.lua");
    // A name that starts with = is no file name, so the chunk has no directory.
    run("eq(sourcePath(), '', 'source path of a chunk from no file')", "=not a file");
    // The resource manager resolves relative paths against it.
    g_lua.registerGlobalFunction("resolve", [](LuaInterface* lua) {
        lua->pushString(g_resources.resolvePath(lua->toString(1)));
        return 1;
    });
    run("eq(resolve('icons/a.png'), '/modules/game/icons/a.png', 'resolved path')", "@/modules/game/game.lua");
}

TEST_F(LuaInterfaceTest, ExpressionAndFunctionTexts)
{
    // The value of the expression stays on the stack for the caller to pop.
    g_lua.evaluateExpression("1 + 2");
    EXPECT_EQ(g_lua.popInteger(), 3);
    // Empty text gives nil, not an error, and still leaves one value to pop.
    g_lua.evaluateExpression("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    // Text that is not a function by itself becomes the body of one, with its argument available
    // as self: 21 * 2 = 42.
    g_lua.loadFunction("return self * 2");
    ASSERT_TRUE(g_lua.isFunction());
    g_lua.pushInteger(21);
    EXPECT_EQ(g_lua.protectedCall(1, 1), 1);
    EXPECT_EQ(g_lua.popInteger(), 42);

    // Text that already is a function expression is used as it stands, with its own parameters: 5
    // - 3 = 2.
    g_lua.loadFunction("function(a, b) return a - b end");
    g_lua.pushInteger(5);
    g_lua.pushInteger(3);
    g_lua.protectedCall(2, 1);
    EXPECT_EQ(g_lua.popInteger(), 2);

    g_lua.loadFunction("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    // The failing text must leave nothing behind on the stack, which the next line checks.
    EXPECT_THROW(g_lua.evaluateExpression("1 +", "@style"), LuaException);
    EXPECT_EQ(g_lua.stackSize(), 0);
    // Neither name may be left among the globals after the texts were turned into values.
    run("eq(__exp, nil, '__exp') eq(__func, nil, '__func')");
}

TEST_F(LuaInterfaceTest, SandboxesReadGlobalsAndKeepTheirWrites)
{
    run("shared = 'global'");
    // Returns a reference and leaves nothing on the stack; the table is pushed with getRef when it
    // is needed.
    int sandbox = g_lua.newSandbox();
    EXPECT_EQ(g_lua.stackSize(), 0);

    g_lua.loadBuffer("eq(shared, 'global', 'global seen') mine = 1", "=sandboxed");
    g_lua.getRef(sandbox);
    // Takes the sandbox off the top and makes it the environment of the function below, which
    // stays there for the call.
    EXPECT_TRUE(g_lua.setEnv());
    g_lua.protectedCall(0, 0);

    // The second way in: a chunk takes the global environment at the moment it is loaded, so the
    // switch has to come before loadBuffer.
    g_lua.setGlobalEnvironment(sandbox);
    g_lua.loadBuffer("eq(shared, 'global', 'global seen') alsoMine = 2", "=module");
    g_lua.protectedCall(0, 0);
    // Switched back at once, or the chunks loaded below would write into the sandbox too.
    g_lua.setGlobalEnvironment(g_lua.getGlobalEnvRef());

    g_lua.getGlobal("_G");
    g_lua.getRef(sandbox);
    // Publishes the sandbox as a global so that the next chunk can look inside it; the pop then
    // removes _G.
    g_lua.setField("sandbox");
    g_lua.pop();
    run(R"(
        eq(mine, nil, 'mine stays in the sandbox')
        eq(alsoMine, nil, 'alsoMine stays in the sandbox')
        eq(sandbox.mine, 1, 'written by the function')
        eq(sandbox.alsoMine, 2, 'written by the thread')
        eq(sandbox.shared, 'global', 'read through')
        eq(rawget(sandbox, 'shared'), nil, 'not copied')
    )");

    g_lua.getRef(sandbox);
    // Removes the entries but not the link to the globals, so the sandbox is empty and
    // sandbox.shared still reads 'global'.
    g_lua.clearTable();
    g_lua.pop();
    run("eq(next(sandbox), nil, 'cleared') eq(sandbox.shared, 'global', 'still reads the globals')");
    g_lua.unref(sandbox);
}

TEST_F(LuaInterfaceTest, ReferencesStrongAndWeak)
{
    g_lua.newTable();
    g_lua.pushInteger(5);
    g_lua.setField("v");
    // Both ref and weakRef take a value off the stack, so the table is pushed a second time to get
    // one reference of each kind.
    g_lua.pushValue();
    int strong = g_lua.ref();
    int first = g_lua.weakRef();
    g_lua.newTable();
    // No strong reference is made for this table, so only the weak one is left and the first
    // collection may take it.
    int second = g_lua.weakRef();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(g_lua.stackSize(), 0);

    g_lua.getWeakRef(first);
    g_lua.getField("v");
    EXPECT_EQ(g_lua.popInteger(), 5);
    g_lua.pop();

    g_lua.collectGarbage();
    g_lua.getWeakRef(first);
    EXPECT_TRUE(g_lua.isTable()) << "held by the registry";
    g_lua.getWeakRef(second);
    EXPECT_TRUE(g_lua.isNil()) << "collected";
    g_lua.pop(2);

    // Ends the last strong hold on the first table; the collection below may take it now.
    g_lua.unref(strong);
    g_lua.collectGarbage();
    g_lua.getWeakRef(first);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    // Reading a released reference gives nil and not an error.
    g_lua.getRef(strong);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    // A negative reference has to be accepted without effect.
    g_lua.unref(-1);

    // The calls up to init run without a Lua state: releasing does nothing, the source path is
    // empty and traceback returns its message unchanged.
    g_lua.terminate();
    g_lua.unref(strong);
    EXPECT_EQ(g_lua.getCurrentSourcePath(), "");
    EXPECT_EQ(g_lua.traceback("msg"), "msg");
    // Starts the engine again, so the fixture can end the test in the usual state.
    g_lua.init();
}

TEST_F(LuaInterfaceTest, ClassAndSingletonTables)
{
    g_lua.registerClass("Base");
    g_lua.registerClass("Derived", "Base");
    // Added after Derived was registered, so Derived.hello can only be found by looking through to
    // the base at the time of the call.
    g_lua.registerClassFunction("Base", "hello", [](LuaInterface* lua) {
        lua->pushString("hello");
        return 1;
    });
    // A singleton gets a bare table without a metatable, unlike the classes above.
    g_lua.registerSingletonClass("g_thing");
    g_lua.registerClassFunction("g_thing", "answer", [](LuaInterface* lua) {
        lua->pushInteger(42);
        return 1;
    });
    EXPECT_EQ(g_lua.stackSize(), 0);
    run(R"(
        eq(getmetatable(LuaObject), nil, 'LuaObject has no base')
        eq(getmetatable(LuaObject_fieldmethods).__index, nil, 'nor do its fieldmethods')
        eq(Derived.hello(), 'hello', 'inherited function')
        check(Base.getClassName == LuaObject.getClassName, 'methods every object has')
        eq(rawget(Derived, 'hello'), nil, 'found through the base')
        Base_fieldmethods.get_x = function() return 1 end
        eq(Derived_fieldmethods.get_x(), 1, 'inherited accessor')
        local mt = Derived_mt
        check(mt.methods == Derived and mt.fieldmethods == Derived_fieldmethods, 'metatable tables')
        for _, h in ipairs({'__index', '__newindex', '__eq', '__gc'}) do eq(type(mt[h]), 'function', h) end
        eq(g_thing.answer(), 42, 'singleton function')
        eq(getmetatable(g_thing), nil, 'singleton metatable')
        eq(g_lua, nil, 'no global g_lua')
    )");
}

TEST_F(LuaInterfaceTest, StackPrimitives)
{
    // The explicit length keeps the zero byte inside the text; a plain literal would end there.
    g_lua.pushString(std::string("a\0b", 3));
    EXPECT_EQ(g_lua.toString(), std::string("a\0b", 3));
    g_lua.pushNumber(3.9);
    // Reads 3.9 as 3 but leaves the value on the stack alone, as the text "3.9" read next shows.
    EXPECT_EQ(g_lua.toInteger(), 3);
    EXPECT_EQ(g_lua.toString(), "3.9");
    EXPECT_TRUE(g_lua.isNumber());
    EXPECT_TRUE(g_lua.isString()) << "numbers have a text form";
    g_lua.pushString("12");
    EXPECT_TRUE(g_lua.isNumber());
    EXPECT_EQ(g_lua.toInteger(), 12);
    g_lua.pushBoolean(false);
    EXPECT_EQ(g_lua.toString(), "");
    EXPECT_EQ(g_lua.typeName(), "boolean");
    // Index 10 lies above the top of the stack, which is reported as "no value" and not as nil.
    EXPECT_EQ(g_lua.typeName(10), "no value");
    // Moves the boolean from the top to the bottom. Removing index 1 then takes exactly that
    // value, and the other three of the four remain.
    g_lua.insert(1);
    EXPECT_TRUE(g_lua.isBoolean(1));
    g_lua.remove(1);
    EXPECT_EQ(g_lua.stackSize(), 3);
    g_lua.pop(0);
    // Zero and negative counts have to leave the stack as it is.
    g_lua.pop(-1);
    EXPECT_EQ(g_lua.stackSize(), 3);
    g_lua.pop(3);

    g_lua.createTable(2, 1);
    g_lua.pushString("one");
    // Takes the value off the stack; rawSet below takes a key and a value. The table then holds
    // one numbered and one named entry.
    g_lua.rawSeti(1);
    g_lua.pushString("k");
    g_lua.pushInteger(9);
    g_lua.rawSet();
    int count = 0;
    // A nil key starts the walk. Each step replaces the key with the next key and its value, and
    // the pop in the loop removes only the value, because the key is needed to go on. The last
    // step takes the key away too, so a single pop afterwards removes the table.
    g_lua.pushNil();
    while(g_lua.next()) {
        ++count;
        g_lua.pop();
    }
    EXPECT_EQ(count, 2);
    g_lua.pop();

    // Neither a missing global nor, below, one that is a number may raise: both give nil, and one
    // value is always left to pop.
    g_lua.getGlobalField("nothing", "here");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    run("aNumber = 5");
    g_lua.getGlobalField("aNumber", "field");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    g_lua.getGlobalField("string", "len");
    EXPECT_TRUE(g_lua.isFunction());
    g_lua.pop();
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// The application hands the engine its log and its script files before any test runs; an engine
// without them reports what it lacks instead of crashing.
TEST_F(LuaInterfaceTest, MissingServicesFailClearly)
{
    // A copy, since the engine's own set is replaced below and has to be given back at the end.
    const LuaServices wired = g_lua.getServices();
    // Stops the test if a service was absent from the start, as the failures below would then
    // prove nothing.
    ASSERT_TRUE(wired.logError && wired.logFatal && wired.readFileContents && wired.listDirectoryFiles);
    write("/x.lua", "return 1");
    g_lua.setServices(LuaServices());
    // require gathers the reasons of its loaders into one message, which is why this text starts
    // on a new line behind a tab.
    run(R"(
        raises(function() dofile('/x.lua') end, 'no script files: the Lua engine was not given')
        raises(function() dofiles('/') end, 'no script files')
        raises(function() require('/x') end, '\n\tno script files')
    )");
    // Without a log service the message goes to standard error, not to standard output as in the
    // other tests.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(g_lua.runScript("/x.lua"));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("ERROR: Failed to load script '/x.lua': no script files", 0), 0u) << log;
    // Runs in a child process, so the fatal error ends that one and the test goes on.
    EXPECT_DEATH(g_lua.logFatal("the end"), "FATAL ERROR: the end");
    // Given back before the fixture ends, because later tests use the same engine object and need
    // its files and log.
    g_lua.setServices(wired);
    run("eq(dofile('/x.lua'), 1, 'with the services back')");
}

TEST_F(LuaInterfaceTest, TracebackOnlyWhileAScriptCallsIn)
{
    g_lua.registerGlobalFunction("logLocated", [](LuaInterface*) {
        QV_TRACE_ERROR("located");
        return 0;
    });
    testing::internal::CaptureStdout();
    run("logLocated()");
    // The same macro with no script on the way in, so the message has to come without a Lua
    // traceback.
    QV_TRACE_ERROR("outside");
    std::string log = testing::internal::GetCapturedStdout();
    std::size_t outside = log.find("ERROR: outside");
    ASSERT_NE(outside, std::string::npos) << log;
    // The log is cut where the second message begins: the part before it belongs to the call from
    // the script and needs a traceback, the rest must have none.
    EXPECT_NE(log.substr(0, outside).find("stack traceback:"), std::string::npos) << log;
    EXPECT_EQ(log.substr(outside).find("stack traceback:"), std::string::npos) << log;
}

} // namespace
