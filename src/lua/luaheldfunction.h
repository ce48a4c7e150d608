// Script functions that native code keeps as callbacks, held by weak reference.
#pragma once

#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"

#include <functional>

// The script must keep its own reference to the function: once the collector took it, a call
// logs the expired function instead. Copies share one id, and an id is handed out again only
// after its last holder is gone, so a holder never reaches a later function.
class HeldLuaFunction {
public:
    // Holds the function at the stack index.
    explicit HeldLuaFunction(int index);
    HeldLuaFunction(const HeldLuaFunction& other) noexcept;
    HeldLuaFunction(HeldLuaFunction&& other) noexcept : m_id(other.m_id) { other.m_id = 0; }
    HeldLuaFunction& operator=(const HeldLuaFunction& other) noexcept;
    HeldLuaFunction& operator=(HeldLuaFunction&& other) noexcept;
    ~HeldLuaFunction()
    {
        if(m_id)
            release(m_id);
    }

    // Script failures are logged, never thrown; the function's results are dropped.
    template<class... A>
    void operator()(const A&... args) const
    {
        if(!pushFunction())
            return;
        (pushLuaValue(args), ...);
        call(static_cast<int>(sizeof...(A)));
    }

    int id() const { return m_id; }

private:
    static void release(int id) noexcept;
    bool pushFunction() const;
    void call(int numArgs) const;

    int m_id;
};

// A script function becomes a held function, nil an empty one.
template<class... A>
bool castLuaValue(int index, std::function<void(A...)>& out)
{
    if(g_lua.isFunction(index)) {
        out = HeldLuaFunction(index);
        return true;
    }
    if(g_lua.isNil(index)) {
        out = nullptr;
        return true;
    }
    return false;
}
