// The base of every object that scripts can see: its own table of script fields and handler calls.
#pragma once

#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "stdext/demangle.h"

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>

// The name scripts know a class by: its native name without the "class " in front.
std::string luaClassName(const std::type_info& type);

class LuaObject : public stdext::shared_object {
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
    // The arguments are pushed by the engine once it has found a handler to give them to.
    using Arguments = std::tuple<const T&...>;
    const Arguments arguments(args...);
    void (*pushArguments)(const void*) = nullptr;
    if constexpr(sizeof...(T) > 0) {
        pushArguments = [](const void* values) {
            std::apply([](const T&... v) { (pushLuaValue(v), ...); }, *static_cast<const Arguments*>(values));
        };
    }
    constexpr int numArgs = static_cast<int>(sizeof...(T));
    if constexpr(std::is_void_v<R>) {
        g_lua.callObjectField(this, field, numArgs, pushArguments, &arguments, false);
    } else {
        const int results = g_lua.callObjectField(this, field, numArgs, pushArguments, &arguments, true);
        if(results < 0)
            return R();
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
