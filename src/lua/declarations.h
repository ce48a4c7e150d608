// Forward declarations, pointer types and callable types of the script engine.
#pragma once

#include "stdext/sharedobject.h"

#include <functional>
#include <typeinfo>
#include <utility>

class LuaInterface;
class LuaObject;
class LuaException;
class LuaBadValueCastException;

typedef stdext::shared_object_ptr<LuaObject> LuaObjectPtr;

// Every native function that scripts can call; returns how many results it pushed.
typedef std::function<int(LuaInterface*)> LuaCallable;

struct lua_State;

// What the script entry of a bound function finds behind its second upvalue.
struct LuaBoundEntryData {
    const stdext::shared_object* function;
    // For a member: the metatable of the objects of the class that declares it, which the
    // closure keeps alive as its third upvalue; null when that class was never declared.
    const void* classMetatable;
    // For a member: the last class derived from the declaring one whose object it was called on.
    const std::type_info* derivedClass;
};

// What every callable made by makeLuaCallable is: the call body of its signature, the typed
// function it calls, and the script entry of that signature, which scripts call directly.
class LuaBoundCallable {
public:
    using Body = int (*)(LuaInterface*, const stdext::shared_object&);
    using Entry = int (*)(lua_State*);

    // A member binding names the class that declares the member.
    LuaBoundCallable(Body body, Entry entry, stdext::shared_object_ptr<stdext::shared_object> function,
                     const std::type_info* objectClass = nullptr)
        : m_body(body), m_entry(entry), m_function(std::move(function)), m_objectClass(objectClass)
    {
    }

    int operator()(LuaInterface* lua) const { return m_body(lua, *m_function); }

    // The entry finds its LuaBoundEntryData in its second upvalue.
    Entry entry() const { return m_entry; }
    const stdext::shared_object* function() const { return m_function.get(); }
    const std::type_info* objectClass() const { return m_objectClass; }

private:
    Body m_body;
    Entry m_entry;
    stdext::shared_object_ptr<stdext::shared_object> m_function;
    const std::type_info* m_objectClass;
};
