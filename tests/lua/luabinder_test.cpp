// Native functions and classes bound to scripts, called from Lua chunks that assert in Lua.
#include <gtest/gtest.h>

#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "lua/luabinder.h"
#include "markup/qvmlnode.h"
#include "stdext/color.h"
#include "stdext/exception.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// Script class names are native class names, so the test classes live at global scope.
class BindBase : public LuaObject {
public:
    // BindDerived has no constructor of its own and relies on this default, so a derived object
    // starts at 0 until a script calls setValue.
    explicit BindBase(int value = 0) : m_value(value) {}
    // Bound through &BindBase::kind. A call through a pointer to a virtual member still picks the
    // override, so BindBase.kind(derived) answers "derived".
    virtual std::string kind() const { return "base"; }
    int getValue() const { return m_value; }
    void setValue(int value) { m_value = value; }
    int sum(int a, int b) const { return m_value + a + b; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    // The count includes the reference the running call holds, so a script that keeps one userdata
    // reads 2, not 1.
    int uses() const { return getUseCount(); }
    // What f does to the script's hold on this object must not end it before the value is read.
    int readAfter(const std::function<void()>& f)
    {
        f();
        // The script may have released its userdata inside f. This read then reaches a live object
        // only because the member call holds a reference of its own.
        return m_value;
    }
    // Works the stack itself: reports how many arguments are left after the object.
    int countArgs(LuaInterface* lua)
    {
        // Counted before the push below, so the result does not count itself. A trailing nil is an
        // argument too: o:countArgs(1, nil) gives 2.
        int n = lua->stackSize();
        lua->pushInteger(n);
        return 1;
    }

private:
    int m_value;
    std::string m_name;
};

// One override and one member that BindBase lacks: enough to tell virtual dispatch, inherited
// members and a refused base object apart.
class BindDerived : public BindBase {
public:
    std::string kind() const override { return "derived"; }
    int extra() const { return 7; }
};

// A sibling of BindBase under LuaObject. Its objects are proper engine objects of the wrong class,
// so they arrive as null, whereas a number or a table fails the cast itself.
class BindOther : public LuaObject {};

typedef stdext::shared_object_ptr<BindBase> BindBasePtr;
typedef stdext::shared_object_ptr<BindDerived> BindDerivedPtr;

// Not a LuaObject: it has no reference count and never becomes a userdata. Scripts reach it only
// through functions bound together with its address.
class BindCounter {
public:
    // Returns the new total, not the amount added: after clear(), add(2) gives 2 and add(3) then
    // gives 5.
    int add(int by) { return m_count += by; }
    int get() const { return m_count; }
    // Not bound to scripts. The counter outlives each test, so SetUp calls this to stop one test's
    // total from reaching the next.
    void clear() { m_count = 0; }

private:
    int m_count = 0;
};

// Static storage keeps the address given to addSingletonBinding valid through each start and stop
// of the engine.
BindCounter g_bindCounter;

// A value type whose conversions are declared after the binder, as the game's types are.
struct BindSpot {
    int x = 0, y = 0;
};

// Has to stand in the namespace of BindSpot, here the global one: a template in a header included
// earlier finds a later overload only through argument-dependent lookup. The return value is the
// number of values left on the stack, one table.
int pushLuaValue(const BindSpot& spot)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(spot.x);
    // Takes the integer off the stack and stores it in the table below, so the table is on top
    // again for the next field.
    g_lua.setField("x");
    g_lua.pushInteger(spot.y);
    g_lua.setField("y");
    return 1;
}

// Returning false is how a type refuses a value, and the caller turns it into the "attempt to
// cast" error. A missing argument is nil and is refused as well, so mirrorSpot() raises where
// echoPoint() gives a neutral point.
bool castLuaValue(int index, BindSpot& spot)
{
    if(!g_lua.isTable(index))
        return false;
    g_lua.getField("x", index);
    // Popping before the next getField keeps the stack level, so a negative index such as -1 still
    // means the same table on the second read.
    spot.x = g_lua.popInteger();
    g_lua.getField("y", index);
    spot.y = g_lua.popInteger();
    return true;
}

namespace {

// Callbacks that outlive the native call that received them. They do not keep the script function
// alive: that stays the script's duty.
std::vector<std::function<void()>> heldCallbacks;
// Three parameters of different types, to show that native arguments reach a held script function
// in order.
std::vector<std::function<void(Fw::LogLevel, const std::string&, int64_t)>> heldLogCallbacks;
// Filled by the listener set in SetUp, for errors only, and emptied by takeErrors.
std::vector<std::string> loggedErrors;

// Echo functions, one per argument type.
bool echoBool(bool v)
{
    return v;
}
int echoInt(int v)
{
    return v;
}
// The value is already narrowed when it gets here: 300 arrives as 300 - 256 = 44, and -1 as 255.
uint8_t echoU8(uint8_t v)
{
    return v;
}
uint16_t echoU16(uint16_t v)
{
    return v;
}
// Reduced modulo 2^32: -1 arrives as 4294967295 and 4294967296 as 0.
uint32_t echoU32(uint32_t v)
{
    return v;
}
// Lua numbers are doubles, which hold each integer exactly only up to 2^53, the value the
// conversion test sends through here.
uint64_t echoU64(uint64_t v)
{
    return v;
}
float echoFloat(float v)
{
    return v;
}
double echoDouble(double v)
{
    return v;
}
std::string echoString(std::string v)
{
    return v;
}
// The result refers to the argument itself, so it has to be pushed while the converted arguments
// still live.
const std::string& echoStringRef(const std::string& v)
{
    return v;
}
// Enumerators cross as plain numbers, with a fraction cut off: 4.5 comes back as 4.
Fw::LogLevel echoEnum(Fw::LogLevel v)
{
    return v;
}
std::vector<std::string> echoStrings(const std::vector<std::string>& v)
{
    return v;
}
// An object of another class arrives as a null pointer and goes back as nil. A derived object
// comes back as the same script object.
BindBasePtr echoObject(const BindBasePtr& v)
{
    return v;
}
Point echoPoint(const Point& v)
{
    return v;
}
Size echoSize(const Size& v)
{
    return v;
}
Rect echoRect(const Rect& v)
{
    return v;
}
Color echoColor(const Color& v)
{
    return v;
}
// Gives false for any table that converts. A nil does not get this far, since the cast to a node
// refuses it.
bool isNullNode(const QVMLNodePtr& v)
{
    return !v;
}
// Swapping the fields proves that the value went through native code: {x = 1, y = 2} has to come
// back as {x = 2, y = 1}, which the script's own table could not pass for.
BindSpot mirrorSpot(const BindSpot& v)
{
    return BindSpot{v.y, v.x};
}
std::vector<BindBasePtr> echoObjects(const std::vector<BindBasePtr>& v)
{
    return v;
}

// A parameter taken by modifiable reference works on the binder's copy.
int bumpCopy(int& v)
{
    // The raised copy is the result: a script that passes v = 5 gets 6 and still has v == 5.
    return ++v;
}
// Each element becomes a Lua result of its own, so select("#", ...) counts 3 and not one table.
std::tuple<int, std::string, bool> threeResults(int v)
{
    return {v, "two", true};
}
// Has to reach the script as an empty table; a nil would break scripts that loop over the result.
std::vector<int> emptyList()
{
    return {};
}
// A null object is still one result, nil, whereas doNothing returns no result at all.
BindBasePtr nullObject()
{
    return nullptr;
}
void doNothing() {}
// Calls itself through the binder, so its own call counts: straight from a chunk it gives 1.
int depth()
{
    return g_lua.getNativeCallDepth();
}
// The two parameter types differ so that the type named in a cast error tells which argument was
// converted first.
int twoParams(int a, double b)
{
    return a + static_cast<int>(b);
}

// Thrown by the function itself and not by the binder; the script sees the text behind "C++ call
// failed: ".
void throwStdext(const std::string& what)
{
    throw stdext::exception(what);
}
void throwStd(const std::string& what)
{
    throw std::runtime_error(what);
}
// The error the binder itself raises for bad arguments, thrown here from a function body. It
// brings its own "LUA ERROR: " prefix, which stays behind "C++ call failed: ".
void throwCast()
{
    throw LuaBadValueCastException("nil", "class Position");
}

// Calls a script function from native code, so native calls nest.
int callBack(const std::function<void()>& f)
{
    // An error inside the script function is logged by the held function and not thrown here, so
    // the next line still runs and pcall(callBack, ...) succeeds.
    f();
    // The inner calls have ended by now, so this is the level of this call alone: 1 from a chunk,
    // even when the script function saw 2.
    return g_lua.getNativeCallDepth();
}

// A nil argument is accepted and stored as an empty std::function, so a stored entry has to be
// tested before it may be called.
void hold(const std::function<void()>& f)
{
    heldCallbacks.push_back(f);
}
void holdLog(const std::function<void(Fw::LogLevel, const std::string&, int64_t)>& f)
{
    heldLogCallbacks.push_back(f);
}

// Gives each test an engine of its own: SetUp starts it and binds the functions and classes above,
// TearDown ends it. A test may therefore rebind names or remove globals without harm to the next.
class LuaBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Delivers log callbacks that are still queued before the lists are cleared and the
        // listener is set, so that an earlier test's messages are not counted here.
        g_dispatcher.poll();
        // The class tables and bindings below live in the Lua state, so the engine has to run
        // first and they have to be made anew for each test.
        g_lua.init();
        g_bindCounter.clear();
        heldCallbacks.clear();
        heldLogCallbacks.clear();
        loggedErrors.clear();
        // Captures nothing and writes to a list at namespace scope, so it may run at any later
        // poll without outliving its data.
        g_logger.setOnLog([](Fw::LogLevel level, const std::string& message, int64_t) {
            if(level == Fw::LogError)
                loggedErrors.push_back(message);
        });

        // Declared ahead of BindDerived, which names it as its base.
        declareLuaClass<BindBase, LuaObject>();
        // The int parameter fixes how many arguments are used: create() builds with 0, and in
        // create(4, {}, {}) the tables are dropped unconverted.
        addStaticBinding<BindBase>("create", [](int value) { return BindBasePtr(new BindBase(value)); });
        addMemberBinding<BindBase>("kind", &BindBase::kind);
        addMemberBinding<BindBase>("getValue", &BindBase::getValue);
        addMemberBinding<BindBase>("setValue", &BindBase::setValue);
        addMemberBinding<BindBase>("sum", &BindBase::sum);
        addMemberBinding<BindBase>("getName", &BindBase::getName);
        addMemberBinding<BindBase>("setName", &BindBase::setName);
        addMemberBinding<BindBase>("countArgs", &BindBase::countArgs);
        addMemberBinding<BindBase>("uses", &BindBase::uses);
        addMemberBinding<BindBase>("readAfter", &BindBase::readAfter);
        declareLuaClass<BindDerived, BindBase>();
        addMemberBinding<BindDerived>("extra", &BindDerived::extra);
        // Declared by the base, filed under the derived class.
        addMemberBinding<BindDerived>("baseValue", &BindBase::getValue);
        declareLuaClass<BindOther, LuaObject>();
        // Taking the LuaInterface means the function works the stack itself: nothing is converted
        // for it, and it returns the number of results.
        addStaticBinding<BindOther>("make", [](LuaInterface* lua) {
            // Drops whatever the script passed, so that the object pushed next is the only value
            // on the stack.
            lua->pop(lua->stackSize());
            pushLuaValue(stdext::make_shared_object<BindOther>());
            return 1;
        });
        // The unary plus turns the lambda into a plain function pointer, so this registration
        // covers that form while "create" above covers a lambda object.
        addStaticBinding<BindDerived>(
            "make", +[]() { return BindDerivedPtr(new BindDerived); });

        g_lua.registerSingletonClass("g_bindCounter");
        // The object is bound in with the member, so scripts call with a dot and pass no object.
        // In g_bindCounter.add(g_bindCounter, 1) the table is taken for the number and refused.
        addSingletonBinding("g_bindCounter", "add", &BindCounter::add, &g_bindCounter);
        addSingletonBinding("g_bindCounter", "get", &BindCounter::get, &g_bindCounter);

        addGlobalBinding("echoBool", &echoBool);
        addGlobalBinding("echoInt", &echoInt);
        addGlobalBinding("echoU8", &echoU8);
        addGlobalBinding("echoU16", &echoU16);
        addGlobalBinding("echoU32", &echoU32);
        addGlobalBinding("echoU64", &echoU64);
        addGlobalBinding("echoFloat", &echoFloat);
        addGlobalBinding("echoDouble", &echoDouble);
        addGlobalBinding("echoString", &echoString);
        addGlobalBinding("echoStringRef", &echoStringRef);
        addGlobalBinding("echoEnum", &echoEnum);
        addGlobalBinding("echoStrings", &echoStrings);
        addGlobalBinding("echoObject", &echoObject);
        addGlobalBinding("echoPoint", &echoPoint);
        addGlobalBinding("echoSize", &echoSize);
        addGlobalBinding("echoRect", &echoRect);
        addGlobalBinding("echoColor", &echoColor);
        addGlobalBinding("isNullNode", &isNullNode);
        addGlobalBinding("mirrorSpot", &mirrorSpot);
        addGlobalBinding("echoObjects", &echoObjects);
        addGlobalBinding("bumpCopy", &bumpCopy);
        addGlobalBinding("threeResults", &threeResults);
        addGlobalBinding("emptyList", &emptyList);
        addGlobalBinding("nullObject", &nullObject);
        addGlobalBinding("doNothing", &doNothing);
        addGlobalBinding("depth", &depth);
        addGlobalBinding("twoParams", &twoParams);
        addGlobalBinding("throwStdext", &throwStdext);
        addGlobalBinding("throwStd", &throwStd);
        addGlobalBinding("throwCast", &throwCast);
        addGlobalBinding("callBack", &callBack);
        addGlobalBinding("hold", &hold);
        addGlobalBinding("holdLog", &holdLog);
        // The cast gives the null pointer a signature, so the binder still converts one int
        // argument and only then fails with bad_function_call.
        addGlobalBinding("nullFunction", static_cast<int (*)(int)>(nullptr));
        loadChecks();
    }

    void TearDown() override
    {
        // Runs while the listener is still set, so that messages queued by this test are delivered
        // now and do not wait for another test.
        g_dispatcher.poll();
        // The held functions go before terminate, while the engine they belong to is still
        // running.
        heldCallbacks.clear();
        heldLogCallbacks.clear();
        // Detaches the listener, so that messages logged between tests are not collected.
        g_logger.setOnLog(nullptr);
        g_lua.terminate();
    }

    // The shared checks (check, eq, raises ...) every Lua test asserts with.
    static void loadChecks()
    {
        // QV_SOURCE_DIR comes from the build, so the checks are found whatever the working
        // directory is.
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/support/testing.lua", std::ios::binary);
        ASSERT_TRUE(in) << "tests/support/testing.lua is missing";
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named code.
        std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The leading @ marks the chunk name as a file name, so a failure inside the checks is
        // reported with testing.lua and its line.
        g_lua.loadBuffer(code, "@testing.lua");
        g_lua.protectedCall(0, 0);
    }

    static void run(const std::string& chunk)
    {
        // A failed check raises a Lua error, which ends the chunk at that point and arrives here
        // as a LuaException.
        try {
            g_lua.loadBuffer(chunk, "=test");
            g_lua.protectedCall(0, 0);
        } catch(const LuaException& e) {
            // Marks the test as failed but lets it go on, so the native expectations after run()
            // are still evaluated.
            ADD_FAILURE() << e.what();
        }
    }

    // Log callbacks arrive through the dispatcher.
    static std::vector<std::string> takeErrors()
    {
        g_dispatcher.poll();
        std::vector<std::string> errors;
        // The swap also empties the shared list, so a second call returns only the errors logged
        // since the first.
        errors.swap(loggedErrors);
        return errors;
    }
};

// Two kinds of failure have to stay apart. A nil object and an object of an unrelated class share
// the "passed object is nil" text, while a value that is no object at all, such as 5, gets a cast
// error naming its Lua type. Passing BindBase.getValue straight to raises calls it with no
// arguments, which has to read the same as an explicit nil.
TEST_F(LuaBinderTest, FailuresReachScriptsWithTheirTexts)
{
    run(R"(
        local nilText = "C++ call failed: LUA ERROR:\nfailed to call a member function because the passed object is nil\nstack traceback:"
        raises(function() return BindBase.getValue(nil) end, nilText)
        raises(BindBase.getValue, nilText)
        raises(function() return BindBase.sum(BindOther.make(), 1, 2) end, nilText)
        raises(function() return BindDerived.extra(BindBase.create()) end, nilText)
        raises(function() return BindBase.getValue(5) end, "C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to '")
        raises(function() return echoInt({}) end, "C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'int'\nstack traceback:")
        raises(function() return echoInt(true) end, "attempt to cast a 'boolean' lua value to 'int'")
        raises(function() return echoInt("12abc") end, "attempt to cast a 'string' lua value to 'int'")
        raises(echoStrings, "attempt to cast a 'nil' lua value to '")
        raises(function() return hold("f") end, "attempt to cast a 'string' lua value to 'class std::function<void ()>'")
        raises(function() return throwStdext("boom") end, "C++ call failed: boom\nstack traceback:")
        raises(function() return throwStd("standard boom") end, "C++ call failed: standard boom\nstack traceback:")
        raises(throwCast, "C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'class Position'")
        -- the arguments are converted before the missing function is found
        raises(function() return nullFunction({}) end, "attempt to cast a 'table' lua value to 'int'")
        raises(function() return nullFunction(1) end, "C++ call failed: bad_function_call")
        -- a failing call leaves nothing of itself: the next one works
        eq(echoInt(3), 3)
    )");
}

// Missing arguments are filled with nil and surplus ones dropped before conversion, so the table
// in echoInt(5, {}, ...) raises nothing. With an object built from 10, sum(1) is 10 + 1 + 0 = 11
// and sum(1, 2, {}) is 13. countArgs bypasses this fitting and sees the arguments as they were
// passed, less the object.
TEST_F(LuaBinderTest, ArgumentsAreFittedToTheParameterCount)
{
    run(R"(
        eq(echoInt(), 0)
        eq(echoBool(), false)
        eq(echoString(), "")
        eq(echoObject(), nil)
        eq(echoSize().width, -1)
        eq(echoColor().a, 255)
        eq(echoDouble(), 0)
        eq(echoU64(), 0)
        eq(echoU8(), 0)
        eq(echoEnum(), 0)
        eq(echoInt(5, {}, "surplus values are not converted"), 5)
        doNothing(1, 2, {})
        local o = BindBase.create(10)
        eq(o:sum(1), 11)
        eq(o:sum(1, 2, {}), 13)
        -- "create" takes its one argument and drops the rest
        eq(BindBase.create(4, {}, {}):getValue(), 4)
        eq(BindBase.create():getValue(), 0)
        eq(o:countArgs(1, nil), 2)
        eq(o:countArgs(), 0)
        raises(function() return BindBase.countArgs(nil) end, "passed object is nil")
        raises(function() return BindBase.countArgs(1) end, "attempt to cast a 'number' lua value to '")
        raises(BindBase.countArgs, "attempt to cast a 'no value' lua value to '")
    )");
}

// Scripts can see the order through the error they get: twoParams({}, {}) names 'double', the type
// of the second parameter. In sum(nil, 1, true) the boolean is reported and not the nil object,
// because the object comes last.
TEST_F(LuaBinderTest, ArgumentsAreConvertedLastFirst)
{
    run(R"(
        -- of two bad arguments, the later one is reported
        raises(function() return twoParams({}, {}) end, "to 'double'")
        raises(function() return twoParams({}, 1) end, "to 'int'")
        -- every argument is converted before the object is tested
        raises(function() return BindBase.sum(nil, 1, true) end, "attempt to cast a 'boolean' lua value to 'int'")
        raises(function() return BindBase.sum(5, 1, true) end, "to 'int'")
        raises(function() return BindBase.sum(5, 1, 2) end, "attempt to cast a 'number' lua value to '")
    )");
}

// Each row is a function, its argument and the expected result. Rows are read by index, so a nil
// argument in the middle does no harm. Zero is the delicate result, since text that is no number
// also reads as zero: "0" and 0.5 have to give 0, while "x", {} and false have to raise.
TEST_F(LuaBinderTest, ScalarConversionsFollowTheCallPath)
{
    run(R"(
        local cases = {
            {echoInt, 2.9, 2}, {echoInt, -2.9, -2}, {echoInt, "12", 12}, {echoInt, nil, 0},
            {echoU8, 300, 44}, {echoU8, -1, 255}, {echoU16, -1, 65535},
            {echoU32, -1, 4294967295}, {echoU32, 4294967296, 0}, {echoU32, 4294967295, 4294967295},
            {echoU64, 2^53, 2^53}, {echoFloat, 0.5, 0.5}, {echoDouble, "1.25", 1.25},
            {echoBool, 0, true}, {echoBool, "", true}, {echoBool, false, false},
            {echoString, 42, "42"}, {echoString, {}, ""}, {echoString, true, ""}, {echoString, "a\0b", "a\0b"},
            {echoStringRef, "kept", "kept"}, {echoEnum, 3, 3}, {echoEnum, 4.5, 4},
            -- a value read as zero is looked at again: these are numbers
            {echoInt, 0.5, 0}, {echoInt, -0.9, 0}, {echoInt, "0", 0}, {echoU8, 256, 0},
            {echoU64, 0.5, 0}, {echoDouble, 0, 0}, {echoFloat, "0", 0}, {echoU32, "-0", 0},
        }
        for i, c in ipairs(cases) do
            eq(c[1](c[2]), c[3], "case " .. i)
        end
        eq(bumpCopy(5), 6)
        local v = 5
        eq(bumpCopy(v), 6)
        eq(v, 5)
        for _, f in ipairs({echoU8, echoEnum, echoU64, echoDouble, echoFloat}) do
            raises(function() return f("x") end, "attempt to cast a 'string' lua value to '")
            raises(function() return f({}) end, "attempt to cast a 'table' lua value to '")
            raises(function() return f(false) end, "attempt to cast a 'boolean' lua value to '")
        end
        local list = echoStrings({"a", 2, "c"})
        eq(#list, 3)
        eq(list[2], "2")
    )");
}

// The helper same compares in both directions, so a missing field and an extra one both fail. A
// missing colour is opaque white, but a colour table without "a" gets alpha 0. In nested(n) the
// outermost table is level 1 and the loop adds n - 1 more, so 1024 is the deepest table accepted
// and 1025 the first refused.
TEST_F(LuaBinderTest, ValueTypesConvertThroughTheirOwnCasts)
{
    run(R"(
        local function same(t, u)
            for k, v in pairs(t) do if u[k] ~= v then return false end end
            for k, v in pairs(u) do if t[k] ~= v then return false end end
            return true
        end
        -- missing arguments read as each type's neutral value
        local cases = {
            {echoPoint, nil, {x = 0, y = 0}}, {echoSize, nil, {width = -1, height = -1}},
            {echoRect, nil, {x = 0, y = 0, width = 0, height = 0}}, {echoColor, nil, {r = 255, g = 255, b = 255, a = 255}},
            {echoPoint, "10 20", {x = 10, y = 20}}, {echoPoint, {x = 5}, {x = 5, y = 0}},
            {echoRect, "1 2 3 4", {x = 1, y = 2, width = 3, height = 4}},
            {echoColor, {r = 255, g = 0, b = 0}, {r = 255, g = 0, b = 0, a = 0}},
            {mirrorSpot, {x = 1, y = 2}, {x = 2, y = 1}},
        }
        for i, c in ipairs(cases) do
            eq(same(c[3], c[1](c[2])), true, "case " .. i)
        end
        raises(function() return echoPoint("10 20 ") end, "attempt to cast a 'string' lua value to 'class TPoint<int>'")
        raises(function() return echoRect(true) end, "attempt to cast a 'boolean' lua value to '")
        raises(isNullNode, "attempt to cast a 'nil' lua value to '")
        local loop = {a = {}}
        loop.a.back = loop
        raises(function() return isNullNode(loop) end, "attempt to cast a 'table' lua value to 'class stdext::shared_object_ptr<QVMLNode>': "
                    .. "a markup table cannot contain itself")
        eq(isNullNode({a = 1}), false)
        -- nesting is bounded in every build, far below what the C stack could take
        local function nested(n)
            local top = {}
            local t = top
            for i = 2, n do t.c = {} t = t.c end
            return top
        end
        eq(isNullNode(nested(1024)), false)
        for _, depth in ipairs({1025, 100000}) do
            raises(function() return isNullNode(nested(depth)) end, "attempt to cast a 'table' lua value to 'class stdext::shared_object_ptr<QVMLNode>': "
                        .. "markup tables nest at most 1024 levels deep")
        end
        -- the reason belongs to the refused table only
        raises(function() return isNullNode(nil) end, "lua value to 'class stdext::shared_object_ptr<QVMLNode>'\nstack")
        raises(mirrorSpot, "attempt to cast a 'nil' lua value to 'class BindSpot'")
    )");
}

// select("#", ...) tells "no result" from "one nil", which a comparison with nil cannot. The first
// element of the list has to come back as the very object that went in, not as an equal copy.
TEST_F(LuaBinderTest, ResultsArePushedByTheirType)
{
    run(R"(
        local a, b, c = threeResults(1)
        eq(a, 1) eq(b, "two") eq(c, true)
        eq(select("#", threeResults(1)), 3)
        eq(select("#", doNothing()), 0)
        eq(select("#", nullObject()), 1)
        eq(nullObject(), nil)
        local empty = emptyList()
        eq(type(empty), "table")
        eq(next(empty), nil)
        local o = BindBase.create(1)
        local list = echoObjects({o, BindBase.create(2)})
        eq(#list, 2)
        eq(list[1] == o, true)
        eq(list[2]:getValue(), 2)
        o:setName("named")
        eq(o:getName(), "named")
    )");
}

// The rounds call one member on a derived, a base and an unrelated object in turn, so a class test
// whose answer was remembered from the previous object would fail here. io.stdout and
// newproxy(true) are userdata that the engine did not make, and they have to be refused by the
// cast.
TEST_F(LuaBinderTest, MembersAcceptObjectsOfTheirDeclaringClass)
{
    run(R"(
        local base, derived, other = BindBase.create(3), BindDerived.make(), BindOther.make()
        derived:setValue(8)
        -- declared by the base and filed under the derived class: a base object is accepted
        eq(BindDerived.baseValue(base), 3)
        eq(derived:baseValue(), 8)
        raises(function() return BindDerived.baseValue(other) end, "passed object is nil")
        raises(function() return BindDerived.extra(base) end, "passed object is nil")
        eq(derived:extra(), 7)
        -- one member called on objects of several classes in turn tells each of them every time
        for round = 1, 3 do
            eq(BindBase.getValue(derived), 8, 'derived, round ' .. round)
            eq(BindBase.getValue(base), 3, 'own class, round ' .. round)
            raises(function() return BindBase.getValue(other) end, "passed object is nil")
            eq(BindBase.getValue(derived), 8, 'derived again, round ' .. round)
        end
        -- an object of another class in a plain parameter arrives as null
        eq(echoObject(other), nil)
        eq(echoObject(derived) == derived, true)
        raises(function() return echoObject({}) end, "attempt to cast a 'table' lua value to '")
        -- a number stays a number in the message; a userdata not of the engine is no object
        raises(function() return echoObject(5) end, "attempt to cast a 'number' lua value to '")
        raises(function() return BindBase.sum(5) end, "attempt to cast a 'number' lua value to '")
        raises(function() return echoObject(io.stdout) end, "attempt to cast a 'userdata' lua value to '")
        raises(function() return BindBase.getValue(newproxy(true)) end, "attempt to cast a 'userdata' lua value to '")
    )");
}

// A member call holds one reference to its object for as long as it runs, whether the object is
// of the member's own class or of a derived one.
TEST_F(LuaBinderTest, MembersHoldTheirObjectWhileTheyRun)
{
    // Calling __gc by hand gives up the userdata's reference in the middle of the call, which
    // leaves the call's own as the last: the count of 2 falls to 1, not 0. The emptied userdata is
    // then refused by the cast, a different error from the one for a nil object.
    run(R"(
        local base, derived = BindBase.create(9), BindDerived.make()
        eq(base:uses(), 2, 'the userdata and the call')
        eq(derived:uses(), 2, 'of a derived class')
        eq(BindBase.uses(base, 'surplus'), 2, 'called with a dot')
        -- the script takes the object out of the very userdata the member was called on
        eq(base:readAfter(function() BindBase_mt.__gc(base) collectgarbage() end), 9, 'read after the release')
        raises(function() return BindBase.getValue(base) end, "attempt to cast a 'userdata' lua value to '")
        derived:setValue(4)
        eq(derived:readAfter(function() BindDerived_mt.__gc(derived) collectgarbage() end), 4, 'derived')
    )");
}

// Each class owns three globals: the method table, name_fieldmethods and name_mt. Inherited
// members are the same function values, found through the base, not copies bound again. An
// inherited "create" still builds its own class, so BindDerived.create(6) yields a BindBase.
TEST_F(LuaBinderTest, ClassesInheritThroughTheirTables)
{
    run(R"(
        for _, name in ipairs({"BindBase", "BindDerived", "BindOther"}) do
            eq(type(_G[name]), "table", name)
            eq(type(_G[name .. "_fieldmethods"]), "table", name)
            eq(type(_G[name .. "_mt"]), "table", name)
            eq(_G[name .. "_mt"].methods, _G[name], name)
        end
        local derived = BindDerived.make()
        eq(derived:getClassName(), "BindDerived")
        -- virtual members run the override of the object's class, whichever table reached them
        eq(derived:kind(), "derived")
        eq(BindBase.kind(derived), "derived")
        eq(BindBase.create():kind(), "base")
        eq(BindDerived.getValue, BindBase.getValue)
        eq(derived.getValue, BindBase.getValue)
        -- a class without its own "create" answers with its base's
        local made = BindDerived.create(6)
        eq(made:getClassName(), "BindBase")
        eq(made:getValue(), 6)
        eq(BindOther.create, nil)
    )");
}

TEST_F(LuaBinderTest, ARepeatedNameReplacesTheFirstBinding)
{
    // The replacement returns a string where the first binding returned a number, so the result
    // alone tells which of the two ran.
    addMemberBinding<BindBase>("getValue", &BindBase::kind);
    // With echoString behind the name, echoInt(7) gives the text "7". The test's eq has to tell it
    // from the number 7.
    addGlobalBinding("echoInt", &echoString);
    run(R"(
        eq(BindBase.create(4):getValue(), "base")
        eq(echoInt(7), "7")
        local count = 0
        for k in pairs(BindBase) do if k == "getValue" then count = count + 1 end end
        eq(count, 1)
    )");
}

// The functions need no object from the script, so they work from a local or from another table
// too. The two additions run 2, then 2 + 3 = 5.
TEST_F(LuaBinderTest, SingletonFunctionsActOnTheirObject)
{
    run(R"(
        eq(g_bindCounter.add(2), 2)
        local add = g_bindCounter.add
        eq(add(3), 5)
        local elsewhere = {f = g_bindCounter.get}
        eq(elsewhere.f(), 5)
        -- with a colon the table takes the place of the argument, which is dropped
        raises(function() return g_bindCounter.add(g_bindCounter, 1) end, "attempt to cast a 'table' lua value to 'int'")
        eq(getmetatable(g_bindCounter), nil)
    )");
    // Read from the native side: the refused call in the chunk must not have added anything to the
    // 5.
    EXPECT_EQ(g_bindCounter.get(), 5);
}

// While n callBack calls are running, depth() reports n + 1. With 199 of them it returns 200, the
// deepest level allowed. The next callBack still starts, but the depth() inside it would be level
// 201 and is refused. That error is logged by the held function, so the outer callBack(again)
// returns normally and deepest stays 200.
TEST_F(LuaBinderTest, CallDepthCountsNestedCallsAndRecoversFromErrors)
{
    run(R"(
        eq(depth(), 1)
        local inner
        eq(callBack(function() inner = depth() end), 1)
        eq(inner, 2)
        raises(function() return throwStdext("x") end, "C++ call failed")
        raises(function() return throwStd("x") end, "C++ call failed")
        raises(BindBase.getValue, "passed object is nil")
        raises(function() return echoInt({}) end, "attempt to cast")
        eq(depth(), 1)
        -- a failure two native calls deep is logged by the held function; both calls end
        local ok = pcall(callBack, function() throwStdext("deep") end)
        eq(ok, true)
        ok = pcall(callBack, function() error("script") end)
        eq(ok, true)
        eq(depth(), 1)

        -- a bound function called again by the script it runs stops at the bound depth
        local deepest = 0
        local function again() deepest = depth() callBack(again) end
        callBack(again)
        eq(deepest, 200)
        eq(depth(), 1)
    )");
    // No native call is running here, so anything but 0 would mean that one of the failures above
    // left its level behind.
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaBinderTest, HeldFunctionsRunWhileScriptsKeepThem)
{
    run(R"(
        calls = {}
        kept = function() table.insert(calls, "kept") return 1, 2, 3 end
        hold(kept)
        holdLog(function(level, message, time) table.insert(calls, level .. message .. time) end)
        hold(nil)
        hold(function() error("inside") end)
    )");
    // Fatal on purpose, since the lines below index the list.
    ASSERT_EQ(heldCallbacks.size(), 3u);
    // The entry made by hold(nil) is an empty std::function and tests false.
    EXPECT_FALSE(heldCallbacks[1]);
    // The function called next returns three values that a void signature has no use for;
    // comparing with this height shows that they were removed.
    int top = g_lua.stackSize();
    heldCallbacks[0]();
    EXPECT_EQ(g_lua.stackSize(), top);
    // The script joins its arguments, so level 2, "text" and 12 have to arrive in this order to
    // give "2text12".
    heldLogCallbacks.at(0)(Fw::LogWarning, "text", 12);
    // The script error must not come out of this call as an exception: it goes to the log and is
    // picked up by takeErrors below.
    heldCallbacks[2]();
    EXPECT_EQ(g_lua.stackSize(), top);
    run(R"(
        eq(calls[1], "kept")
        eq(calls[2], "2text12")
    )");
    std::vector<std::string> errors = takeErrors();
    // Of the functions called above only the failing one may log, so a second entry would be a
    // failure of the others.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("ERROR: lua function callback failed: LUA ERROR:\n"), 0u) << errors[0];
    EXPECT_NE(errors[0].find("inside"), std::string::npos) << errors[0];
}

// The engine builds its table of held functions itself: scripts may replace or remove any global.
TEST_F(LuaBinderTest, HeldFunctionsNeedNoScriptGlobals)
{
    // setmetatable is saved in a local first, because the last line still needs it to strip the
    // metatable from _G after the global itself is gone.
    run(R"(
        local realSetmetatable = setmetatable
        setmetatable = nil
        getfenv = nil
        hold(function() ranWithoutGlobals = true end)
        realSetmetatable(_G, nil)
    )");
    ASSERT_EQ(heldCallbacks.size(), 1u);
    heldCallbacks[0]();
    run("eq(ranWithoutGlobals, true)");
    // The function ran, and nothing was logged on the way there.
    EXPECT_TRUE(takeErrors().empty());
}

// The first function has no script reference and may be collected; the second is kept by the
// global "kept". Expiry shows only when a function is called, as a logged error and not as an
// exception.
TEST_F(LuaBinderTest, HeldFunctionsExpireOnceCollected)
{
    run(R"(
        hold(function() expired = false end)
        kept = function() keptRan = true end
        hold(kept)
    )");
    ASSERT_EQ(heldCallbacks.size(), 2u);
    // The copy outlives the erased original, so the expired state has to work through any copy of
    // the callback.
    std::function<void()> copy = heldCallbacks[0];
    heldCallbacks.erase(heldCallbacks.begin());
    // A full collection makes the expiry certain instead of leaving it to the collector's timing.
    g_lua.collectGarbage();
    copy();
    // After the erase this is the second function, still reachable through "kept", so it has to
    // run as usual.
    heldCallbacks[0]();
    std::vector<std::string> errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find(
                  "ERROR: lua function callback failed: LUA ERROR: attempt to call an expired lua function from C++,"
                  "did you forget to hold a reference for that function?"),
              0u)
        << errors[0];
    run(R"(
        eq(keptRan, true)
        eq(expired, nil)
    )");
    // The expired copy keeps its id: no function held later takes it over.
    const HeldLuaFunction* held = copy.target<HeldLuaFunction>();
    // target() gives null for any other callable type, so this also pins down that a converted
    // script function is held as a HeldLuaFunction.
    ASSERT_NE(held, nullptr);
    run("fresh = function() freshRan = true end");
    // Each round holds the same script function anew and drops it at the end of the round.
    // Repeating it gives a reused id many chances to show up.
    for(int i = 0; i < 20; ++i) {
        g_lua.getGlobal("fresh");
        std::function<void()> f;
        ASSERT_TRUE(castLuaValue(-1, f));
        g_lua.pop();
        // Were an id handed out again, calling the old copy would silently run an unrelated script
        // function.
        EXPECT_NE(f.target<HeldLuaFunction>()->id(), held->id());
    }
    // Called again after the new functions have come and gone: it still has to report its expiry
    // and must not run "fresh".
    copy();
    run("eq(freshRan, nil)");
    // Only one error, since takeErrors above already removed the first.
    EXPECT_EQ(takeErrors().size(), 1u);
}

} // namespace

// Every allocation of the process is counted while a test asks for it.
static long long allocations = 0;
// Switched on only around the code being measured, so that the test framework's own allocations
// stay out of the count.
static bool countingAllocations = false;

// A replacement of the global operator serves the whole program and has to stand at global scope,
// which is why the unnamed namespace is closed above and opened again below. The default array
// form calls this one, so arrays are counted too.
void* operator new(std::size_t size)
{
    if(countingAllocations)
        ++allocations;
    // A request for 0 bytes asks for 1, because malloc(0) may return null and would then be taken
    // for a failure.
    if(void* p = std::malloc(size ? size : 1))
        return p;
    // Callers of plain new do not test for null, so a failure has to leave as an exception.
    throw std::bad_alloc();
}
// Pairs with the malloc in operator new, so the two have to be replaced together.
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form, which compilers may call when they know the type; free needs no size.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Each of the 1000 rounds makes ten native calls, covering global functions, members and a
// singleton, so an allocation on any of these paths shows up in the count. Calls with strings or
// lists are left out, as their values may need memory.
TEST_F(LuaBinderTest, ScalarCallsAllocateNothing)
{
    // The object is made beforehand and kept in a global, so its allocation is not counted.
    run("object = BindBase.create(2)");
    // Loaded ahead of the count, which then covers only the running of the chunk and not its
    // compilation.
    g_lua.loadBuffer(R"(
        local n = 0
        for i = 1, 1000 do
            n = n + echoInt(i) + twoParams(i, 0.5) + object:sum(i, 1) + object:getValue()
            echoBool(true) echoU32(-1) echoFloat(1.5) echoEnum(2) doNothing(i)
            g_bindCounter.add(1)
        end
        assert(n > 0)
    )",
                     "=calls");
    allocations = 0;
    countingAllocations = true;
    g_lua.protectedCall(0, 0);
    // Switched off before the expectation, which may allocate itself.
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
}

} // namespace
