// Script objects on the real LuaJIT: identity, fields and accessors, collection, foreign
// userdata, the handler call conventions and the fatal push of an undeclared class.
#include "lua/luatestfixture.h"

#include <functional>
#include <string>
#include <unistd.h>

#include "core/logger.h"
#include "support/logcapture.h"

// Script class names come from the native names, so these live outside any namespace.
class TestWidget : public LuaObject {
public:
    // TestButton has no constructor of its own and comes through here, so one counter covers both
    // classes.
    TestWidget() { ++alive; }
    // The destructor overrides the one of LuaObject, so the count also drops when the last
    // LuaObjectPtr deletes a widget through its base type.
    ~TestWidget() override { --alive; }
    // Shared by all tests in the process, so SetUp sets it back to zero and TearDown expects zero
    // again.
    static inline int alive = 0;
};
// Adds nothing itself; it exists so that lookups have a derived class to start from and a base
// class to fall back to.
class TestButton : public TestWidget {};
// SetUp leaves this class out of its registerClass calls, so pushing an instance finds no
// metatable.
class TestUndeclared : public LuaObject {};

namespace {

// Gives each test one widget owned by C++ and a few global functions through which scripts make,
// fetch, inspect and collect objects. Tests mostly set handlers in a script, call them natively
// through m_widget, then check the outcome in another script, so values passed between scripts
// must be Lua globals.
class LuaObjectTest : public LuaTest {
protected:
    void SetUp() override
    {
        // The base part must run first, since everything below registers into g_lua.
        LuaTest::SetUp();
        // Reset before the first widget is made, so m_widget counts as 1 from here on.
        TestWidget::alive = 0;
        g_lua.registerClass("TestWidget");
        // The second name is the base class, from which buttons inherit methods and accessors.
        g_lua.registerClass("TestButton", "TestWidget");
        m_widget = new TestWidget;
        // The LuaObjectPtr is a temporary, so once the function returns the script's userdata is
        // the sole owner. The returned 1 is the number of results left on the stack for the
        // script.
        g_lua.registerGlobalFunction("newWidget", [](LuaInterface* lua) {
            lua->pushObject(LuaObjectPtr(new TestWidget));
            return 1;
        });
        g_lua.registerGlobalFunction("newButton", [](LuaInterface* lua) {
            lua->pushObject(LuaObjectPtr(new TestButton));
            return 1;
        });
        // Captures the fixture and not the pointer, so it adds no use count of its own. Each call
        // pushes another userdata for the same object, and each of those holds a reference until
        // it is collected.
        g_lua.registerGlobalFunction("theWidget", [this](LuaInterface* lua) {
            lua->pushObject(m_widget);
            return 1;
        });
        // Tells scripts whether toObject accepts a value; a null result stands for anything that
        // is not one of our objects.
        g_lua.registerGlobalFunction("isObject", [](LuaInterface* lua) {
            lua->pushBoolean(lua->toObject(1) != nullptr);
            return 1;
        });
        // Lets a script force a collection at a known point; otherwise the moment an unreachable
        // object dies would be up to the collector. It leaves no results, hence 0.
        g_lua.registerGlobalFunction("collect", [](LuaInterface* lua) {
            lua->collectGarbage();
            return 0;
        });
        g_lua.registerGlobalFunction("alive", [](LuaInterface* lua) {
            lua->pushInteger(TestWidget::alive);
            return 1;
        });
    }

    void TearDown() override
    {
        // Gives up the native reference first; kept any longer, it would leave one widget alive at
        // the check below.
        m_widget = nullptr;
        LuaTest::TearDown();
        // Read after the base TearDown, because userdata and registered functions may hold objects
        // until the state is closed. A lost release shows as a count above zero, a double one as a
        // wrong count or worse.
        EXPECT_EQ(TestWidget::alive, 0) << "closing the state releases every object";
    }

    // A second native widget, which scripts reach as otherWidget().
    stdext::shared_object_ptr<TestWidget> makeOtherWidget()
    {
        stdext::shared_object_ptr<TestWidget> other(new TestWidget);
        // The lambda holds its own copy of the pointer, so the widget outlives the caller's
        // variable and goes when the state drops the function.
        g_lua.registerGlobalFunction("otherWidget", [other](LuaInterface* lua) {
            lua->pushObject(other);
            return 1;
        });
        return other;
    }

    // The native owner. It accounts for a use count of 1 when no script value refers to the
    // widget.
    stdext::shared_object_ptr<TestWidget> m_widget;
};

// Equality compares the native objects, while rawequal and table keys compare the userdata, so a
// script can't find an entry by pushing the same object again.
TEST_F(LuaObjectTest, IdentityClassNamesAndUseCounts)
{
    // An object made by newWidget() has no native owner, so its count of 2 is the local variable
    // plus the reference held during the getUseCount call. The raises lines separate two failures:
    // a value of the wrong type fails the cast, a missing self is reported as nil.
    run(R"(
        local a, b = theWidget(), theWidget()
        check(a == b, 'two pushes of one object are equal')
        check(not rawequal(a, b), 'two pushes are two userdata')
        check(a ~= newWidget(), 'another object')
        local t = { [a] = 1 }
        eq(t[b], nil, 'two pushes are two table keys')
        eq(a:getClassName(), 'TestWidget', 'class name')
        eq(newButton():getClassName(), 'TestButton', 'derived class name')
        eq(type(a), 'userdata', 'type')
        check(getmetatable(a) == TestWidget_mt, 'the class metatable')

        -- held natively (1), by a and b (2), and by the call itself (1)
        eq(a:getUseCount(), 4, 'use count')
        local only = newWidget()
        eq(only:getUseCount(), 2, 'use count of an object only scripts hold')

        raises(function() LuaObject.getUseCount(5) end, "attempt to cast a 'number' lua value to")
        raises(LuaObject.getClassName, 'failed to call a member function because the passed object is nil')
        raises(function() LuaObject.getFieldsTable({}) end, "attempt to cast a 'table' lua value to")
        raises(LuaObject.getFieldsTable, 'failed to call a member function because the passed object is nil')
        raises(LuaObject.getUseCount, 'failed to call a member function because the passed object is nil')
        eq(a.getUseCount(a, 'extra', 'values'), 4, 'extra values ignored')
    )");
    // Whatever the script pushed or raised, nothing may stay behind on the native side's stack.
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// The order checked is accessor, then the object's own field, then the methods of its class, then
// those of the base class.
TEST_F(LuaObjectTest, FieldsAccessorsAndMethodsInLookupOrder)
{
    // The fields table is made by the first store, so a fresh object reports nil. That also shows
    // that a setter took a value: w2 still has no table after w2.text was assigned. Keys are
    // turned into text, so a value stored under 5 is read back under '5'.
    run(R"(
        local w1, w2 = newWidget(), newButton()
        eq(w1:getFieldsTable(), nil, 'fields table of a fresh object')
        local f = function() end
        w1.onClick = f
        eq(w1.onClick, f, 'stored field')
        eq(w2.onClick, nil, 'field of another object')
        eq(w1:getFieldsTable().onClick, f, 'the fields table holds it')

        -- an own field shadows a method for that object only; nil removes it
        w1.getClassName = 'shadow'
        eq(w1.getClassName, 'shadow', 'shadowing field')
        eq(w2:getClassName(), 'TestButton', 'method of another object')
        w1.getClassName = nil
        eq(w1:getClassName(), 'TestWidget', 'method after the field went')

        -- accessors come first, and the base class's accessors are inherited
        local stored
        TestWidget_fieldmethods.set_text = function(self, v) stored = v end
        TestWidget_fieldmethods.get_text = function(self) return 'got ' .. self:getClassName() end
        w2.text = 'hello'
        eq(stored, 'hello', 'the setter got the value')
        eq(w2:getFieldsTable(), nil, 'nothing stored in the fields')
        eq(w2.text, 'got TestButton', 'the getter')

        function TestWidget.describe(self) return 'widget method' end
        eq(w2:describe(), 'widget method', 'base method')
        function TestButton.describe(self) return 'button method' end
        eq(w2:describe(), 'button method', 'own class method')
        eq(w1:describe(), 'widget method', 'base class keeps its method')
        eq(w1.missing, nil, 'missing field')
        w1[5] = 'numeric key'
        eq(w1['5'], 'numeric key', 'a numeric key as text')
    )");
}

// However an accessor is stored, it is found: no earlier store the normal way is needed.
// However an accessor is stored, it is found: no earlier store the normal way is needed.
TEST_F(LuaObjectTest, AccessorsStoredRawAreFound)
{
    // A native handler call remembers the own field; the first accessor ever comes raw.
    run("theWidget().onRaw = function() return 'own field' end");
    // This call finds the own field and lets the lookup be remembered, which sets up the change
    // that follows.
    EXPECT_EQ(m_widget->callLuaField<std::string>("onRaw"), "own field");
    // Two functions are nested because the getter's result is what gets called: the outer one is
    // the accessor, the inner one the handler it hands out. As rawset skips metamethods, a
    // __newindex hook on the accessor table would not notice this store.
    run("rawset(TestWidget_fieldmethods, 'get_onRaw', function() return function() return 'accessor' end end)");
    // The own field is still set, so the new answer proves that the accessor is both noticed and
    // looked up first.
    EXPECT_EQ(m_widget->callLuaField<std::string>("onRaw"), "accessor");

    // The setter goes into the button's table and the getter into the widget's, so b uses one from
    // each level. The last lines hold rawset to its usual contract: it returns its table, rejects
    // a first argument that is not a table, and works on plain tables.
    run(R"(
        local w, b = newWidget(), newButton()
        eq(w.rawText, nil, 'before the accessor')
        check(rawset(TestWidget_fieldmethods, 'get_rawText', function(self) return 'raw ' .. self:getClassName() end)
              == TestWidget_fieldmethods, 'rawset gives its table back')
        eq(w.rawText, 'raw TestWidget', 'a getter stored with rawset')
        eq(b.rawText, 'raw TestButton', 'inherited by the derived class')
        local stored
        rawset(TestButton_fieldmethods, 'set_rawText', function(self, v) stored = v end)
        b.rawText = 'given'
        eq(stored, 'given', 'a setter stored with rawset')
        eq(b:getFieldsTable(), nil, 'the setter took the value')
        rawset(TestWidget_fieldmethods, 'get_rawText', nil)
        eq(w.rawText, nil, 'removed again')
        raises(function() rawset(nil, 'k', 1) end, "bad argument #1 to 'rawset'")
        eq(rawset({}, 'k', 1).k, 1, 'rawset of any other table')
    )");
}

// A script reference owns the object: it dies when the userdata is collected, not when the
// variable is cleared.
TEST_F(LuaObjectTest, ScriptReferencesKeepObjectsAliveUntilCollected)
{
    // The inner block ends the scope of 'dropped' before collect() runs, so that widget is
    // unreachable while the global 'keep' still holds the other. The count goes from 2 to 1 once
    // 'keep' is cleared and a second collection has run.
    run(R"(
        keep = newWidget()
        do local dropped = newWidget() end
        collect()
        eq(alive(), 2, 'the fixture widget and keep')
        keep = nil
        collect()
        eq(alive(), 1, 'after keep was dropped')
    )");
    // The script never called theWidget(), and the fixture's functions must not hold a reference
    // either, so m_widget is the one owner.
    EXPECT_EQ(m_widget->getUseCount(), 1);
}

TEST_F(LuaObjectTest, ForeignUserdataIsNeverAnObject)
{
    // newproxy(true) gives a userdata whose metatable a script may fill freely. Copying the class
    // entries into it must not be enough to pass as an object, or toObject would read memory that
    // holds no object pointer. Calling __gc on io.stdout must likewise leave it alone, which the
    // write afterwards confirms.
    run(R"(
        local proxy = newproxy(true)
        eq(isObject(io.stdout), false, 'a file')
        eq(isObject(proxy), false, 'a proxy')
        eq(isObject(5), false, 'a number')
        eq(isObject(nil), false, 'nil')
        eq(isObject(theWidget()), true, 'an object')
        -- not even with a class metatable's contents copied over
        for k, v in pairs(TestWidget_mt) do getmetatable(proxy)[k] = v end
        eq(isObject(proxy), false, 'a proxy with a copied class metatable')
        raises(function() LuaObject.getClassName(io.stdout) end, "attempt to cast a 'userdata' lua value to")
        -- handlers called by hand on foreign values touch nothing
        TestWidget_mt.__gc(io.stdout)
        check(io.stdout:write(''), 'the file still works')
        eq(TestWidget_mt.__index(io.stdout, 'x'), nil, '__index of a foreign value')
    )");
}

TEST_F(LuaObjectTest, HandlerTablesStopAtTheFirstTrue)
{
    // With the argument 7 the first handler records 'a7' and returns nothing, so the list goes on;
    // the second records 'b7' and returns true, so the third never runs.
    run(R"(
        calls = {}
        local w = theWidget()
        w.onEvent = {
            function(self, n) calls[#calls + 1] = 'a' .. n end,
            function(self, n) calls[#calls + 1] = 'b' .. n return true end,
            function(self, n) calls[#calls + 1] = 'c' .. n end,
        }
    )");
    // The bool result says whether some handler of the list returned true, that is, whether the
    // event was taken.
    EXPECT_TRUE(m_widget->callLuaField<bool>("onEvent", 7));
    run("eq(table.concat(calls, ','), 'a7,b7', 'handlers called')");

    run("calls = {} theWidget().onEvent = { function() calls[#calls + 1] = 'x' end }");
    // The handler runs but returns nothing, so the event counts as not taken.
    EXPECT_FALSE(m_widget->callLuaField<bool>("onEvent", 1));
    run("eq(#calls, 1, 'handlers called')");

    // A field that was never set is no error: the typed call gives false and the plain call does
    // nothing.
    EXPECT_FALSE(m_widget->callLuaField<bool>("neverSet", 1));
    m_widget->callLuaField("neverSet");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A failing handler must not throw into native code: the error is logged, the result is the type's
// default, and the caller's stack is as it was.
TEST_F(LuaObjectTest, FailingHandlersAreLoggedAndTheCallerGoesOn)
{
    // The handler is Lua source assigned to onEvent; the message is the start of the expected log,
    // as a stack traceback may follow it.
    struct Case {
        const char* handler;
        const char* message;
    };
    const Case cases[] = {
        {"{ 5 }", "ERROR: protected lua call failed: LUA ERROR: attempt to call a non function\nstack traceback:"},
        {"'text'",
         "ERROR: protected lua call failed: LUA ERROR: attempt to call a non function value\nstack traceback:"},
        {"function() error('inside') end",
         "ERROR: protected lua call failed: LUA ERROR:\n/test.lua:1: inside\nstack traceback:"},
        {"{ function() return 1, 2 end }",
         "ERROR: protected lua call failed: LUA ERROR: function call didn't return the expected number of results"},
    };
    for(const Case& c : cases) {
        run(std::string("theWidget().onEvent = ") + c.handler);
        // A value of the caller's below the call, to show that cleaning up after a failure removes
        // neither too much nor too little.
        g_lua.pushString("caller's own value");
        // Starts as true so that false can only come from the call.
        bool result = true;
        std::string log = qvtest::capturedStdout([&] { result = m_widget->callLuaField<bool>("onEvent"); });
        EXPECT_FALSE(result) << c.handler;
        // Searching backwards from position 0 can match at the start alone, so this is a "starts
        // with" test.
        EXPECT_EQ(log.rfind(c.message, 0), 0u) << c.handler << "\n" << log;
        // Asserted, not just expected, because the popString below relies on exactly one value
        // being there.
        ASSERT_EQ(g_lua.stackSize(), 1) << c.handler;
        EXPECT_EQ(g_lua.popString(), "caller's own value");
    }

    // A handler that asked for one result and got another still leaves exactly that count.
    run("handler = function() end");
    // The handler must be on the stack before callEventHandler, which is told of 0 arguments and 1
    // wanted result. The handler returns nothing, so a nil fills the place and the count returned
    // is still 1.
    g_lua.getGlobal("handler");
    std::string log = qvtest::capturedStdout([&] { EXPECT_EQ(g_lua.callEventHandler(0, 1), 1); });
    EXPECT_TRUE(g_lua.isNil());
    EXPECT_NE(log.find("didn't return the expected number of results"), std::string::npos) << log;
    // Takes off the filler nil, which is now the caller's to remove.
    g_lua.pop();

    // An accessor that fails inside "__index" reads as nil.
    log = qvtest::capturedStdout([&] {
        // The script itself does the read, so the whole run is captured; its eq call shows that
        // the script went on past the failed getter.
        run("TestWidget_fieldmethods.get_broken = function() error('x') end eq(theWidget().broken, nil, 'broken')");
    });
    EXPECT_NE(log.find("protected lua call failed:"), std::string::npos) << log;
}

TEST_F(LuaObjectTest, TypedResultsAndArguments)
{
    // onName returns two values to show which one a typed call keeps; onBad returns a table, which
    // can't be cast to int.
    run(R"(
        local w = theWidget()
        w.onSum = function(self, a, b) check(self == w, 'self') return a + b end
        w.onName = function(self) return 'first', 'last' end
        w.onBad = function() return {} end
        w.onPair = function(self, other) return other end
    )");
    EXPECT_EQ(m_widget->callLuaField<int>("onSum", 2, 3), 5);
    // When a plain function returns several values, the last one is the result.
    EXPECT_EQ(m_widget->callLuaField<std::string>("onName"), "last");
    // The handler itself succeeded, so a result of the wrong type is thrown to the caller, unlike
    // an error inside the handler, which is logged.
    EXPECT_THROW(m_widget->callLuaField<int>("onBad"), LuaBadValueCastException);
    // The throw must not leave the rejected table on the stack.
    EXPECT_EQ(g_lua.stackSize(), 0);
    LuaObjectPtr self = m_widget;
    // The object travels to Lua and back as the same native pointer, not a copy.
    EXPECT_EQ(m_widget->callLuaField<LuaObjectPtr>("onPair", self), self);
    // A null pointer is a valid argument and comes back as null, without a cast error.
    EXPECT_EQ(m_widget->callLuaField<LuaObjectPtr>("onPair", LuaObjectPtr()), nullptr);

    // A class method is found like any field.
    run("function TestWidget:onMethod(n) return n * 2 end");
    // No field onMethod is set on the object, so the lookup goes on to the class; 21 * 2 gives 42.
    EXPECT_EQ(m_widget->callLuaField<int>("onMethod", 21), 42);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Every typed call, kept result or failure, leaves the values the caller had pushed below.
TEST_F(LuaObjectTest, TypedHandlerCallsLeaveTheCallersStack)
{
    // These wrappers make the same call for different result types and turn the answer into text,
    // so that one table can hold every case.
    auto asInt = [this] { return std::to_string(m_widget->callLuaField<int>("onEvent", 3)); };
    auto asBool = [this] { return std::string(m_widget->callLuaField<bool>("onEvent", 3) ? "true" : "false"); };
    auto asText = [this] { return m_widget->callLuaField<std::string>("onEvent", 3); };
    // The pointer can't be printed usefully, so it is named by its relation to m_widget.
    auto asObject = [this] {
        LuaObjectPtr o = m_widget->callLuaField<LuaObjectPtr>("onEvent", 3);
        return std::string(!o ? "null" : o == m_widget ? "self" : "other");
    };
    // One row gives a handler, the typed call to make, the text it should yield, a part of the
    // expected log and a follow-up script.
    struct Case {
        const char* handler;
        std::function<std::string()> call;
        std::string result; // "throw: " and the start of the exception's text when it throws
        const char* log;    // empty when nothing may be logged
        const char* after;  // asserted in Lua afterwards
    };
    // The argument is 3 throughout, so n * 2 gives 6. The result 3.9 is the last of three and is
    // cut to 3. For bool Lua's own rule holds: nil is false and 0 is true. In a list an error ends
    // the walk, so calls stays 1 and a later handler that would return true is not reached. The
    // string with a zero byte is built with its length, 3, since a plain literal would end at the
    // zero.
    const Case cases[] = {
        {"function(self, n) return n * 2 end", asInt, "6", "", ""},
        {"function() return 1, 'x', 3.9 end", asInt, "3", "", ""},
        {"function() end", asInt, "0", "", ""},
        {"function() return 'x' end", asInt, "throw: LUA ERROR: attempt to cast a 'string' lua value to 'int'", "", ""},
        {"function() error('inside') end", asInt, "0", "protected lua call failed: LUA ERROR:\n/test.lua:1: inside",
         ""},
        {"{ function() calls = calls + 1 end, function() error('second') end, function() calls = calls + 1 end }",
         asInt, "0", "/test.lua:1: second", "eq(calls, 1, 'calls')"},
        {"{ function() return true end }", asInt, "throw: LUA ERROR: attempt to cast a 'boolean' lua value to 'int'",
         "", ""},
        {"function() return nil end", asBool, "false", "", ""},
        {"function() return 0 end", asBool, "true", "", ""},
        {"function() error('inside') end", asBool, "false", "/test.lua:1: inside", ""},
        {"{ function() return false end, function(self, n) return n == 3 end, function() error('not reached') end }",
         asBool, "true", "", ""},
        {"{ function() calls = calls + 1 end, function() error('first') end, function() return true end }", asBool,
         "false", "/test.lua:1: first", "eq(calls, 1, 'calls')"},
        {"function() error('inside') end", asText, "", "/test.lua:1: inside", ""},
        {"function() return 'a\\0b' end", asText, std::string("a\0b", 3), "", ""},
        {"function(self) return self end", asObject, "self", "", ""},
        {"function() return 5 end", asObject, "throw: LUA ERROR: attempt to cast a 'number' lua value to", "", ""},
        {"function() return io.stdout end", asObject, "throw: LUA ERROR: attempt to cast a 'userdata' lua value to", "",
         ""},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        // Resets the counter that list handlers raise, so rows don't affect each other.
        run(std::string("calls = 0 theWidget().onEvent = ") + c.handler);
        // Two values of different types lie below the call; both must be there, in order,
        // afterwards.
        g_lua.pushInteger(11);
        g_lua.pushString("below");
        std::string result;
        std::string log = qvtest::capturedStdout([&] {
            // Catches the cast failure alone; any other exception would fail the test.
            try {
                result = c.call();
            } catch(const LuaBadValueCastException& e) {
                result = std::string("throw: ") + e.what();
            }
        });
        // Only the start is compared for throws, because the exception's text may go on after the
        // part given in the row.
        if(c.result.starts_with("throw: "))
            EXPECT_EQ(result.rfind(c.result, 0), 0u) << result;
        else
            EXPECT_EQ(result, c.result);
        if(*c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        // Must hold before the pops below, which would otherwise read values that are not there.
        ASSERT_EQ(g_lua.stackSize(), 2);
        EXPECT_EQ(g_lua.popString(), "below");
        EXPECT_EQ(g_lua.popInteger(), 11);
        run(c.after);
    }
}

TEST_F(LuaObjectTest, HandlersAlwaysReceiveTheirOwnObject)
{
    // A second object with the same handler function, so that a mixed-up self can be told from the
    // right one.
    stdext::shared_object_ptr<TestWidget> other = makeOtherWidget();
    // Every self is kept in the global 'seen', so the userdata stay reachable and can be compared
    // after the calls.
    run(R"(
        seen = {}
        local function record(self) seen[#seen + 1] = self end
        theWidget().onEvent = record
        otherWidget().onEvent = record
        -- a script that finalizes its self by hand leaves no dangling object behind
        theWidget().onBreak = function(self) TestWidget_mt.__gc(self) end
    )");
    m_widget->callLuaField("onEvent");
    // The handler finalizes the userdata it was given, which is the one the first call passed and
    // 'seen' still holds. The next call must notice this and pass a new userdata instead of an
    // emptied one.
    m_widget->callLuaField("onBreak");
    m_widget->callLuaField("onEvent");
    other->callLuaField("onEvent");
    run(R"(
        eq(#seen, 3, 'calls')
        -- the first self was the one finalized by hand; the next call got a whole one
        check(not rawequal(seen[1], seen[2]), 'a new self after the finalized one')
        check(seen[2] == theWidget(), 'its own object')
        check(seen[3] == otherWidget(), 'the other object')
        eq(seen[2]:getClassName(), 'TestWidget', 'a whole self')
    )");

    // A fields reference given up by one object and reused by another still finds the right self.
    m_widget->releaseLuaFieldsTable();
    // With both references given up, the next fields table made may get the number that belonged
    // to m_widget. The store below is made on the other object, so a self remembered by that
    // number alone would be the wrong widget.
    other->releaseLuaFieldsTable();
    run("seen = {} otherWidget().onEvent = function(self) seen[1] = self end");
    other->callLuaField("onEvent");
    run("check(seen[1] == otherWidget() and seen[1] ~= theWidget(), 'the reusing object')");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Handler calls remember what they found; every way of changing a field must still be seen.
TEST_F(LuaObjectTest, RepeatedHandlerCallsSeeEveryChange)
{
    // Makes otherWidget() available to the steps, one of which sets a field of the same name on
    // it.
    stdext::shared_object_ptr<TestWidget> other = makeOtherWidget();
    // Returns what the last call ran: each test handler writes its name to the global 'ran', which
    // is cleared before the call and reads 'nothing' if no handler wrote it.
    auto ran = [this](LuaObject* object, std::string_view field = "onEvent") {
        run("ran = nil");
        object->callLuaField(field);
        run("ran = ran or 'nothing'");
        g_lua.getGlobal("ran");
        return g_lua.popString();
    };
    run("theWidget().onEvent = function() ran = 'a' end");
    // The first call has to search for the handler; the second, with nothing changed, may use what
    // was remembered.
    EXPECT_EQ(ran(m_widget.get()), "a");
    EXPECT_EQ(ran(m_widget.get()), "a");

    // A script that changes something, and the handler that must run afterwards.
    struct Step {
        const char* script;
        const char* expected;
    };
    // The steps build on each other and can't be reordered: once onEvent is nil and the class has
    // a method, clearing the field later yields 'method' and no longer 'nothing'. The 'kept' steps
    // write to the fields table through a global, without touching the object at all, which is the
    // change hardest to notice.
    const Step steps[] = {
        {"theWidget().onEvent = function() ran = 'b' end", "b"},
        {"theWidget().onOther = 1", "b"},
        {"theWidget().onEvent = { function() ran = 'table' end }", "table"},
        {"theWidget().onEvent = function(self) ran = self:getClassName() end", "TestWidget"},
        // another object's field of the same name, set after this one was called
        {"otherWidget().onEvent = function() ran = 'other' end", "TestWidget"},
        {"theWidget().onEvent = nil", "nothing"},
        {"function TestWidget:onEvent() ran = 'method' end", "method"},
        {"theWidget().onEvent = function() ran = 'c' end", "c"},
        // written through the fields table, behind the object's back
        {"theWidget():getFieldsTable().onEvent = function() ran = 'direct' end", "direct"},
        {"theWidget():getFieldsTable().onEvent = function() ran = 'direct again' end", "direct again"},
        {"theWidget():getFieldsTable().onEvent = nil", "method"},
        {"kept = theWidget():getFieldsTable()", "method"},
        {"kept.onEvent = function() ran = 'kept' end", "kept"},
        {"kept.onEvent = function() ran = 'kept again' end", "kept again"},
    };
    for(const Step& step : steps) {
        run(step.script);
        EXPECT_EQ(ran(m_widget.get()), step.expected) << step.script;
        // Asked twice: the first call must notice the change, and the second must agree once the
        // new answer may have been remembered.
        EXPECT_EQ(ran(m_widget.get()), step.expected) << step.script;
    }
    // None of the steps on m_widget may have disturbed the handler of the other object.
    EXPECT_EQ(ran(other.get()), "other");

    // Stored natively, and after the fields table was given up and made anew.
    run("function TestWidget:onEvent() end");
    // Running the chunk with 0 arguments and 1 result leaves the inner function on the stack, from
    // where storeLuaField takes it.
    g_lua.loadBuffer("return function() ran = 'native' end", "=native");
    g_lua.protectedCall(0, 1);
    m_widget->storeLuaField("onEvent");
    EXPECT_EQ(ran(m_widget.get()), "native");
    m_widget->releaseLuaFieldsTable();
    // The class method was replaced by an empty one above, so losing the own field shows as
    // 'nothing'.
    EXPECT_EQ(ran(m_widget.get()), "nothing");
    run("theWidget().onEvent = function() ran = 'new table' end");
    EXPECT_EQ(ran(m_widget.get()), "new table");
    // A fields reference given up and taken by an object with no such handler.
    stdext::shared_object_ptr<TestWidget> fresh(new TestWidget);
    // Frees the reference just before another object makes its first fields table, which may then
    // receive the same one.
    m_widget->releaseLuaFieldsTable();
    g_lua.pushInteger(1);
    // Storing any field makes the table; the name is deliberately not onEvent.
    fresh->storeLuaField("x");
    // If handlers were remembered by the reference alone, this would run 'new table', which
    // belongs to m_widget.
    EXPECT_EQ(ran(fresh.get()), "nothing");

    // The same buffer holding another name.
    run("theWidget().onAaaa = function() ran = 'aaaa' end theWidget().onBbbb = function() ran = 'bbbb' end");
    // The name is changed in place and keeps its length of 6: replacing 4 characters from position
    // 2 turns onAaaa into onBbbb. A lookup remembered by the address and length of the text would
    // still find the first handler.
    std::string name = "onAaaa";
    EXPECT_EQ(ran(m_widget.get(), name), "aaaa");
    name.replace(2, 4, "Bbbb");
    EXPECT_EQ(ran(m_widget.get(), name), "bbbb");

    // An accessor of the name, declared later, comes first.
    run("TestWidget_fieldmethods.get_onEvent = function() return function() ran = 'accessor' end end");
    // The own field 'new table' was given up above, so before this only the empty class method was
    // left to answer; the accessor goes ahead of it.
    EXPECT_EQ(ran(m_widget.get()), "accessor");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Method lookups remember names that the class methods answered; one object is walked through
// every change that must end what was remembered, each answer read by a compiled loop.
TEST_F(LuaObjectTest, RememberedMethodLookupsSeeEveryChange)
{
    // Each name gets its own loaded loop, so the key is a constant at that site and the same
    // compiled code meets every later change. A getter wraps twice because the loop calls whatever
    // the lookup returns. Asking both b and other tells changes of one object from those of a
    // class: ownField gives 'own' for b but 'base' for other, while classMethod gives 'class' for
    // both. In the baseMethod case the last step leaves no method at all, so both answer nil.
    run(R"(
        local b, other = newButton(), newButton()
        -- one call site per name, reused from step to step, run often enough to be compiled
        local sites = {}
        local function answer(o, name)
            sites[name] = sites[name] or load('local o = ... local r for i = 1, 200 do local f = o.' .. name ..
                                              ' r = f and f(o) end return r')
            return sites[name](o)
        end
        local function method(text) return function() return text end end
        local function getter(text) return function() return method(text) end end

        -- each case takes a name of its own: a name once taken is never remembered again
        -- step: change, what b answers, what the other object answers
        local cases = {
            { name = 'ownField',
              { function() b.ownField = method('own') end, 'own', 'base' },
              { function() b.ownField = nil end, 'base', 'base' } },
            { name = 'getter',
              { function() TestWidget_fieldmethods.get_getter = getter('getter') end, 'getter', 'getter' },
              { function() TestWidget_fieldmethods.get_getter = nil end, 'base', 'base' } },
            { name = 'rawGetter',
              { function() rawset(TestButton_fieldmethods, 'get_rawGetter', getter('raw getter')) end, 'raw getter', 'raw getter' },
              { function() rawset(TestButton_fieldmethods, 'get_rawGetter', nil) end, 'base', 'base' } },
            { name = 'classMethod',
              { function() TestButton.classMethod = method('class') end, 'class', 'class' },
              { function() TestButton.classMethod = method('class again') end, 'class again', 'class again' },
              { function() TestButton.classMethod = nil end, 'base', 'base' } },
            { name = 'baseMethod',
              { function() TestWidget.baseMethod = method('base again') end, 'base again', 'base again' },
              { function() TestWidget.baseMethod = nil end, nil, nil } },
            -- a fields table in the hands of a script may take any name
            { name = 'direct',
              { function() b:getFieldsTable().direct = method('direct') end, 'direct', 'base' },
              { function() b:getFieldsTable().direct = nil end, 'base', 'base' } },
        }
        for _, case in ipairs(cases) do
            local name = case.name
            TestWidget[name] = method('base')
            eq(answer(b, name), 'base', name .. ' at first')
            eq(answer(b, name), 'base', name .. ' again')
            -- only an object of the class is answered from the methods
            eq(TestButton_mt.__index(io.stdout, name), nil, name .. ' of a foreign userdata')
            eq(setmetatable({}, TestButton_mt)[name], nil, name .. ' of a table with the class metatable')
            for i, step in ipairs(case) do
                step[1]()
                eq(answer(b, name), step[2], name .. ' step ' .. i)
                eq(answer(other, name), step[3], name .. ' step ' .. i .. ' of the other object')
            end
        end

    )");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A userdata whose object a script took out by hand answers no remembered method.
TEST_F(LuaObjectTest, ReleasedObjectsAnswerNoMethod)
{
    // One lookup function serves both buttons, so its compiled loop must tell the emptied userdata
    // from a whole one although they share a metatable. The final __gc repeats the release on
    // purpose: the collector will finalize this userdata as well, and a second release of the
    // object would upset the count checked in TearDown.
    run(R"(
        local released, other = newButton(), newButton()
        local function lookup(o)
            local r
            for i = 1, 200 do r = o.getClassName end
            return r
        end
        eq(lookup(released), LuaObject.getClassName, 'before the release')
        TestButton_mt.__gc(released)
        eq(lookup(released), nil, 'after the release')
        eq(lookup(other), LuaObject.getClassName, 'another object after the release')
        check(getmetatable(released) == TestButton_mt, 'the class metatable')
        eq(released == other, false, 'a released object equals nothing')
        released.x = 1
        eq(released.x, nil, 'a released object stores nothing')
        raises(function() return LuaObject.getClassName(released) end, "attempt to cast a 'userdata' lua value to")
        TestButton_mt.__gc(released)
    )");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaObjectTest, GlobalFieldHandlers)
{
    // These handlers take no self: callGlobalField passes just the given arguments.
    run(R"(
        g_session = {}
        function g_session.onText(text, n) received = text .. n end
        g_session.onMany = { function(a) first = a end, function(a) second = a end }
    )");
    // The explicit length of 3 keeps the zero byte and the 'y' after it, so the script joins the
    // text and 2 into four characters.
    g_lua.callGlobalField("g_session", "onText", std::string("x\0y", 3), 2);
    // Neither handler returns true, so both run.
    g_lua.callGlobalField("g_session", "onMany", true);
    // A missing field, and below it a missing global table, are skipped quietly and leave nothing
    // on the stack.
    g_lua.callGlobalField("g_session", "onMissing", 1);
    g_lua.callGlobalField("g_nothing", "onMissing", 1);
    EXPECT_EQ(g_lua.stackSize(), 0);
    run("eq(received, 'x\\0y2', 'text') eq(first, true, 'first') eq(second, true, 'second')");
}

TEST_F(LuaObjectTest, FieldsTableIsReleasedWithTheObject)
{
    // The table 'fields' has weak values, so it doesn't keep the fields table alive itself.
    // Storing w.x first matters: without a stored field getFieldsTable() would give nil and the
    // last check would pass without testing anything.
    run(R"(
        local w = newWidget()
        local fields = setmetatable({}, { __mode = 'v' })
        w.x = {}
        fields[1] = w:getFieldsTable()
        w = nil
        collect()
        eq(fields[1], nil, 'the object took its fields table along')
    )");
    run("theWidget().x = 1");
    // Here the object lives on and just gives up its fields, so a later read finds nothing rather
    // than failing.
    m_widget->releaseLuaFieldsTable();
    EXPECT_FALSE(m_widget->hasFieldsTable());
    run("eq(theWidget().x, nil, 'released field')");
}

// EXPECT_DEATH runs the push in a child process and matches its standard error against a regular
// expression, which is why the plus signs and the question mark are escaped. The test process
// itself carries on and tears down normally.
TEST_F(LuaObjectTest, PushingAnUndeclaredClassIsFatal)
{
    // The logger writes fatal messages to standard error before the process ends.
    EXPECT_DEATH(g_lua.pushObject(LuaObjectPtr(new TestUndeclared)),
                 "metatable for class 'TestUndeclared' not found, did you bind the C\\+\\+ class\\?");
}

} // namespace
