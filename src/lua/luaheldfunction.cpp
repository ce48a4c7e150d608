// The weak store behind held script functions: ids, their holder counts and the weak table.
#include "lua/luaheldfunction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The weak table keys ids as text, the key form the interface reads back.
struct HeldFunctionStore {
    // -1 while no open Lua state holds the table.
    int tableRef = -1;
    std::vector<uint32_t> holders = std::vector<uint32_t>(1);
    std::vector<int> freeIds;
};

// Never destroyed: holders inside other process-wide objects may outlive any static.
HeldFunctionStore& store()
{
    static HeldFunctionStore& s = *new HeldFunctionStore;
    return s;
}

// Rides in the weak table's metatable, so closing the state tells the store.
struct StateWatch {
    ~StateWatch() { store().tableRef = -1; }
};

std::string keyOf(int id)
{
    return std::to_string(id);
}

bool pushTable(bool create)
{
    HeldFunctionStore& s = store();
    if(s.tableRef >= 0) {
        g_lua.getRef(s.tableRef);
        return true;
    }
    if(!create)
        return false;
    // Built through the engine, not through script globals that a script may have replaced.
    g_lua.newTable();
    g_lua.newTable();
    g_lua.pushString("v");
    g_lua.setField("__mode");
    g_lua.pushCppFunction([watch = std::make_shared<StateWatch>()](LuaInterface*) { return 0; });
    g_lua.setField("__watch");
    g_lua.setMetatable(-2);
    g_lua.pushValue(-1);
    s.tableRef = g_lua.ref();
    return true;
}

} // namespace

HeldLuaFunction::HeldLuaFunction(int index)
{
    HeldFunctionStore& s = store();
    if(s.freeIds.empty()) {
        m_id = static_cast<int>(s.holders.size());
        s.holders.push_back(1);
    } else {
        m_id = s.freeIds.back();
        s.freeIds.pop_back();
        s.holders[m_id] = 1;
    }
    index = g_lua.absoluteIndex(index);
    pushTable(true);
    g_lua.pushValue(index);
    g_lua.setField(keyOf(m_id), -2);
    g_lua.pop();
}

HeldLuaFunction::HeldLuaFunction(const HeldLuaFunction& other) noexcept : m_id(other.m_id)
{
    if(m_id)
        ++store().holders[m_id];
}

HeldLuaFunction& HeldLuaFunction::operator=(const HeldLuaFunction& other) noexcept
{
    if(other.m_id)
        ++store().holders[other.m_id];
    if(m_id)
        release(m_id);
    m_id = other.m_id;
    return *this;
}

HeldLuaFunction& HeldLuaFunction::operator=(HeldLuaFunction&& other) noexcept
{
    if(this != &other) {
        if(m_id)
            release(m_id);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void HeldLuaFunction::release(int id) noexcept
{
    HeldFunctionStore& s = store();
    if(--s.holders[id] > 0)
        return;
    if(pushTable(false)) {
        g_lua.pushNil();
        g_lua.setField(keyOf(id), -2);
        g_lua.pop();
    }
    s.freeIds.push_back(id);
}

// Without an open state there is nothing to call and no traceback to give.
bool HeldLuaFunction::pushFunction() const
{
    if(!pushTable(false))
        return false;
    g_lua.getField(keyOf(m_id));
    g_lua.remove(-2);
    if(g_lua.isFunction())
        return true;
    g_lua.pop();
    LuaException expired(
        "attempt to call an expired lua function from C++,did you forget to hold a reference for that function?", 0);
    g_lua.logError(std::string("lua function callback failed: ") + expired.what());
    return false;
}

void HeldLuaFunction::call(int numArgs) const
{
    int base = g_lua.stackSize() - numArgs - 1;
    try {
        g_lua.pop(g_lua.protectedCall(numArgs, -1));
    } catch(const LuaException& e) {
        g_lua.logError(std::string("lua function callback failed: ") + e.what());
    }
    int extra = g_lua.stackSize() - base;
    if(extra > 0)
        g_lua.pop(extra);
}
