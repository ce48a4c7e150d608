// The base of every object that scripts can see: its own table of script fields and handler calls.
#pragma once

#include "lua/luainterface.h"
#include "stdext/demangle.h"

#include <string>
#include <string_view>
#include <type_traits>

class LuaObject : public stdext::shared_object
{
public:
    LuaObject() = default;
    // A copy is a new object: it does not share the original's fields.
    LuaObject(const LuaObject& other) : stdext::shared_object(other) {}
    LuaObject& operator=(const LuaObject&) { return *this; }
    ~LuaObject() override;

    // Calls the handler that object.field finds (accessor, own field, class method) with self and args.
    // With a result type R the last returned value is converted; R's default when there is no handler.
    template<typename R = void, typename... T>
    R callLuaField(std::string_view field, const T&... args);

    void getLuaField(std::string_view key);
    void storeLuaField(std::string_view key);
    void pushFieldsTable();
    void releaseLuaFieldsTable();
    bool hasFieldsTable() const { return m_fieldsTableRef >= 0; }

    std::string getClassName() const;
    void pushMetatable() const;
    int getUseCount() const { return ref_count(); }

private:
    friend class LuaInterface;

    int m_fieldsTableRef = -1;
};

template<typename R, typename... T>
R LuaObject::callLuaField(std::string_view field, const T&... args)
{
    // The handler's Lua type; 0 (nil) when there is none.
    const int handlerType = g_lua.pushObjectFieldCall(this, field);
    if(handlerType == 0) {
        if constexpr(std::is_void_v<R>)
            return;
        else
            return R();
    }
    (pushLuaValue(args), ...);
    constexpr int numArgs = 1 + static_cast<int>(sizeof...(T));
    if constexpr(std::is_void_v<R>) {
        g_lua.callObjectHandler(numArgs, handlerType, false);
    } else {
        const int results = g_lua.callObjectHandler(numArgs, handlerType, true);
        const int pushed = results + LuaInterface::handlerCallBase;
        R result{};
        if(results > 0 && !castLuaValue(-1, result)) {
            LuaBadValueCastException e(g_lua.typeName(-1), stdext::demangle_type<R>());
            g_lua.pop(pushed);
            throw e;
        }
        g_lua.pop(pushed);
        return result;
    }
}
