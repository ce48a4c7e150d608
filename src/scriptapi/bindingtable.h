// Script tables written as data: one list of {script name, function} pairs per singleton, class or the globals.
#pragma once

#include "lua/luabinder.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

// Every registrar fills its tables this way, so that an entry is one line and the registrar
// reads like the table it makes. An entry is a member function, bound to the singleton's object
// or to the class's objects, or a callable (function pointer, lambda, std::function, or one that
// works the stack itself); the entry builds the very callable that the binders make for it, so
// scripts pay nothing for the form. The entries are filed in the order written.

namespace bindingtable {

// The name of a singleton table, given as a template argument beside its object.
template<std::size_t N>
struct TableName {
    consteval TableName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

template<class F>
concept Callable = std::is_function_v<std::remove_pointer_t<F>> || requires
{
    &F::operator();
};

// A member of K itself or of one of its bases.
template<class F, class K>
concept MemberOf = std::is_member_function_pointer_v<F> && std::is_base_of_v<typename luabinder::Traits<F>::Owner, K>;

template<Callable F>
LuaCallable callableOf(F function)
{
    if constexpr(luabinder::ReadyCallable<F>)
        return luabinder::guardCallable(std::move(function));
    else
        return makeLuaCallable(std::move(function));
}

template<class M>
LuaCallable memberCallableOf(M member)
{
    using Owner = typename luabinder::Traits<M>::Owner;
    if constexpr(std::is_same_v<M, int (Owner::*)(LuaInterface*)>)
        return luabinder::guardCallable(luabinder::StackMember<Owner>{member});
    else
        return luabinder::Traits<M>::bindMember(member);
}

// A function of the table of the singleton Object: a member is called on Object.
template<auto& Object>
struct SingletonFunction {
    using Target = std::remove_cvref_t<decltype(Object)>;

    template<MemberOf<Target> M>
    SingletonFunction(const char* name, M member)
        : name(name), callable(luabinder::Traits<M>::bindFixed(member, &Object))
    {
    }
    template<Callable F>
    SingletonFunction(const char* name, F function) : name(name), callable(callableOf(std::move(function)))
    {
    }

    const char* name;
    LuaCallable callable;
};

// A function of the table of class K: a member takes its object as the first argument (nil
// fails the call); a callable is a class function such as "create".
template<class K>
struct ClassFunction {
    template<MemberOf<K> M>
    ClassFunction(const char* name, M member) : name(name), callable(memberCallableOf(member))
    {
    }
    template<Callable F>
    ClassFunction(const char* name, F function) : name(name), callable(callableOf(std::move(function)))
    {
    }

    const char* name;
    LuaCallable callable;
};

struct GlobalFunction {
    template<Callable F>
    GlobalFunction(const char* name, F function) : name(name), callable(callableOf(std::move(function)))
    {
    }

    const char* name;
    LuaCallable callable;
};

template<class Function, std::size_t N>
void fileInTable(const std::string& table, Function (&functions)[N])
{
    for(Function& function : functions)
        g_lua.registerClassFunction(table, function.name, std::move(function.callable));
}

} // namespace bindingtable

// Declares the singleton table and fills it: bindSingleton<"g_clock", g_clock>({{"millis", &Clock::millis}, ...}).
template<bindingtable::TableName Table, auto& Object, std::size_t N>
void bindSingleton(bindingtable::SingletonFunction<Object> (&&functions)[N])
{
    const std::string table = Table.text;
    g_lua.registerSingletonClass(table);
    bindingtable::fileInTable(table, functions);
}

// Adds functions to a singleton table declared earlier.
template<bindingtable::TableName Table, auto& Object, std::size_t N>
void extendSingleton(bindingtable::SingletonFunction<Object> (&&functions)[N])
{
    bindingtable::fileInTable(Table.text, functions);
}

// Declares class K with its script base B and fills its table: bindClass<Config, LuaObject>({{"save", &Config::save}}).
template<class K, class B, std::size_t N>
void bindClass(bindingtable::ClassFunction<K> (&&functions)[N])
{
    declareLuaClass<K, B>();
    bindingtable::fileInTable(classNameOf<K>(), functions);
}

template<std::size_t N>
void bindGlobals(bindingtable::GlobalFunction (&&functions)[N])
{
    for(bindingtable::GlobalFunction& function : functions)
        g_lua.registerGlobalFunction(function.name, std::move(function.callable));
}
