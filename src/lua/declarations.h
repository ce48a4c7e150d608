// Forward declarations, pointer types and callable types of the script engine.
#pragma once

#include "stdext/sharedobject.h"

#include <functional>
#include <utility>

class LuaInterface;
class LuaObject;
class LuaException;
class LuaBadValueCastException;

typedef stdext::shared_object_ptr<LuaObject> LuaObjectPtr;

// Every native function that scripts can call; returns how many results it pushed.
typedef std::function<int(LuaInterface*)> LuaCallable;

// What every callable made by makeLuaCallable is: the call body of its signature and the
// typed function it calls.
class LuaBoundCallable
{
public:
    using Body = int (*)(LuaInterface*, const stdext::shared_object&);

    LuaBoundCallable(Body body, stdext::shared_object_ptr<stdext::shared_object> function)
        : m_body(body), m_function(std::move(function)) {}

    int operator()(LuaInterface* lua) const { return m_body(lua, *m_function); }

private:
    Body m_body;
    stdext::shared_object_ptr<stdext::shared_object> m_function;
};
