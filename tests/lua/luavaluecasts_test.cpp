// Script forms of native values on the real LuaJIT: numbers, strings, geometry, colours,
// markup trees, containers and objects, both ways.
#include "lua/luatestfixture.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "markup/qvmlnode.h"

// Checks conversions between C++ values and Lua in both directions. The cast helper evaluates a
// Lua expression, reads the stack top as a C++ type and pops it; the check helper pushes a C++
// value, stores it as the global v and runs Lua assertions on it. Both work on the shared g_lua,
// which the base fixture initialises before each test and terminates after it, so both must leave
// its stack balanced. The two empty classes here give the object test a base and a derived type.
class CastWidget : public LuaObject {};
class CastButton : public CastWidget {};

namespace {

// Keeps refusal apart from a default result: nil read as int is an optional holding 0, while nil
// read as a vector is nullopt.
class LuaValueCastsTest : public LuaTest {
protected:
    // The value of a Lua expression read as T; nullopt when the cast refuses it.
    template<class T>
    std::optional<T> cast(const std::string& expression)
    {
        // Leaves the result at index -1. Reading it there does not remove it, so the pop below is
        // needed on success and refusal alike.
        g_lua.evaluateExpression(expression);
        T out{};
        bool ok = castLuaValue(-1, out);
        g_lua.pop();
        // A cast that leaves a temporary behind or takes one value too many shows up here, with
        // the expression that caused it.
        EXPECT_EQ(g_lua.stackSize(), 0) << expression;
        return ok ? std::optional<T>(out) : std::nullopt;
    }

    // Pushes the value as global v and asserts the chunk about it in Lua.
    template<class T>
    void check(const T& value, const std::string& assertions)
    {
        // The globals table has to lie beneath the value: setField takes the value off the top and
        // assigns it in the table, and the last pop removes the table.
        g_lua.getGlobal("_G");
        // Exactly one stack slot is expected even for a tuple or a container, because setField
        // consumes just one.
        EXPECT_EQ(pushLuaValue(value), 1);
        g_lua.setField("v");
        g_lua.pop();
        run(assertions);
    }
};

TEST_F(LuaValueCastsTest, Numbers)
{
    struct Case {
        const char* lua;
        std::optional<int> value;
    };
    // Fractions are cut towards zero, so -3.9 gives -3 and not -4. Text must be a number as a
    // whole, though blanks around it and hex are accepted. Large values wrap: 2^31 + 5 is
    // 2147483653, and minus 2^32 that is -2147483643, or INT32_MIN + 5.
    const Case ints[] = {
        {"3.9", 3},
        {"-3.9", -3},
        {"'12'", 12},
        {"' 0x10 '", 16},
        {"'12a'", std::nullopt},
        {"nil", 0},
        {"{}", std::nullopt},
        {"true", std::nullopt},
        {"2^31 + 5", INT32_MIN + 5},
    };
    for(const Case& c : ints)
        EXPECT_EQ(cast<int>(c.lua), c.value) << c.lua;

    // Narrow types wrap instead of clamping: 300 - 256 = 44, and in the next line -1 + 65536 =
    // 65535.
    EXPECT_EQ(cast<uint8_t>("300"), 44);
    EXPECT_EQ(cast<uint16_t>("-1"), 65535);
    EXPECT_EQ(cast<uint32_t>("4294967295"), 4294967295u);
    EXPECT_EQ(cast<uint32_t>("-1"), 4294967295u);
    // Must not pass through a 32-bit integer on the way, since the low 32 bits of 2^40 are all
    // zero.
    EXPECT_EQ(cast<int64_t>("2^40"), int64_t(1) << 40);
    EXPECT_EQ(cast<double>("'2.5'"), 2.5);
    EXPECT_EQ(cast<double>("nil"), 0.0);
    EXPECT_EQ(cast<float>("'x'"), std::nullopt);
    enum class Kind {
        A,
        B,
        C
    };
    // Enums are read by their number, so 2 selects the third enumerator.
    EXPECT_EQ(cast<Kind>("2"), Kind::C);

    struct BoolCase {
        const char* lua;
        bool value;
    };
    // Follows Lua's truth rule, not that of C++: only nil and false are false, so 0 and the empty
    // string are true. No type is refused here.
    const BoolCase bools[] = {{"nil", false}, {"false", false}, {"0", true}, {"''", true}, {"{}", true}};
    for(const BoolCase& c : bools)
        EXPECT_EQ(cast<bool>(c.lua), c.value) << c.lua;

    // The top bit must not be taken for a sign, or the script would see -1.
    check(uint32_t(4294967295u), "eq(v, 4294967295, 'uint32_t')");
    check(uint8_t(200), "eq(v, 200, 'uint8_t')");
    // One-byte integers are numbers to scripts, never characters, whatever their type.
    check(char('A'), "eq(v, 65, 'char')");
    check(static_cast<signed char>(-3), "eq(v, -3, 'signed char')");
    check(int8_t(-128), "eq(v, -128, 'int8_t')");
    // The text is parsed as the number 65, whose character is 'A'; the digits themselves are not
    // taken as characters.
    EXPECT_EQ(cast<char>("'65'"), char(65));
    // Wraps into the signed range: 200 - 256 = -56.
    EXPECT_EQ(cast<int8_t>("200"), int8_t(-56));
    EXPECT_EQ(cast<uint8_t>("'A'"), std::nullopt) << "a character is no number";
    check(Kind::B, "eq(v, 1, 'enum')");
    check(-2.5f, "eq(v, -2.5, 'float')");
    check(true, "eq(v, true, 'bool')");
    // Lua numbers are doubles, which hold whole numbers exactly up to 2^53, so this comparison
    // needs no tolerance.
    check(int64_t(1) << 40, "eq(v, 2^40, 'int64_t')");
}

TEST_F(LuaValueCastsTest, Strings)
{
    // The doubled backslash lets Lua see the escape and build three bytes. The expected string
    // needs its explicit length, as a plain literal would end at the zero.
    EXPECT_EQ(cast<std::string>("'a\\0b'"), std::string("a\0b", 3));
    EXPECT_EQ(cast<std::string>("5"), "5");
    // A table or nil is not refused but reads as an empty string, so a caller cannot tell either
    // from real empty text.
    EXPECT_EQ(cast<std::string>("{}"), "");
    EXPECT_EQ(cast<std::string>("nil"), "");
    check(std::string("x\0y", 3), "eq(v, 'x\\0y', 'embedded zero') eq(#v, 3, 'length')");
    // T is deduced as char[8] here, so this covers pushing an array, whose closing zero must not
    // become part of the Lua string.
    check("literal", "eq(v, 'literal', 'literal')");
}

TEST_F(LuaValueCastsTest, Geometry)
{
    // A missing field counts as 0. Fields follow the number rules, so 2.7 is cut to 2 and '3' is
    // parsed.
    EXPECT_EQ(cast<TPoint<int>>("{ x = 5 }"), TPoint<int>(5, 0));
    EXPECT_EQ(cast<TPoint<int>>("{ x = 2.7, y = '3' }"), TPoint<int>(2, 3));
    EXPECT_EQ(cast<TPoint<int>>("'3 4'"), TPoint<int>(3, 4));
    // Any run of blanks or tabs may separate the numbers, but the text must end right after the
    // last one, which is why '3 4 ' is refused below.
    EXPECT_EQ(cast<TPoint<int>>("'3  \\t-4'"), TPoint<int>(3, -4));
    EXPECT_EQ(cast<TPoint<int>>("'3 4 '"), std::nullopt);
    EXPECT_EQ(cast<TPoint<int>>("'3'"), std::nullopt);
    EXPECT_EQ(cast<TPoint<int>>("nil"), TPoint<int>(0, 0));
    EXPECT_EQ(cast<TPoint<int>>("true"), std::nullopt);

    EXPECT_EQ(cast<TSize<int>>("{ width = 3, height = 4 }"), TSize<int>(3, 4));
    EXPECT_EQ(cast<TSize<int>>("'3 4'"), TSize<int>(3, 4));
    // Nil gives the type's default, which for a size is the invalid -1, -1 and not 0, 0 as for a
    // point.
    EXPECT_EQ(cast<TSize<int>>("nil"), TSize<int>(-1, -1));
    EXPECT_EQ(cast<TSize<int>>("print"), std::nullopt);

    TRect<int> rect;
    // The corners are inclusive, so 10 to 19 makes a width of 19 - 10 + 1 = 10. Scripts see
    // position and extent, never the second corner.
    rect.setCoords(10, 20, 19, 29);
    check(rect, "eq(v, {x = 10, y = 20, width = 10, height = 10}, 'rect')");
    EXPECT_EQ(cast<TRect<int>>("'10 20 10 10'"), rect);
    EXPECT_EQ(cast<TRect<int>>("{ x = 10, y = 20, width = 10, height = 10 }"), rect);
    EXPECT_EQ(cast<TRect<int>>("nil"), TRect<int>());
    EXPECT_TRUE(cast<TRect<int>>("nil")->isNull());
    EXPECT_EQ(cast<TRect<int>>("'10 20 10'"), std::nullopt);

    check(TPoint<int>(-1, 7), "eq(v, {x = -1, y = 7}, 'point')");
    check(TSize<int>(), "eq(v, {width = -1, height = -1}, 'invalid size')");
}

TEST_F(LuaValueCastsTest, Colours)
{
    // A missing alpha is 0, not 255, so a script that leaves it out gets a fully transparent
    // colour.
    EXPECT_EQ(cast<Color>("{ r = 255, g = 0, b = 0 }"), Color(255, 0, 0, 0));
    // Channels wrap at one byte: 256 becomes 0.
    EXPECT_EQ(cast<Color>("{ r = 256, g = 1, b = 2, a = 3 }"), Color(0, 1, 2, 3));
    // The last pair of digits is alpha, and hex 80 is 128.
    EXPECT_EQ(cast<Color>("'#ff000080'"), Color(255, 0, 0, 128));
    EXPECT_EQ(cast<Color>("'red'"), Color::red);
    // Names must match exactly, even to a trailing blank; the three-digit hex form below is
    // refused as well.
    EXPECT_EQ(cast<Color>("'red '"), std::nullopt);
    EXPECT_EQ(cast<Color>("'#fff'"), std::nullopt);
    // Nil stands for white, while false is an error. The two must not be treated alike.
    EXPECT_EQ(cast<Color>("nil"), Color::white);
    EXPECT_EQ(cast<Color>("false"), std::nullopt);
    check(Color(1, 2, 3, 4), "eq(v, {r = 1, g = 2, b = 3, a = 4}, 'colour')");
    check(Color::orange, "eq(v, {r = 255, g = 140, b = 0, a = 255}, 'orange')");
}

TEST_F(LuaValueCastsTest, MarkupTreesToLua)
{
    QVMLNodePtr node = QVMLNode::create("root");
    struct Child {
        const char* tag;
        const char* value;
    };
    // Node values are text, so the push decides the Lua type by their form. A number needs digits
    // on both sides of its single point: 2.5 converts, while "1.", ".5" and "1.2.3" stay strings.
    // A lone dash passes as a number and gives 0.
    const Child values[] = {
        {"t", "true"}, {"f", "false"}, {"i", "42"},     {"n", "-7"},  {"d", "2.5"},  {"e", "-1.5"},
        {"s1", "1."},  {"s2", ".5"},   {"s3", "1.2.3"}, {"s4", "5-"}, {"dash", "-"}, {"word", "hello world"},
    };
    for(const Child& c : values)
        node->addChild(QVMLNode::create(c.tag, c.value));
    // Nodes without a tag become list entries at 1, 2, 3, while tagged ones become named fields.
    QVMLNodePtr item = QVMLNode::create();
    item->setValue("first");
    node->addChild(item);
    node->addChild(QVMLNode::create()); // no value, no children: nil, but it takes an index
    item = QVMLNode::create();
    item->setValue("third");
    node->addChild(item);
    QVMLNodePtr nested = QVMLNode::create("nested", true);
    nested->addChild(QVMLNode::create()); // nil form: dropped without an index
    QVMLNodePtr listItem = QVMLNode::create();
    listItem->setValue("x");
    nested->addChild(listItem);
    nested->addChild(QVMLNode::create("k", "v"));
    node->addChild(nested);
    // Its only child has no Lua form, so the node itself turns into nil rather than an empty
    // table.
    QVMLNodePtr empty = QVMLNode::create("empty", true);
    empty->addChild(QVMLNode::create());
    node->addChild(empty);
    // The null flag outranks the stored value, so the field is absent although the text is "1".
    QVMLNodePtr nullNode = QVMLNode::create("skipped", "1");
    nullNode->setNull(true);
    node->addChild(nullNode);

    check(node, R"(
        eq({v.t, v.f}, {true, false}, 'booleans')
        eq({v.i, v.n, v.d, v.e}, {42, -7, 2.5, -1.5}, 'numbers')
        eq({v.s1, v.s2, v.s3, v.s4}, {'1.', '.5', '1.2.3', '5-'}, 'texts that are no numbers')
        eq(v.dash, 0, 'a lone dash')
        eq(v.word, 'hello world', 'text')
        eq({v[1], v[2], v[3]}, {'first', nil, 'third'}, 'list items')
        eq(v.nested, {'x', k = 'v'}, 'nested')
        eq(v.empty, nil, 'empty')
        eq(v.skipped, nil, 'skipped')
    )");
    check(QVMLNodePtr(), "eq(v, nil, 'null')");
}

TEST_F(LuaValueCastsTest, MarkupTreesFromLua)
{
    // List positions become the tags "1" and "2", and such children are unique, like those made
    // from named keys.
    std::optional<QVMLNodePtr> node = cast<QVMLNodePtr>("{ 'a', 'b' }");
    ASSERT_TRUE(node);
    ASSERT_EQ((*node)->size(), 2);
    EXPECT_EQ((*node)->atIndex(0)->tag(), "1");
    EXPECT_TRUE((*node)->atIndex(0)->isUnique());
    EXPECT_EQ((*node)->atIndex(1)->rawValue(), "b");

    node = cast<QVMLNodePtr>("{ flag = true, off = false, n = 2.5, sub = { deep = 'x' } }");
    ASSERT_TRUE(node);
    EXPECT_EQ((*node)->get("flag")->rawValue(), "true");
    EXPECT_EQ((*node)->get("off")->rawValue(), "false");
    EXPECT_EQ((*node)->get("n")->rawValue(), "2.5");
    ASSERT_TRUE((*node)->get("sub"));
    EXPECT_TRUE((*node)->get("sub")->isUnique());
    EXPECT_EQ((*node)->get("sub")->get("deep")->rawValue(), "x");

    // A key that has no text form leaves the child without a tag and not unique.
    node = cast<QVMLNodePtr>("{ [true] = 'v', [{}] = {1} }");
    ASSERT_TRUE(node);
    ASSERT_EQ((*node)->size(), 2);
    // Lua gives no fixed order for these keys, so both children are held to the same expectations
    // instead of being picked by index.
    for(const QVMLNodePtr& child : (*node)->children()) {
        EXPECT_EQ(child->tag(), "");
        EXPECT_FALSE(child->isUnique());
    }

    // Only a table makes a tree. Unlike a null object pointer, a tree is not accepted from nil.
    EXPECT_EQ(cast<QVMLNodePtr>("nil"), std::nullopt);
    EXPECT_EQ(cast<QVMLNodePtr>("'text'"), std::nullopt);

    // A table that contains itself, directly or further down, is refused; a shared one is not.
    EXPECT_EQ(cast<QVMLNodePtr>("(function() local t = {} t.self = t return t end)()"), std::nullopt);
    // The loop closes two levels down, so comparing a table with its direct parent is not enough
    // to find it.
    EXPECT_EQ(cast<QVMLNodePtr>("(function() local t = { a = { b = {} } } t.a.b.up = t return t end)()"), std::nullopt);
    // The table s is met twice but never inside itself. Refusing each table seen before would
    // wrongly reject this.
    node = cast<QVMLNodePtr>("(function() local s = { x = 1 } return { a = s, b = s } end)()");
    ASSERT_TRUE(node);
    EXPECT_EQ((*node)->get("b")->get("x")->rawValue(), "1");

    // Nesting is bounded as in the node trees: 1024 levels convert, deeper ones are refused with the reason.
    run("function nested(n) local top = {} local t = top for i = 2, n do t.c = {} t = t.c end return top end");
    node = cast<QVMLNodePtr>("nested(1024)");
    ASSERT_TRUE(node);
    // Starts at 1 for the outermost table, so 1024 tables are joined by 1023 links named c.
    int depth = 1;
    for(QVMLNodePtr n = *node; n->get("c"); n = n->get("c"))
        ++depth;
    EXPECT_EQ(depth, 1024);
    // 1025 is the first depth over the limit; 30000 shows that a far deeper table ends in the same
    // refusal.
    for(const char* deep : {"nested(1025)", "nested(30000)"}) {
        // The cast helper is not used because it pops the value, which must still be at -1 when
        // the failure detail is asked for.
        g_lua.evaluateExpression(deep);
        QVMLNodePtr refused;
        EXPECT_FALSE(castLuaValue(-1, refused)) << deep;
        EXPECT_EQ(takeCastFailureDetail(-1), "markup tables nest at most 1024 levels deep") << deep;
        EXPECT_EQ(takeCastFailureDetail(-1), "") << "taken once";
        g_lua.pop();
    }

    // Texts come back as stored; array entries come back under their tags' texts.
    node = cast<QVMLNodePtr>("{ name = 'a\\\\nb', list = { 'x', 'y' } }");
    ASSERT_TRUE(node);
    // Four backslashes here are two in the Lua source and one in the string, so the name is a,
    // backslash, n, b and must not turn into a line break.
    check(*node, "eq(v, {name = 'a\\\\nb', list = {['1'] = 'x', ['2'] = 'y'}}, 'round trip')");
}

TEST_F(LuaValueCastsTest, Containers)
{
    // An element that cannot be cast is skipped and the rest close up; the container as a whole is
    // refused only when the value is no table.
    EXPECT_EQ(cast<std::vector<int>>("{ 1, 2, 'x', 3 }"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cast<std::vector<int>>("5"), std::nullopt);
    EXPECT_EQ(cast<std::vector<int>>("nil"), std::nullopt);
    // The table element is kept as "" because the string cast accepts it, whereas the int cast
    // above refuses 'x' and drops it.
    EXPECT_EQ(cast<std::vector<std::string>>("{ 'a', 5, {} }"), (std::vector<std::string>{"a", "5", ""}));
    EXPECT_EQ(cast<std::list<double>>("{ 1.5 }"), (std::list<double>{1.5}));
    // Each element goes through its own type's cast, so table and text forms of a point can be
    // mixed.
    EXPECT_EQ(cast<std::deque<TPoint<int>>>("{ {x = 1, y = 2}, '3 4' }"), (std::deque<TPoint<int>>{{1, 2}, {3, 4}}));
    EXPECT_EQ(cast<std::vector<std::vector<int>>>("{ {1}, {2, 3} }"), (std::vector<std::vector<int>>{{1}, {2, 3}}));

    check(std::vector<std::string>{"a", "b"}, "eq(v, {'a', 'b'}, 'vector')");
    check(std::list<int>{}, "eq(v, {}, 'empty list')");
    check(std::deque<bool>{true, false}, "eq(v, {true, false}, 'deque')");
    // This vector packs its bits and hands out proxy objects, which still have to arrive as Lua
    // booleans.
    check(std::vector<bool>{false, true}, "eq(v, {false, true}, 'vector of bool')");
    check(std::make_tuple(1, std::string("two"), TPoint<int>(3, 4)),
          "eq(v[1], 1, 'first') eq(v[2], 'two', 'second') eq(v[3].y, 4, 'third')");
    check(std::map<std::string, int>{{"a", 1}, {"b", 2}}, "eq(v, {a = 1, b = 2}, 'map')");
    // Integer keys stay numbers: the entry is at [5], not at ['5'].
    check(std::map<int, std::vector<int>>{{5, {6}}}, "eq(v, {[5] = {6}}, 'map of lists')");
}

TEST_F(LuaValueCastsTest, Objects)
{
    // The base comes first because the second registration refers to it by name.
    g_lua.registerClass("CastWidget");
    g_lua.registerClass("CastButton", "CastWidget");
    stdext::shared_object_ptr<CastWidget> widget(new CastWidget);
    stdext::shared_object_ptr<CastButton> button(new CastButton);

    g_lua.getGlobal("_G");
    // After each setField the globals table is on top again, so one getGlobal serves both objects.
    pushLuaValue(widget);
    g_lua.setField("widget");
    pushLuaValue(button);
    g_lua.setField("button");
    g_lua.pop();

    EXPECT_EQ(cast<LuaObjectPtr>("widget"), LuaObjectPtr(widget));
    EXPECT_EQ(cast<stdext::shared_object_ptr<CastWidget>>("button"), stdext::shared_object_ptr<CastWidget>(button));
    // The real type of the object decides: a button passes as a widget, but a plain widget is no
    // button.
    EXPECT_EQ(cast<stdext::shared_object_ptr<CastButton>>("widget"), std::nullopt);
    // Nil is a successful cast to a null pointer, not a refusal.
    EXPECT_EQ(cast<LuaObjectPtr>("nil"), LuaObjectPtr());
    // This and newproxy() yield userdata that hold no LuaObject, so being userdata is not enough
    // to pass.
    EXPECT_EQ(cast<LuaObjectPtr>("io.stdout"), std::nullopt);
    EXPECT_EQ(cast<LuaObjectPtr>("newproxy()"), std::nullopt);
    EXPECT_EQ(cast<LuaObjectPtr>("{}"), std::nullopt);

    check(stdext::shared_object_ptr<CastWidget>(), "eq(v, nil, 'null')");
    // The null in the middle must leave a gap at 2, or the button would move up from 3.
    std::vector<stdext::shared_object_ptr<CastWidget>> list{widget, nullptr, button};
    check(list, "check(v[1] == widget and v[2] == nil and v[3] == button, 'objects and null')");
}

} // namespace
