// Forward declarations and pointer types of the script engine.
#pragma once

#include "stdext/sharedobject.h"

#include <functional>

class LuaInterface;
class LuaObject;
class LuaException;
class LuaBadValueCastException;

typedef stdext::shared_object_ptr<LuaObject> LuaObjectPtr;

// Every native function that scripts can call; returns how many results it pushed.
typedef std::function<int(LuaInterface*)> LuaCallable;
