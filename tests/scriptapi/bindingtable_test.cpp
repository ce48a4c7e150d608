// Tables of {script name, function} pairs filed by the registration helpers, called from Lua chunks.
#include "scriptapi/bindingtable.h"

#include "lua/luatestfixture.h"

#include <stdexcept>
#include <string>
#include <type_traits>

// Script class names are native class names, so the test classes live at global scope.
class TableShape : public LuaObject {
public:
    explicit TableShape(int sides = 0) : m_sides(sides) {}
    int getSides() const { return m_sides; }
    void setSides(int sides) { m_sides = sides; }
    // Works the stack itself: reports how many values follow the object.
    int countArgs(LuaInterface* lua)
    {
        lua->pushInteger(lua->stackSize());
        return 1;
    }

private:
    int m_sides;
};

class TableSquare : public TableShape {
public:
    // A fixed 4 lets the script tell that getSides, called on a square, reads the base part of the
    // same object.
    TableSquare() : TableShape(4) {}
    int area(int side) const { return side * side; }
};

class TableCounter {
public:
    // Returns the new total, not the amount added; the script's expected values build on that.
    int add(int by) { return m_count += by; }
    int get() const { return m_count; }
    void clear() { m_count = 0; }

private:
    int m_count = 0;
};

// The object itself is a template argument of the singleton helpers, which requires static
// storage; a local variable could not be passed.
TableCounter g_tableCounter;

namespace {

int doubled(int value)
{
    return 2 * value;
}

// A member of another class, or of a subclass, is refused where the entry is written.
static_assert(!std::is_constructible_v<bindingtable::SingletonFunction<g_tableCounter>, const char*,
                                       decltype(&TableShape::getSides)>);
// A plain TableShape has no area, so its table must refuse the subclass member. The next check is
// the opposite direction, which is fine because a square is also a shape.
static_assert(
    !std::is_constructible_v<bindingtable::ClassFunction<TableShape>, const char*, decltype(&TableSquare::area)>);
static_assert(
    std::is_constructible_v<bindingtable::ClassFunction<TableSquare>, const char*, decltype(&TableShape::getSides)>);
// An int is not callable, so it is refused at compile time rather than when a script calls it.
static_assert(!std::is_constructible_v<bindingtable::GlobalFunction, const char*, int>);

using BindingTableTest = LuaTest;

TEST_F(BindingTableTest, SingletonTableCallsItsObject)
{
    // The counter outlives each test, so it is reset to make the totals below start from zero.
    g_tableCounter.clear();
    bindSingleton<"g_tableCounter", g_tableCounter>({
        {"add", &TableCounter::add},
        {"addTwice",
         [](int by) {
             g_tableCounter.add(by);
             return g_tableCounter.add(by);
         }},
        {"countArgs",
         [](LuaInterface* lua) {
             lua->pushInteger(lua->stackSize());
             return 1;
         }},
    });
    // The extension adds to the table filed above: the script expects all four names, not just
    // this one.
    extendSingleton<"g_tableCounter", g_tableCounter>({
        {"get", &TableCounter::get},
    });
    // The total runs through the calls: add(2) gives 2, addTwice(3) goes over 5 to 8, and get
    // reads the same 8. For countArgs the stack holds just the three arguments.
    run(R"(
        sameNames(g_tableCounter, { 'add', 'addTwice', 'countArgs', 'get' }, 'g_tableCounter')
        check(getmetatable(g_tableCounter) == nil, 'a plain table')
        eq(g_tableCounter.add(2), 2, 'member')
        eq(g_tableCounter.addTwice(3), 8, 'callable')
        eq(g_tableCounter.get(), 8, 'member filed by the extension')
        eq(g_tableCounter.countArgs(1, 2, 3), 3, 'callable that works the stack')
    )");
    EXPECT_EQ(g_tableCounter.get(), 8);
}

TEST_F(BindingTableTest, ClassTableTakesItsObjectFirst)
{
    bindClass<TableShape, LuaObject>({
        {"create", [](int sides) { return stdext::make_shared_object<TableShape>(sides); }},
        {"getSides", &TableShape::getSides},
        {"setSides", &TableShape::setSides},
        {"countArgs", &TableShape::countArgs},
    });
    // The second template argument names the base class. It lets a square answer getSides,
    // although its own table holds just create, area and sides.
    bindClass<TableSquare, TableShape>({
        {"create", [] { return stdext::make_shared_object<TableSquare>(); }},
        {"area", &TableSquare::area},
        {"sides", &TableShape::getSides},
    });
    // With 'a' and 'b' after the object countArgs gives 2, so the object is off the stack by then.
    // Passing a plain shape to TableSquare.area raises the same error as nil, because it is no
    // square.
    run(R"(
        sameNames(TableShape, { 'create', 'getSides', 'setSides', 'countArgs' }, 'TableShape')
        sameNames(TableSquare, { 'create', 'area', 'sides' }, 'TableSquare')
        local shape = TableShape.create(3)
        eq(shape:getSides(), 3, 'create and member')
        shape:setSides(5)
        eq(shape:getSides(), 5, 'member changes the object')
        eq(shape:countArgs('a', 'b'), 2, 'member that works the stack gets the values after the object')

        local square = TableSquare.create()
        eq(square:getClassName(), 'TableSquare', 'class name')
        eq(square:getSides(), 4, 'base member through the base class')
        eq(square:sides(), 4, 'base member filed under the subclass')
        eq(square:area(3), 9, 'own member')

        local nilObject = 'failed to call a member function because the passed object is nil'
        raises(function() TableShape.getSides(nil) end, 'C++ call failed: ', nilObject)
        raises(function() TableShape.countArgs(nil) end, nilObject)
        raises(function() TableSquare.area(shape, 2) end, nilObject)
    )");
}

TEST_F(BindingTableTest, GlobalsAreFunctionsOfTheGlobalTable)
{
    // The three entries take different routes: a function pointer, a lambda with converted
    // arguments, and a callable given the Lua interface itself.
    bindGlobals({
        {"tableDoubled", &doubled},
        {"tableJoined", [](const std::string& a, const std::string& b) { return a + b; }},
        {"tableThrows",
         [](LuaInterface*) -> int { throw std::runtime_error("standard failure of a callable that works the stack"); }},
    });
    // A surplus argument is dropped without an error, so 'a' and 'b' still join to 'ab'. The C++
    // exception must reach the script as a Lua error carrying its text.
    run(R"(
        eq(tableDoubled(21), 42, 'function pointer')
        eq(tableJoined('a', 'b', 'surplus'), 'ab', 'lambda')
        raises(function() tableThrows() end, 'C++ call failed: ', 'standard failure of a callable that works the stack')
    )");
}

} // namespace
