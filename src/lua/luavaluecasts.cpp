// Script forms of strings, geometry, colours and markup trees.
#include "lua/luavaluecasts.h"

#include "markup/qvmlnode.h"
#include "stdext/cast.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

// Converts strings, points, sizes, rectangles, colours and markup trees to Lua values and back
// through the shared g_lua stack. Each push leaves one value, and each cast reads a slot without
// removing it and reports a misfit by returning false. Geometry and colours share one helper that
// accepts a table, nil or text. Markup trees are walked recursively in both directions, and the
// reason for a refused table stays in file-level state until the caller takes it.
int tableInteger(int index, std::string_view field)
{
    g_lua.getField(field, index);
    return g_lua.popInteger();
}

// Text forms must be consumed whole; numbers count as text.
template<class T>
bool castText(int index, T& out)
{
    return g_lua.isString(index) && stdext::try_cast(g_lua.toString(index), out);
}

// A minus sign counts only in front: "-12" passes, "1-2" does not. A lone "-" passes without a
// digit, which the conversion below allows for.
bool isIntegerText(const std::string& v)
{
    for(std::size_t i = 0; i < v.size(); ++i)
        if(!((v[i] >= '0' && v[i] <= '9') || (v[i] == '-' && i == 0)))
            return false;
    return true;
}

// At most one dot, neither first nor last: "1.5" passes, while ".5", "5." and "1.2.3" stay text.
// Exponents are not accepted.
bool isNumberText(const std::string& v)
{
    std::size_t dots = 0;
    for(std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if(c == '.') {
            if(++dots > 1 || i == 0 || i + 1 == v.size())
                return false;
        } else if(!((c >= '0' && c <= '9') || (c == '-' && i == 0))) {
            return false;
        }
    }
    return true;
}

void pushNodeValue(const QVMLNodePtr& node);

// Children of a nested node: nil forms take no index; unique children go under their tag.
void pushNodeChildren(const QVMLNodePtr& node)
{
    g_lua.newTable();
    int index = 1;
    bool stored = false;
    for(const QVMLNodePtr& child : node->children()) {
        pushNodeValue(child);
        if(g_lua.isNil()) {
            g_lua.pop();
            continue;
        }
        // The tag goes beneath the value because rawSet wants key then value, which puts the table
        // at -3.
        if(child->isUnique()) {
            g_lua.pushString(child->tag());
            g_lua.insert(-2);
            g_lua.rawSet(-3);
        } else {
            // The index advances only for stored values, so the array has no holes: after a
            // skipped nil child, the next one still gets index 1.
            g_lua.rawSeti(index++, -2);
        }
        stored = true;
    }
    // With nothing stored the table is replaced by nil, so the parent skips this node too and
    // empty branches vanish all the way up.
    if(!stored) {
        g_lua.pop();
        g_lua.pushNil();
    }
}

// A node's own value wins over its children. Text is tried as boolean, then integer, then decimal
// number, and stays a string when none fits.
void pushNodeValue(const QVMLNodePtr& node)
{
    if(node->hasValue()) {
        const std::string& value = node->rawValue();
        if(value == "true") {
            g_lua.pushBoolean(true);
        } else if(value == "false") {
            g_lua.pushBoolean(false);
        } else if(isIntegerText(value)) {
            long long n = 0;
            // For a lone "-" the start moves past the sign, the range is empty and n stays 0.
            auto r = std::from_chars(value.data() + (value[0] == '-' && value.size() == 1 ? 1 : 0),
                                     value.data() + value.size(), n);
            // Digits beyond the range of long long are read again as a double, which keeps the
            // magnitude but not every digit.
            if(r.ec == std::errc::result_out_of_range)
                g_lua.pushNumber(std::strtod(value.c_str(), nullptr));
            else
                g_lua.pushNumber(static_cast<double>(n));
        } else if(isNumberText(value)) {
            g_lua.pushNumber(std::strtod(value.c_str(), nullptr));
        } else {
            g_lua.pushString(value);
        }
    } else if(node->hasChildren()) {
        pushNodeChildren(node);
    } else {
        g_lua.pushNil();
    }
}

} // namespace

int pushLuaValue(const std::string& v)
{
    g_lua.pushString(v);
    return 1;
}

int pushLuaValue(const char* v)
{
    // A null pointer becomes an empty string, not nil.
    g_lua.pushString(v ? std::string_view(v) : std::string_view());
    return 1;
}

bool castLuaValue(int index, std::string& out)
{
    // Cannot fail: a value that is neither string nor number gives an empty string.
    out = g_lua.toString(index);
    return true;
}

namespace {

void setIntegerField(std::string_view field, int value)
{
    g_lua.pushInteger(value);
    g_lua.setField(field);
}

// The geometry and colour forms: a table of named integers, nil for the type's default, or text.
template<class T, class FromTable>
bool castTableNilOrText(int index, T& out, const T& nilValue, FromTable fromTable)
{
    // The table is tested first and fromTable reads its fields; text comes last, so only there can
    // the cast fail.
    if(g_lua.isTable(index)) {
        out = fromTable();
        return true;
    }
    if(g_lua.isNil(index)) {
        out = nilValue;
        return true;
    }
    return castText(index, out);
}

} // namespace

int pushLuaValue(const TPoint<int>& point)
{
    g_lua.createTable(0, 2);
    setIntegerField("x", point.x);
    setIntegerField("y", point.y);
    return 1;
}

bool castLuaValue(int index, TPoint<int>& point)
{
    return castTableNilOrText(index, point, TPoint<int>(), [index] {
        // Read into a local first, since C++ leaves the evaluation order of arguments open. Each
        // read pops its value again, so a relative index stays valid for the next one.
        const int x = tableInteger(index, "x");
        return TPoint<int>(x, tableInteger(index, "y"));
    });
}

int pushLuaValue(const TSize<int>& size)
{
    g_lua.createTable(0, 2);
    setIntegerField("width", size.width());
    setIntegerField("height", size.height());
    return 1;
}

bool castLuaValue(int index, TSize<int>& size)
{
    return castTableNilOrText(index, size, TSize<int>(), [index] {
        const int width = tableInteger(index, "width");
        return TSize<int>(width, tableInteger(index, "height"));
    });
}

int pushLuaValue(const TRect<int>& rect)
{
    g_lua.createTable(0, 4);
    setIntegerField("x", rect.x());
    setIntegerField("y", rect.y());
    setIntegerField("width", rect.width());
    setIntegerField("height", rect.height());
    return 1;
}

bool castLuaValue(int index, TRect<int>& rect)
{
    return castTableNilOrText(index, rect, TRect<int>(), [index] {
        const int x = tableInteger(index, "x");
        const int y = tableInteger(index, "y");
        const int width = tableInteger(index, "width");
        const int height = tableInteger(index, "height");
        TRect<int> r;
        r.setRect(x, y, width, height);
        return r;
    });
}

int pushLuaValue(const Color& color)
{
    g_lua.createTable(0, 4);
    setIntegerField("r", color.r8());
    setIntegerField("g", color.g8());
    setIntegerField("b", color.b8());
    setIntegerField("a", color.a8());
    return 1;
}

bool castLuaValue(int index, Color& color)
{
    // Unlike the geometry types, nil here gives white.
    return castTableNilOrText(index, color, Color::white, [index] {
        const int r = tableInteger(index, "r");
        const int g = tableInteger(index, "g");
        const int b = tableInteger(index, "b");
        return Color(r, g, b, tableInteger(index, "a"));
    });
}

// Unlike a nested node, the root gives a table even when nothing is stored in it, and its own
// value is not pushed. A nil child here still uses up an index: if the first of two untagged
// children is nil, the second lands at 2.
int pushLuaValue(const QVMLNodePtr& node)
{
    if(!node) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.newTable();
    int index = 1;
    for(const QVMLNodePtr& child : node->children()) {
        pushNodeValue(child);
        if(child->isUnique() && child->hasTag())
            g_lua.setField(child->tag());
        else
            g_lua.rawSeti(index++, -2);
    }
    return 1;
}

namespace {

// Why the last refused markup table was refused, and which table it was.
const void* refusedTable = nullptr;
// Points to string literals, so there is nothing to free.
const char* refusedBecause = nullptr;

// As the node trees do: deeper input is refused, and the C stack stays bounded.
constexpr std::size_t maxNodeDepth = 1024;

// path holds the tables being read, outermost first: meeting one again means a cycle.
bool readNode(int index, QVMLNodePtr& out, std::vector<const void*>& path)
{
    // Checked before anything is pushed: the outermost table sees an empty path, level 1024 sees
    // 1023 entries, and level 1025 is refused.
    if(path.size() >= maxNodeDepth) {
        refusedBecause = "markup tables nest at most 1024 levels deep";
        return false;
    }
    QVMLNodePtr node = QVMLNode::create();
    node->setUnique(true);
    // The index must be absolute, since the traversal below pushes keys and values above the
    // table.
    path.push_back(g_lua.toPointer(index));
    g_lua.pushNil();
    while(g_lua.next(index)) {
        bool hasTag = g_lua.isString(-2);
        std::string tag = hasTag ? g_lua.toString(-2) : std::string();
        QVMLNodePtr child;
        if(g_lua.isTable(-1)) {
            // Only the tables still open are in the path, so one table used by two siblings is
            // accepted, while one inside itself is not.
            bool cycle = std::find(path.begin(), path.end(), g_lua.toPointer(-1)) != path.end();
            if(cycle)
                refusedBecause = "a markup table cannot contain itself";
            // The nested table is on top, so the stack size is its absolute index. A cycle is
            // tested first and stops the recursion.
            if(cycle || !readNode(g_lua.stackSize(), child, path)) {
                // Drops this level's key and value; as each level does the same, a refusal leaves
                // the stack as it was found.
                g_lua.pop(2);
                return false;
            }
            if(hasTag)
                child->setTag(tag);
            else
                child->setUnique(false);
        } else {
            // Booleans are spelled out because toString would give an empty string for them;
            // pushNodeValue turns both words back into booleans.
            std::string value = g_lua.isBoolean(-1) ? (g_lua.toBoolean(-1) ? "true" : "false") : g_lua.toString(-1);
            if(hasTag) {
                child = QVMLNode::create(tag, value);
            } else {
                child = QVMLNode::create();
                child->setValue(value);
            }
        }
        node->addChild(child);
        // Only the value goes; next needs the key to continue.
        g_lua.pop();
    }
    path.pop_back();
    // Assigned only on success, so a refused table leaves the caller's node unchanged.
    out = node;
    return true;
}

} // namespace

bool castLuaValue(int index, QVMLNodePtr& node)
{
    if(!g_lua.isTable(index))
        return false;
    std::vector<const void*> path;
    // Clears an earlier reason, so it cannot be reported for this table.
    refusedBecause = nullptr;
    if(readNode(g_lua.absoluteIndex(index), node, path))
        return true;
    // The stack is balanced again after the refusal, so a relative index still names the same
    // table.
    refusedTable = g_lua.toPointer(index);
    return false;
}

std::string takeCastFailureDetail(int index)
{
    const char* because = refusedBecause;
    // The reason is given only for the very table that was refused, compared by address; it is
    // forgotten below even when another value was asked about.
    const bool same = because && g_lua.toPointer(index) == refusedTable;
    refusedBecause = nullptr;
    refusedTable = nullptr;
    return same ? std::string(because) : std::string();
}
