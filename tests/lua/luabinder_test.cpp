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
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// Script class names are native class names, so the test classes live at global scope.
class BindBase : public LuaObject {
public:
    explicit BindBase(int value = 0) : m_value(value) {}
    virtual std::string kind() const { return "base"; }
    int getValue() const { return m_value; }
    void setValue(int value) { m_value = value; }
    int sum(int a, int b) const { return m_value + a + b; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    // Works the stack itself: reports how many arguments are left after the object.
    int countArgs(LuaInterface* lua)
    {
        int n = lua->stackSize();
        lua->pushInteger(n);
        return 1;
    }

private:
    int m_value;
    std::string m_name;
};

class BindDerived : public BindBase {
public:
    std::string kind() const override { return "derived"; }
    int extra() const { return 7; }
};

class BindOther : public LuaObject {};

typedef stdext::shared_object_ptr<BindBase> BindBasePtr;
typedef stdext::shared_object_ptr<BindDerived> BindDerivedPtr;

class BindCounter {
public:
    int add(int by) { return m_count += by; }
    int get() const { return m_count; }
    void clear() { m_count = 0; }

private:
    int m_count = 0;
};

BindCounter g_bindCounter;

// A value type whose conversions are declared after the binder, as the game's types are.
struct BindSpot {
    int x = 0, y = 0;
};

int pushLuaValue(const BindSpot& spot)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(spot.x);
    g_lua.setField("x");
    g_lua.pushInteger(spot.y);
    g_lua.setField("y");
    return 1;
}

bool castLuaValue(int index, BindSpot& spot)
{
    if(!g_lua.isTable(index))
        return false;
    g_lua.getField("x", index);
    spot.x = g_lua.popInteger();
    g_lua.getField("y", index);
    spot.y = g_lua.popInteger();
    return true;
}

namespace {

std::vector<std::function<void()>> heldCallbacks;
std::vector<std::function<void(Fw::LogLevel, const std::string&, int64_t)>> heldLogCallbacks;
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
uint8_t echoU8(uint8_t v)
{
    return v;
}
uint16_t echoU16(uint16_t v)
{
    return v;
}
uint32_t echoU32(uint32_t v)
{
    return v;
}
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
const std::string& echoStringRef(const std::string& v)
{
    return v;
}
Fw::LogLevel echoEnum(Fw::LogLevel v)
{
    return v;
}
std::vector<std::string> echoStrings(const std::vector<std::string>& v)
{
    return v;
}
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
bool isNullNode(const QVMLNodePtr& v)
{
    return !v;
}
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
    return ++v;
}
std::tuple<int, std::string, bool> threeResults(int v)
{
    return {v, "two", true};
}
std::vector<int> emptyList()
{
    return {};
}
BindBasePtr nullObject()
{
    return nullptr;
}
void doNothing() {}
int depth()
{
    return g_lua.getNativeCallDepth();
}
int twoParams(int a, double b)
{
    return a + static_cast<int>(b);
}

void throwStdext(const std::string& what)
{
    throw stdext::exception(what);
}
void throwStd(const std::string& what)
{
    throw std::runtime_error(what);
}
void throwCast()
{
    throw LuaBadValueCastException("nil", "class Position");
}

// Calls a script function from native code, so native calls nest.
int callBack(const std::function<void()>& f)
{
    f();
    return g_lua.getNativeCallDepth();
}

void hold(const std::function<void()>& f)
{
    heldCallbacks.push_back(f);
}
void holdLog(const std::function<void(Fw::LogLevel, const std::string&, int64_t)>& f)
{
    heldLogCallbacks.push_back(f);
}

class LuaBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dispatcher.poll();
        g_lua.init();
        g_bindCounter.clear();
        heldCallbacks.clear();
        heldLogCallbacks.clear();
        loggedErrors.clear();
        g_logger.setOnLog([](Fw::LogLevel level, const std::string& message, int64_t) {
            if(level == Fw::LogError)
                loggedErrors.push_back(message);
        });

        declareLuaClass<BindBase, LuaObject>();
        addStaticBinding<BindBase>("create", [](int value) { return BindBasePtr(new BindBase(value)); });
        addMemberBinding<BindBase>("kind", &BindBase::kind);
        addMemberBinding<BindBase>("getValue", &BindBase::getValue);
        addMemberBinding<BindBase>("setValue", &BindBase::setValue);
        addMemberBinding<BindBase>("sum", &BindBase::sum);
        addMemberBinding<BindBase>("getName", &BindBase::getName);
        addMemberBinding<BindBase>("setName", &BindBase::setName);
        addMemberBinding<BindBase>("countArgs", &BindBase::countArgs);
        declareLuaClass<BindDerived, BindBase>();
        addMemberBinding<BindDerived>("extra", &BindDerived::extra);
        // Declared by the base, filed under the derived class.
        addMemberBinding<BindDerived>("baseValue", &BindBase::getValue);
        declareLuaClass<BindOther, LuaObject>();
        addStaticBinding<BindOther>("make", [](LuaInterface* lua) {
            lua->pop(lua->stackSize());
            pushLuaValue(stdext::make_shared_object<BindOther>());
            return 1;
        });
        addStaticBinding<BindDerived>(
            "make", +[]() { return BindDerivedPtr(new BindDerived); });

        g_lua.registerSingletonClass("g_bindCounter");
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
        addGlobalBinding("nullFunction", static_cast<int (*)(int)>(nullptr));
        run(R"(
            function expectError(expected, f, ...)
                local ok, err = pcall(f, ...)
                assert(not ok, "call did not fail, expected: " .. expected)
                if not string.find(err, expected, 1, true) then
                    error("error text:\n" .. err .. "\ndoes not hold:\n" .. expected, 2)
                end
                return err
            end
            function expectEq(expected, actual, what)
                if expected ~= actual then
                    error((what or "value") .. ": expected " .. tostring(expected) .. ", got " .. tostring(actual), 2)
                end
            end
        )");
    }

    void TearDown() override
    {
        g_dispatcher.poll();
        heldCallbacks.clear();
        heldLogCallbacks.clear();
        g_logger.setOnLog(nullptr);
        g_lua.terminate();
    }

    static void run(const std::string& chunk)
    {
        try {
            g_lua.loadBuffer(chunk, "=test");
            g_lua.protectedCall(0, 0);
        } catch(const LuaException& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // Log callbacks arrive through the dispatcher.
    static std::vector<std::string> takeErrors()
    {
        g_dispatcher.poll();
        std::vector<std::string> errors;
        errors.swap(loggedErrors);
        return errors;
    }
};

TEST_F(LuaBinderTest, FailuresReachScriptsWithTheirTexts)
{
    run(R"(
        local nilText = "C++ call failed: LUA ERROR:\nfailed to call a member function because the passed object is nil\nstack traceback:"
        expectError(nilText, BindBase.getValue, nil)
        expectError(nilText, BindBase.getValue)
        expectError(nilText, BindBase.sum, BindOther.make(), 1, 2)
        expectError(nilText, BindDerived.extra, BindBase.create())
        expectError("C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to '", BindBase.getValue, 5)
        expectError("C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'int'\nstack traceback:", echoInt, {})
        expectError("attempt to cast a 'boolean' lua value to 'int'", echoInt, true)
        expectError("attempt to cast a 'string' lua value to 'int'", echoInt, "12abc")
        expectError("attempt to cast a 'nil' lua value to '", echoStrings)
        expectError("attempt to cast a 'string' lua value to 'class std::function<void ()>'", hold, "f")
        expectError("C++ call failed: boom\nstack traceback:", throwStdext, "boom")
        expectError("C++ call failed: standard boom\nstack traceback:", throwStd, "standard boom")
        expectError("C++ call failed: LUA ERROR: attempt to cast a 'nil' lua value to 'class Position'", throwCast)
        -- the arguments are converted before the missing function is found
        expectError("attempt to cast a 'table' lua value to 'int'", nullFunction, {})
        expectError("C++ call failed: bad_function_call", nullFunction, 1)
        -- a failing call leaves nothing of itself: the next one works
        expectEq(3, echoInt(3))
    )");
}

TEST_F(LuaBinderTest, ArgumentsAreFittedToTheParameterCount)
{
    run(R"(
        expectEq(0, echoInt())
        expectEq(false, echoBool())
        expectEq("", echoString())
        expectEq(nil, echoObject())
        expectEq(-1, echoSize().width)
        expectEq(255, echoColor().a)
        expectEq(0, echoDouble())
        expectEq(0, echoU64())
        expectEq(0, echoU8())
        expectEq(0, echoEnum())
        expectEq(5, echoInt(5, {}, "surplus values are not converted"))
        doNothing(1, 2, {})
        local o = BindBase.create(10)
        expectEq(11, o:sum(1))
        expectEq(13, o:sum(1, 2, {}))
        -- "create" takes its one argument and drops the rest
        expectEq(4, BindBase.create(4, {}, {}):getValue())
        expectEq(0, BindBase.create():getValue())
        expectEq(2, o:countArgs(1, nil))
        expectEq(0, o:countArgs())
        expectError("passed object is nil", BindBase.countArgs, nil)
        expectError("attempt to cast a 'number' lua value to '", BindBase.countArgs, 1)
        expectError("attempt to cast a 'no value' lua value to '", BindBase.countArgs)
    )");
}

TEST_F(LuaBinderTest, ArgumentsAreConvertedLastFirst)
{
    run(R"(
        -- of two bad arguments, the later one is reported
        expectError("to 'double'", twoParams, {}, {})
        expectError("to 'int'", twoParams, {}, 1)
        -- every argument is converted before the object is tested
        expectError("attempt to cast a 'boolean' lua value to 'int'", BindBase.sum, nil, 1, true)
        expectError("to 'int'", BindBase.sum, 5, 1, true)
        expectError("attempt to cast a 'number' lua value to '", BindBase.sum, 5, 1, 2)
    )");
}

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
            expectEq(c[3], c[1](c[2]), "case " .. i)
        end
        expectEq(6, bumpCopy(5))
        local v = 5
        expectEq(6, bumpCopy(v))
        expectEq(5, v)
        for _, f in ipairs({echoU8, echoEnum, echoU64, echoDouble, echoFloat}) do
            expectError("attempt to cast a 'string' lua value to '", f, "x")
            expectError("attempt to cast a 'table' lua value to '", f, {})
            expectError("attempt to cast a 'boolean' lua value to '", f, false)
        end
        local list = echoStrings({"a", 2, "c"})
        expectEq(3, #list)
        expectEq("2", list[2])
    )");
}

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
            expectEq(true, same(c[3], c[1](c[2])), "case " .. i)
        end
        expectError("attempt to cast a 'string' lua value to 'class TPoint<int>'", echoPoint, "10 20 ")
        expectError("attempt to cast a 'boolean' lua value to '", echoRect, true)
        expectError("attempt to cast a 'nil' lua value to '", isNullNode)
        local loop = {a = {}}
        loop.a.back = loop
        expectError("attempt to cast a 'table' lua value to 'class stdext::shared_object_ptr<QVMLNode>': "
                    .. "a markup table cannot contain itself", isNullNode, loop)
        expectEq(false, isNullNode({a = 1}))
        -- nesting is bounded in every build, far below what the C stack could take
        local function nested(n)
            local top = {}
            local t = top
            for i = 2, n do t.c = {} t = t.c end
            return top
        end
        expectEq(false, isNullNode(nested(1024)))
        for _, depth in ipairs({1025, 100000}) do
            expectError("attempt to cast a 'table' lua value to 'class stdext::shared_object_ptr<QVMLNode>': "
                        .. "markup tables nest at most 1024 levels deep", isNullNode, nested(depth))
        end
        -- the reason belongs to the refused table only
        expectError("lua value to 'class stdext::shared_object_ptr<QVMLNode>'\nstack", isNullNode, nil)
        expectError("attempt to cast a 'nil' lua value to 'class BindSpot'", mirrorSpot)
    )");
}

TEST_F(LuaBinderTest, ResultsArePushedByTheirType)
{
    run(R"(
        local a, b, c = threeResults(1)
        expectEq(1, a) expectEq("two", b) expectEq(true, c)
        expectEq(3, select("#", threeResults(1)))
        expectEq(0, select("#", doNothing()))
        expectEq(1, select("#", nullObject()))
        expectEq(nil, nullObject())
        local empty = emptyList()
        expectEq("table", type(empty))
        expectEq(nil, next(empty))
        local o = BindBase.create(1)
        local list = echoObjects({o, BindBase.create(2)})
        expectEq(2, #list)
        expectEq(true, list[1] == o)
        expectEq(2, list[2]:getValue())
        o:setName("named")
        expectEq("named", o:getName())
    )");
}

TEST_F(LuaBinderTest, MembersAcceptObjectsOfTheirDeclaringClass)
{
    run(R"(
        local base, derived, other = BindBase.create(3), BindDerived.make(), BindOther.make()
        derived:setValue(8)
        -- declared by the base and filed under the derived class: a base object is accepted
        expectEq(3, BindDerived.baseValue(base))
        expectEq(8, derived:baseValue())
        expectError("passed object is nil", BindDerived.baseValue, other)
        expectError("passed object is nil", BindDerived.extra, base)
        expectEq(7, derived:extra())
        -- an object of another class in a plain parameter arrives as null
        expectEq(nil, echoObject(other))
        expectEq(true, echoObject(derived) == derived)
        expectError("attempt to cast a 'table' lua value to '", echoObject, {})
        -- a number stays a number in the message; a userdata not of the engine is no object
        expectError("attempt to cast a 'number' lua value to '", echoObject, 5)
        expectError("attempt to cast a 'number' lua value to '", BindBase.sum, 5)
        expectError("attempt to cast a 'userdata' lua value to '", echoObject, io.stdout)
        expectError("attempt to cast a 'userdata' lua value to '", BindBase.getValue, newproxy(true))
    )");
}

TEST_F(LuaBinderTest, ClassesInheritThroughTheirTables)
{
    run(R"(
        for _, name in ipairs({"BindBase", "BindDerived", "BindOther"}) do
            expectEq("table", type(_G[name]), name)
            expectEq("table", type(_G[name .. "_fieldmethods"]), name)
            expectEq("table", type(_G[name .. "_mt"]), name)
            expectEq(_G[name], _G[name .. "_mt"].methods, name)
        end
        local derived = BindDerived.make()
        expectEq("BindDerived", derived:getClassName())
        -- virtual members run the override of the object's class, whichever table reached them
        expectEq("derived", derived:kind())
        expectEq("derived", BindBase.kind(derived))
        expectEq("base", BindBase.create():kind())
        expectEq(BindBase.getValue, BindDerived.getValue)
        expectEq(BindBase.getValue, derived.getValue)
        -- a class without its own "create" answers with its base's
        local made = BindDerived.create(6)
        expectEq("BindBase", made:getClassName())
        expectEq(6, made:getValue())
        expectEq(nil, BindOther.create)
    )");
}

TEST_F(LuaBinderTest, ARepeatedNameReplacesTheFirstBinding)
{
    addMemberBinding<BindBase>("getValue", &BindBase::kind);
    addGlobalBinding("echoInt", &echoString);
    run(R"(
        expectEq("base", BindBase.create(4):getValue())
        expectEq("7", echoInt(7))
        local count = 0
        for k in pairs(BindBase) do if k == "getValue" then count = count + 1 end end
        expectEq(1, count)
    )");
}

TEST_F(LuaBinderTest, SingletonFunctionsActOnTheirObject)
{
    run(R"(
        expectEq(2, g_bindCounter.add(2))
        local add = g_bindCounter.add
        expectEq(5, add(3))
        local elsewhere = {f = g_bindCounter.get}
        expectEq(5, elsewhere.f())
        -- with a colon the table takes the place of the argument, which is dropped
        expectError("attempt to cast a 'table' lua value to 'int'", g_bindCounter.add, g_bindCounter, 1)
        expectEq(nil, getmetatable(g_bindCounter))
    )");
    EXPECT_EQ(g_bindCounter.get(), 5);
}

TEST_F(LuaBinderTest, CallDepthCountsNestedCallsAndRecoversFromErrors)
{
    run(R"(
        expectEq(1, depth())
        local inner
        expectEq(1, callBack(function() inner = depth() end))
        expectEq(2, inner)
        expectError("C++ call failed", throwStdext, "x")
        expectError("C++ call failed", throwStd, "x")
        expectError("passed object is nil", BindBase.getValue)
        expectError("attempt to cast", echoInt, {})
        expectEq(1, depth())
        -- a failure two native calls deep is logged by the held function; both calls end
        local ok = pcall(callBack, function() throwStdext("deep") end)
        expectEq(true, ok)
        ok = pcall(callBack, function() error("script") end)
        expectEq(true, ok)
        expectEq(1, depth())

        -- a bound function called again by the script it runs stops at the bound depth
        local deepest = 0
        local function again() deepest = depth() callBack(again) end
        callBack(again)
        expectEq(200, deepest)
        expectEq(1, depth())
    )");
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
    ASSERT_EQ(heldCallbacks.size(), 3u);
    EXPECT_FALSE(heldCallbacks[1]);
    int top = g_lua.stackSize();
    heldCallbacks[0]();
    EXPECT_EQ(g_lua.stackSize(), top);
    heldLogCallbacks.at(0)(Fw::LogWarning, "text", 12);
    heldCallbacks[2]();
    EXPECT_EQ(g_lua.stackSize(), top);
    run(R"(
        expectEq("kept", calls[1])
        expectEq("2text12", calls[2])
    )");
    std::vector<std::string> errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("ERROR: lua function callback failed: LUA ERROR:\n"), 0u) << errors[0];
    EXPECT_NE(errors[0].find("inside"), std::string::npos) << errors[0];
}

// The engine builds its table of held functions itself: scripts may replace or remove any global.
TEST_F(LuaBinderTest, HeldFunctionsNeedNoScriptGlobals)
{
    run(R"(
        local realSetmetatable = setmetatable
        setmetatable = nil
        getfenv = nil
        hold(function() ranWithoutGlobals = true end)
        realSetmetatable(_G, nil)
    )");
    ASSERT_EQ(heldCallbacks.size(), 1u);
    heldCallbacks[0]();
    run("expectEq(true, ranWithoutGlobals)");
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(LuaBinderTest, HeldFunctionsExpireOnceCollected)
{
    run(R"(
        hold(function() expired = false end)
        kept = function() keptRan = true end
        hold(kept)
    )");
    ASSERT_EQ(heldCallbacks.size(), 2u);
    std::function<void()> copy = heldCallbacks[0];
    heldCallbacks.erase(heldCallbacks.begin());
    g_lua.collectGarbage();
    copy();
    heldCallbacks[0]();
    std::vector<std::string> errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find(
                  "ERROR: lua function callback failed: LUA ERROR: attempt to call an expired lua function from C++,"
                  "did you forget to hold a reference for that function?"),
              0u)
        << errors[0];
    run(R"(
        expectEq(true, keptRan)
        expectEq(nil, expired)
    )");
    // The expired copy keeps its id: no function held later takes it over.
    const HeldLuaFunction* held = copy.target<HeldLuaFunction>();
    ASSERT_NE(held, nullptr);
    run("fresh = function() freshRan = true end");
    for(int i = 0; i < 20; ++i) {
        g_lua.getGlobal("fresh");
        std::function<void()> f;
        ASSERT_TRUE(castLuaValue(-1, f));
        g_lua.pop();
        EXPECT_NE(f.target<HeldLuaFunction>()->id(), held->id());
    }
    copy();
    run("expectEq(nil, freshRan)");
    EXPECT_EQ(takeErrors().size(), 1u);
}

} // namespace

// Every allocation of the process is counted while a test asks for it.
static long long allocations = 0;
static bool countingAllocations = false;

void* operator new(std::size_t size)
{
    if(countingAllocations)
        ++allocations;
    if(void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

TEST_F(LuaBinderTest, ScalarCallsAllocateNothing)
{
    run("object = BindBase.create(2)");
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
    countingAllocations = false;
    EXPECT_EQ(allocations, 0);
}

} // namespace
