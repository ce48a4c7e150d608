// Binder templates: native functions become script functions, filed in class, singleton and global tables.
#pragma once

#include "lua/luaheldfunction.h"
#include "lua/luainterface.h"
#include "lua/luaobject.h"
#include "stdext/demangle.h"
#include "stdext/exception.h"

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

// Hundreds of bindings instantiate these templates, so each binding adds only what its own
// function needs: one call body per signature, one small holder per function type, and every
// callable is the one type LuaBoundCallable, whose copies share their typed function.

template<class T>
std::string typeNameOf()
{
    return stdext::demangle_type<T>();
}

// The typed function object of a binding: parameters are the plain value types, received by
// constant reference to the binder's own copies; the result is what the native function returns.
template<class R, class... A>
class LuaTypedFunction : public stdext::shared_object {
public:
    R operator()(const A&... args) const { return m_call(this, args...); }

protected:
    using Call = R (*)(const LuaTypedFunction*, const A&...);
    explicit LuaTypedFunction(Call call) : m_call(call) {}

private:
    Call m_call;
};

// The typed function object of a member binding. Besides the call of every typed function,
// whose object is a smart pointer that may be null, the member can be called on a plain object.
template<class K, class R, class... A>
class LuaMemberFunction : public LuaTypedFunction<R, stdext::shared_object_ptr<K>, A...> {
public:
    R callOn(K* object, const A&... args) const { return m_callOn(this, object, args...); }

protected:
    using Typed = LuaTypedFunction<R, stdext::shared_object_ptr<K>, A...>;
    using CallOn = R (*)(const LuaMemberFunction*, K*, const A&...);
    LuaMemberFunction(typename Typed::Call call, CallOn callOn) : Typed(call), m_callOn(callOn) {}

private:
    CallOn m_callOn;
};

namespace luabinder {

// Failures are built out of line: they are rare and their code is the same for every type.
[[noreturn]] void throwBadCast(LuaInterface* lua, int index, std::string (*typeName)());
// A number read as zero: fails unless the value is a number, nil or missing.
void checkZero(LuaInterface* lua, int index, std::string (*typeName)());
[[noreturn]] void throwNilObject();
// A standard exception reaches scripts as the engine's own exceptions do.
[[noreturn]] void throwAsScriptError(const std::exception& e);
void padStack(LuaInterface* lua, int size);
LuaCallable guardCallable(LuaCallable callable);

template<class F, class R, class... A>
class TypedFunctionOf final : public LuaTypedFunction<R, A...> {
public:
    explicit TypedFunctionOf(F function) : LuaTypedFunction<R, A...>(&call), m_function(std::move(function)) {}

private:
    static R call(const LuaTypedFunction<R, A...>* self, const A&... args)
    {
        return static_cast<const TypedFunctionOf*>(self)->m_function(args...);
    }

    F m_function;
};

template<class T>
struct IsObjectPtr : std::false_type {
};
template<class K>
struct IsObjectPtr<stdext::shared_object_ptr<K>> : std::bool_constant<std::is_base_of_v<LuaObject, K>> {
};

template<class K>
concept StaticDowncast = requires(LuaObject* object)
{
    static_cast<K*>(object);
};

// A callable that works the stack itself is filed as it is.
template<class F>
concept ReadyCallable = requires(F& f, LuaInterface* lua)
{
    {
        f(lua)
        } -> std::same_as<int>;
};

// Hands a converted argument to a parameter of type P. A modifiable reference gets the
// binder's own copy, which is never constant: what the function changes there stays there.
template<class P, class A>
constexpr decltype(auto) pass(const A& arg) noexcept
{
    if constexpr(std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>)
        return const_cast<A&>(arg);
    else
        return (arg);
}

template<class T>
void readArgument(LuaInterface* lua, int index, T& out);
template<class K>
stdext::shared_object_ptr<K> toObject(LuaInterface* lua, int index, bool missingIsNil);

// Numbers, booleans, texts and objects read a missing value as nil does; other types need the
// stack padded with nils first.
template<class T>
inline constexpr bool readsMissingAsNil_v =
    IsObjectPtr<T>::value || luavaluecasts_detail::is_scalar_v<T> || std::is_same_v<T, std::string>;

// The binder's copies of the arguments, one slot per parameter.
template<std::size_t I, class T>
struct ArgumentSlot {
    T value{};
};
template<class S, class... A>
struct Arguments;
template<std::size_t... I, class... A>
struct Arguments<std::index_sequence<I...>, A...> : ArgumentSlot<I, A>... {
};
template<std::size_t I, class T>
T& slot(ArgumentSlot<I, T>& s)
{
    return s.value;
}

template<class T>
int pushResult(const T& value)
{
    return pushLuaValue(value);
}

// A tuple at the top of a result gives one script result per element.
template<class... T>
int pushResult(const std::tuple<T...>& values)
{
    return std::apply([](const T&... v) { return (0 + ... + pushLuaValue(v)); }, values);
}

// The arguments are read by position, last first, so a failing conversion ends the call
// before any argument to its left is read. Missing trailing arguments are nil; surplus ones
// are never read, and what the call leaves below its results the engine drops.
template<class R, class... A, std::size_t... I>
int callWith(LuaInterface* lua, const LuaTypedFunction<R, A...>& function, std::index_sequence<I...>)
{
    constexpr int n = static_cast<int>(sizeof...(A));
    Arguments<std::index_sequence<I...>, A...> args;
    if constexpr(n > 0) {
        if constexpr(!(readsMissingAsNil_v<A> && ...)) {
            if(lua->stackSize() < n)
                padStack(lua, n);
        }
        (readArgument(lua, n - static_cast<int>(I), slot<n - 1 - I>(args)), ...);
    }
    if constexpr(std::is_void_v<R>) {
        function(slot<I>(args)...);
        return 0;
    } else {
        return pushResult(function(slot<I>(args)...));
    }
}

template<class R, class... A>
int callBody(LuaInterface* lua, const stdext::shared_object& function)
{
    try {
        return callWith(lua, static_cast<const LuaTypedFunction<R, A...>&>(function), std::index_sequence_for<A...>());
    } catch(const stdext::exception&) {
        throw;
    } catch(const std::exception& e) {
        throwAsScriptError(e);
    }
}

// What scripts call: the typed function is behind the second upvalue (the first keeps it alive).
template<class R, class... A>
int scriptEntry(lua_State* L)
{
    const auto* entry = static_cast<const LuaBoundEntryData*>(lua_touserdata(L, lua_upvalueindex(2)));
    const auto& function = static_cast<const LuaTypedFunction<R, A...>&>(*entry->function);
    return LuaInterface::runNativeCall(L, [&] { return callBody<R, A...>(&g_lua, function); });
}

template<class R, class... A, class F>
LuaCallable bind(F function)
{
    return LuaBoundCallable(
        &callBody<R, A...>, &scriptEntry<R, A...>,
        stdext::shared_object_ptr<stdext::shared_object>(new TypedFunctionOf<F, R, A...>(std::move(function))));
}

// The member M of K with the parameters P, which it receives as the binder's copies.
template<class M, class K, class R, class... P>
class MemberFunctionOf final : public LuaMemberFunction<K, R, std::remove_cvref_t<P>...> {
    using Base = LuaMemberFunction<K, R, std::remove_cvref_t<P>...>;
    using Typed = LuaTypedFunction<R, stdext::shared_object_ptr<K>, std::remove_cvref_t<P>...>;

public:
    explicit MemberFunctionOf(M member) : Base(&call, &callOn), m_member(member) {}

private:
    static R call(const Typed* self, const stdext::shared_object_ptr<K>& object, const std::remove_cvref_t<P>&... args)
    {
        if(!object)
            throwNilObject();
        return callOn(static_cast<const Base*>(self), object.get(), args...);
    }

    static R callOn(const Base* self, K* object, const std::remove_cvref_t<P>&... args)
    {
        return (object->*static_cast<const MemberFunctionOf*>(self)->m_member)(pass<P>(args)...);
    }

    M m_member;
};

// The object of a member call of a derived class, or null (out of line: the common object is
// of the very class). A class once found derived needs no search the next time.
template<class K>
[[gnu::noinline]] K* derivedObject(lua_State* L, void* memory, LuaBoundEntryData& entry)
{
    LuaObject* object = LuaInterface::heldObject(L, 1, memory);
    if constexpr(std::is_same_v<K, LuaObject>) {
        return object;
    } else {
        if(!object)
            return nullptr;
        if constexpr(StaticDowncast<K>) {
            const std::type_info& type = typeid(*object);
            if(entry.derivedClass && type == *entry.derivedClass)
                return static_cast<K*>(object);
            K* derived = dynamic_cast<K*>(object);
            if(derived)
                entry.derivedClass = &type;
            return derived;
        }
        return dynamic_cast<K*>(object);
    }
}

// The object of a member call, the first value. One of the very class K is told by its
// metatable and its type; one of a derived class is found among the engine's objects and
// cast. Null for every other value, which the general conversion then reports. The metatable
// is left on the stack above the arguments, which are read by then: the engine drops it with them.
template<class K>
[[gnu::always_inline]] inline K* memberObject(lua_State* L, LuaBoundEntryData& entry)
{
    void* memory = lua_touserdata(L, 1);
    if(!memory || !lua_getmetatable(L, 1))
        return nullptr;
    if constexpr(StaticDowncast<K>) {
        if(lua_topointer(L, -1) == entry.classMetatable) {
            LuaObject* object = static_cast<LuaObjectPtr*>(memory)->get();
            if(object && typeid(*object) == typeid(K))
                return static_cast<K*>(object);
        }
    }
    return derivedObject<K>(L, memory, entry);
}

// A member called from a script: the arguments are read as for every typed function, last
// first and the object last; the member then runs on the plain object, which the call holds.
template<class K, class R, class... A, std::size_t... I>
int callMemberWith(lua_State* L, LuaInterface* lua, LuaBoundEntryData& entry, std::index_sequence<I...>)
{
    constexpr int n = 1 + static_cast<int>(sizeof...(A));
    constexpr int m = static_cast<int>(sizeof...(A));
    Arguments<std::index_sequence<I...>, A...> args;
    if constexpr(m > 0) {
        if constexpr(!(readsMissingAsNil_v<A> && ...)) {
            if(lua->stackSize() < n)
                padStack(lua, n);
        }
        (readArgument(lua, n - static_cast<int>(I), slot<m - 1 - I>(args)), ...);
    }
    const auto& function = static_cast<const LuaMemberFunction<K, R, A...>&>(*entry.function);
    stdext::shared_object_ptr<K> object(memberObject<K>(L, entry));
    if(!object) {
        object = toObject<K>(lua, 1, true);
        if(!object)
            throwNilObject();
    }
    if constexpr(std::is_void_v<R>) {
        function.callOn(object.get(), slot<I>(args)...);
        return 0;
    } else {
        return pushResult(function.callOn(object.get(), slot<I>(args)...));
    }
}

template<class K, class R, class... A>
int memberEntry(lua_State* L)
{
    auto* entry = static_cast<LuaBoundEntryData*>(lua_touserdata(L, lua_upvalueindex(2)));
    return LuaInterface::runNativeCall(L, [&] {
        try {
            return callMemberWith<K, R, A...>(L, &g_lua, *entry, std::index_sequence_for<A...>());
        } catch(const stdext::exception&) {
            throw;
        } catch(const std::exception& e) {
            throwAsScriptError(e);
        }
    });
}

template<class K, class R, class... P>
struct MemberSignature {
    template<class M>
    static auto adapt(M member)
    {
        return [member](const stdext::shared_object_ptr<K>& object, const std::remove_cvref_t<P>&... args) -> R {
            if(!object)
                throwNilObject();
            return (object.get()->*member)(pass<P>(args)...);
        };
    }

    template<class M>
    static LuaCallable bindMember(M member)
    {
        return LuaBoundCallable(
            &callBody<R, stdext::shared_object_ptr<K>, std::remove_cvref_t<P>...>,
            &memberEntry<K, R, std::remove_cvref_t<P>...>,
            stdext::shared_object_ptr<stdext::shared_object>(new MemberFunctionOf<M, K, R, P...>(member)), &typeid(K));
    }

    template<class M, class O>
    static auto adaptFixed(M member, O* object)
    {
        return [member, object](const std::remove_cvref_t<P>&... args) -> R {
            return (object->*member)(pass<P>(args)...);
        };
    }

    template<class M, class O>
    static LuaCallable bindFixed(M member, O* object)
    {
        return bind<R, std::remove_cvref_t<P>...>(adaptFixed(member, object));
    }
};

template<class R, class... P>
struct Signature {
    template<class F>
    static LuaCallable bindFunction(F function)
    {
        return bind<R, std::remove_cvref_t<P>...>(
            [function = std::move(function)](const std::remove_cvref_t<P>&... args) -> R {
                return function(pass<P>(args)...);
            });
    }
};

// Function pointers, std::function, lambdas and member function pointers by their signature.
template<class F>
struct Traits : Traits<decltype(&std::remove_cvref_t<F>::operator())> {
};
template<class R, class... P>
struct Traits<R (*)(P...)> : Signature<R, P...> {
};
template<class R, class... P>
struct Traits<R (*)(P...) noexcept> : Signature<R, P...> {
};
template<class R, class... P>
struct Traits<std::function<R(P...)>> : Signature<R, P...> {
};
template<class K, class R, class... P>
struct Traits<R (K::*)(P...)> : Signature<R, P...>, MemberSignature<K, R, P...> {
    using Owner = K;
};
template<class K, class R, class... P>
struct Traits<R (K::*)(P...) const> : Signature<R, P...>, MemberSignature<K, R, P...> {
    using Owner = K;
};
template<class K, class R, class... P>
struct Traits<R (K::*)(P...) noexcept> : Signature<R, P...>, MemberSignature<K, R, P...> {
    using Owner = K;
};
template<class K, class R, class... P>
struct Traits<R (K::*)(P...) const noexcept> : Signature<R, P...>, MemberSignature<K, R, P...> {
    using Owner = K;
};

// A member that works the stack itself: the object is the call's first value.
template<class K>
struct StackMember {
    int (K::*member)(LuaInterface*);
    int operator()(LuaInterface* lua) const;
};

} // namespace luabinder

namespace luabinder {

// A missing argument reads as nil; castToObject itself refuses a missing value.
template<class K>
stdext::shared_object_ptr<K> toObject(LuaInterface* lua, int index, bool missingIsNil)
{
    LuaObjectPtr object = lua->toObject(index);
    if(!object) {
        if(!lua->isNil(index) && !(missingIsNil && index > lua->stackSize()))
            throwBadCast(lua, index, &typeNameOf<stdext::shared_object_ptr<K>>);
        return nullptr;
    }
    if constexpr(std::is_same_v<K, LuaObject>) {
        return object;
    } else {
        LuaObject* base = object.get();
        // Most objects are of the very class the member belongs to, which needs no search.
        if constexpr(StaticDowncast<K>) {
            if(typeid(*base) == typeid(K))
                return stdext::shared_object_ptr<K>(static_cast<K*>(base));
        }
        return stdext::shared_object_ptr<K>(dynamic_cast<K*>(base));
    }
}

} // namespace luabinder

// Converts the value at an index into an object of K; an object of another class gives null.
template<class K>
stdext::shared_object_ptr<K> castToObject(LuaInterface* lua, int index)
{
    return luabinder::toObject<K>(lua, index, false);
}

// Converts the value on top of the stack and pops it; a value that does not convert stays.
template<class T>
T popArgument(LuaInterface* lua)
{
    T value{};
    luabinder::readArgument(lua, -1, value);
    lua->pop();
    return value;
}

template<class R, class... A>
int callTypedFunction(LuaInterface* lua, const LuaTypedFunction<R, A...>& function)
{
    return luabinder::callWith(lua, function, std::index_sequence_for<A...>());
}

// A function pointer, std::function or lambda with one call signature; a null function
// pointer or an empty std::function fails with the standard exception when it is called.
template<class F>
LuaCallable makeLuaCallable(F function)
{
    if constexpr(std::is_pointer_v<F>) {
        if(!function)
            return makeLuaCallable(std::function<std::remove_pointer_t<F>>());
    }
    return luabinder::Traits<F>::bindFunction(std::move(function));
}

// The typed function object of a member: the object comes first, as a pointer to the class
// that declares the member, so a member of a base filed under a derived class accepts every
// object of that base. A null object fails the call.
template<class M>
auto makeMemberFunction(M member)
{
    return luabinder::Traits<M>::adapt(member);
}

template<class M, class O>
auto makeSingletonFunction(M member, O* object)
{
    return luabinder::Traits<M>::adaptFixed(member, object);
}

// The script name of a class: its native name without the leading "class ".
template<class K>
const std::string& classNameOf()
{
    static const std::string name = luaClassName(typeid(K));
    return name;
}

template<class K, class B>
void declareLuaClass()
{
    g_lua.registerClass(classNameOf<K>(), classNameOf<B>());
}

template<class K>
void addClassFunction(const std::string& name, const LuaCallable& function)
{
    g_lua.registerClassFunction(classNameOf<K>(), name, function);
}

template<class K, class M>
void addMemberBinding(const std::string& name, M member)
{
    using Owner = typename luabinder::Traits<M>::Owner;
    if constexpr(std::is_same_v<M, int (Owner::*)(LuaInterface*)>)
        addClassFunction<K>(name, luabinder::guardCallable(luabinder::StackMember<Owner>{member}));
    else
        addClassFunction<K>(name, luabinder::Traits<M>::bindMember(member));
}

// A function pointer or lambda with a signature, or a ready callable that works the stack itself.
template<class K, class F>
void addStaticBinding(const std::string& name, F function)
{
    if constexpr(luabinder::ReadyCallable<F>)
        addClassFunction<K>(name, luabinder::guardCallable(std::move(function)));
    else
        addClassFunction<K>(name, makeLuaCallable(std::move(function)));
}

template<class M, class O>
void addSingletonBinding(const std::string& tableName, const std::string& name, M member, O* object)
{
    g_lua.registerClassFunction(tableName, name, luabinder::Traits<M>::bindFixed(member, object));
}

template<class F>
void addGlobalBinding(const std::string& name, F function)
{
    if constexpr(luabinder::ReadyCallable<F>)
        g_lua.registerGlobalFunction(name, luabinder::guardCallable(std::move(function)));
    else
        g_lua.registerGlobalFunction(name, makeLuaCallable(std::move(function)));
}

namespace luabinder {

// Numbers and booleans are read here with the rules of castLuaValue: a number converts to
// zero only when it is zero, so only a zero needs the closer look.
template<class T>
void readArgument(LuaInterface* lua, int index, T& out)
{
    if constexpr(IsObjectPtr<T>::value) {
        out = toObject<typename T::element_type>(lua, index, true);
    } else if constexpr(std::is_same_v<T, bool>) {
        out = lua->toBoolean(index);
    } else if constexpr(luavaluecasts_detail::reads_as_int_v<T>) {
        int value = lua->toInteger(index);
        if(value == 0)
            checkZero(lua, index, &typeNameOf<T>);
        out = static_cast<T>(value);
    } else if constexpr(luavaluecasts_detail::is_scalar_v<T>) {
        double value = lua->toNumber(index);
        if(value == 0)
            checkZero(lua, index, &typeNameOf<T>);
        if constexpr(std::is_floating_point_v<T>)
            out = static_cast<T>(value);
        else
            out = luavaluecasts_detail::numberToInteger<T>(value);
    } else if(!castLuaValue(index, out)) {
        throwBadCast(lua, index, &typeNameOf<T>);
    }
}

template<class K>
int StackMember<K>::operator()(LuaInterface* lua) const
{
    stdext::shared_object_ptr<K> object = castToObject<K>(lua, 1);
    lua->remove(1);
    if(!object)
        throwNilObject();
    return (object.get()->*member)(lua);
}

} // namespace luabinder
