// The script form of every value type: pushLuaValue pushes exactly one value, castLuaValue reads one back.
#pragma once

#include "lua/luainterface.h"
#include "markup/declarations.h"
#include "stdext/color.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// castLuaValue never throws: false means the value does not fit, and callers raise
// LuaBadValueCastException with the Lua type name and the native type name.

namespace luavaluecasts_detail {

template<class T>
inline constexpr bool is_scalar_v = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Read through the integer conversion (keeping the low bits), the rest through the number conversion.
template<class T>
inline constexpr bool reads_as_int_v = std::is_enum_v<T> ||
                                       (std::is_integral_v<T> &&
                                        (sizeof(T) < sizeof(int) || (sizeof(T) == sizeof(int) && std::is_signed_v<T>)));

// Number to a wide integer without undefined behaviour for NaN or values out of range.
template<class T>
T numberToInteger(double d)
{
    if(d != d)
        return 0;
    if constexpr(std::is_same_v<T, uint64_t> || std::is_same_v<T, unsigned long long>) {
        if(d >= 9223372036854775808.0)
            return d >= 18446744073709551616.0 ? ~T(0) : static_cast<T>(d);
    }
    if(d >= 9223372036854775808.0)
        return static_cast<T>(INT64_MAX);
    if(d <= -9223372036854775808.0)
        return static_cast<T>(INT64_MIN);
    return static_cast<T>(static_cast<int64_t>(d));
}

} // namespace luavaluecasts_detail

// Containers are declared first so that lists of lists and of strings find every overload.
template<class T, class A>
int pushLuaValue(const std::vector<T, A>& v);
template<class T, class A>
int pushLuaValue(const std::list<T, A>& v);
template<class T, class A>
int pushLuaValue(const std::deque<T, A>& v);
template<class T, class A>
bool castLuaValue(int index, std::vector<T, A>& out);
template<class T, class A>
bool castLuaValue(int index, std::list<T, A>& out);
template<class T, class A>
bool castLuaValue(int index, std::deque<T, A>& out);
template<class... T>
int pushLuaValue(const std::tuple<T...>& tuple);
template<class K, class V, class C, class A>
int pushLuaValue(const std::map<K, V, C, A>& map);
template<class K, class V, class H, class E, class A>
int pushLuaValue(const std::unordered_map<K, V, H, E, A>& map);

// bool, integers, enums and floating point numbers
template<class T>
requires luavaluecasts_detail::is_scalar_v<T>
int pushLuaValue(T v)
{
    if constexpr(std::is_same_v<T, bool>)
        g_lua.pushBoolean(v);
    else if constexpr(std::is_floating_point_v<T>)
        g_lua.pushNumber(v);
    else if constexpr(luavaluecasts_detail::reads_as_int_v<T>)
        g_lua.pushInteger(static_cast<int>(v));
    else
        g_lua.pushNumber(static_cast<double>(v));
    return 1;
}

template<class T>
requires luavaluecasts_detail::is_scalar_v<T>
bool castLuaValue(int index, T& out)
{
    if constexpr(std::is_same_v<T, bool>) {
        out = g_lua.toBoolean(index);
        return true;
    } else {
        if(!g_lua.isNumber(index) && !g_lua.isNil(index))
            return false;
        if constexpr(std::is_floating_point_v<T>)
            out = static_cast<T>(g_lua.toNumber(index));
        else if constexpr(luavaluecasts_detail::reads_as_int_v<T>)
            out = static_cast<T>(g_lua.toInteger(index));
        else
            out = luavaluecasts_detail::numberToInteger<T>(g_lua.toNumber(index));
        return true;
    }
}

// strings keep their full length
int pushLuaValue(const std::string& v);
int pushLuaValue(const char* v);
bool castLuaValue(int index, std::string& out);

// geometry as tables {x, y}, {width, height}, {x, y, width, height}, or as text of whitespace-separated ints
int pushLuaValue(const TPoint<int>& point);
bool castLuaValue(int index, TPoint<int>& point);
int pushLuaValue(const TSize<int>& size);
bool castLuaValue(int index, TSize<int>& size);
int pushLuaValue(const TRect<int>& rect);
bool castLuaValue(int index, TRect<int>& rect);

// colours as tables {r, g, b, a} of bytes, or as colour text
int pushLuaValue(const Color& color);
bool castLuaValue(int index, Color& color);

// markup trees as nested tables; nil for a null node
int pushLuaValue(const QVMLNodePtr& node);
bool castLuaValue(int index, QVMLNodePtr& node);

// Why castLuaValue last refused the value at index for more than its type (a markup table nested
// too deep, or holding itself); empty when there is nothing more to say. Taking it forgets it.
std::string takeCastFailureDetail(int index);

// objects: nil for a null pointer
template<class T>
requires std::is_base_of_v<LuaObject, T>
int pushLuaValue(const stdext::shared_object_ptr<T>& object)
{
    if(object)
        g_lua.pushObject(object);
    else
        g_lua.pushNil();
    return 1;
}

// A userdata of the engine gives its object when it is a T; nil gives null.
template<class T>
requires std::is_base_of_v<LuaObject, T>
bool castLuaValue(int index, stdext::shared_object_ptr<T>& out)
{
    if(g_lua.isNil(index)) {
        out = nullptr;
        return true;
    }
    LuaObjectPtr object = g_lua.toObject(index);
    if(!object)
        return false;
    if constexpr(std::is_same_v<T, LuaObject>) {
        out = std::move(object);
    } else {
        T* typed = dynamic_cast<T*>(object.get());
        if(!typed)
            return false;
        out = typed;
    }
    return true;
}

// containers: lists as arrays from index 1, tuples as arrays, maps as tables
namespace luavaluecasts_detail {

template<class C>
int pushList(const C& list)
{
    g_lua.createTable(static_cast<int>(list.size()), 0);
    int i = 0;
    for(typename C::const_reference v : list) {
        pushLuaValue(v);
        g_lua.rawSeti(++i, -2);
    }
    return 1;
}

template<class C>
bool castList(int index, C& out)
{
    if(!g_lua.isTable(index))
        return false;
    index = g_lua.absoluteIndex(index);
    out.clear();
    g_lua.pushNil();
    while(g_lua.next(index)) {
        typename C::value_type v{};
        if(castLuaValue(-1, v))
            out.push_back(std::move(v));
        g_lua.pop();
    }
    return true;
}

template<class M>
int pushMap(const M& map)
{
    g_lua.createTable(0, static_cast<int>(map.size()));
    for(const auto& [key, value] : map) {
        pushLuaValue(key);
        pushLuaValue(value);
        g_lua.rawSet(-3);
    }
    return 1;
}

} // namespace luavaluecasts_detail

template<class T, class A>
int pushLuaValue(const std::vector<T, A>& v)
{
    return luavaluecasts_detail::pushList(v);
}
template<class T, class A>
int pushLuaValue(const std::list<T, A>& v)
{
    return luavaluecasts_detail::pushList(v);
}
template<class T, class A>
int pushLuaValue(const std::deque<T, A>& v)
{
    return luavaluecasts_detail::pushList(v);
}

// Values that do not convert are left out.
template<class T, class A>
bool castLuaValue(int index, std::vector<T, A>& out)
{
    return luavaluecasts_detail::castList(index, out);
}
template<class T, class A>
bool castLuaValue(int index, std::list<T, A>& out)
{
    return luavaluecasts_detail::castList(index, out);
}
template<class T, class A>
bool castLuaValue(int index, std::deque<T, A>& out)
{
    return luavaluecasts_detail::castList(index, out);
}

template<class... T>
int pushLuaValue(const std::tuple<T...>& tuple)
{
    g_lua.createTable(static_cast<int>(sizeof...(T)), 0);
    std::apply(
        [](const T&... v) {
            int i = 0;
            ((pushLuaValue(v), g_lua.rawSeti(++i, -2)), ...);
        },
        tuple);
    return 1;
}

template<class K, class V, class C, class A>
int pushLuaValue(const std::map<K, V, C, A>& map)
{
    return luavaluecasts_detail::pushMap(map);
}
template<class K, class V, class H, class E, class A>
int pushLuaValue(const std::unordered_map<K, V, H, E, A>& map)
{
    return luavaluecasts_detail::pushMap(map);
}

template<typename... T>
void LuaInterface::callGlobalField(std::string_view global, std::string_view field, const T&... args)
{
    getGlobalField(global, field);
    if(isNil()) {
        pop();
        return;
    }
    (pushLuaValue(args), ...);
    pop(callEventHandler(static_cast<int>(sizeof...(T)), -1));
}
