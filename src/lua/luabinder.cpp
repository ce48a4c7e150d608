// The binder's code that does not depend on a signature: failures and stack padding.
#include "lua/luabinder.h"

// Failed conversions and nil objects end a native call here by throwing, and standard exceptions
// are replaced by stdext::exception carrying only their text.
void luabinder::throwAsScriptError(const std::exception& e)
{
    throw stdext::exception(e.what());
}

LuaCallable luabinder::guardCallable(LuaCallable callable)
{
    return [callable = std::move(callable)](LuaInterface* lua) {
        try {
            return callable(lua);
        } catch(const stdext::exception&) {
            // Rethrown untouched, so an engine exception keeps its derived type instead of being
            // flattened by the handler below.
            throw;
        } catch(const std::exception& e) {
            throwAsScriptError(e);
        }
    };
}

void luabinder::throwBadCast(LuaInterface* lua, int index, std::string (*typeName)())
{
    std::string detail = takeCastFailureDetail(index);
    if(!detail.empty())
        throw LuaBadValueCastException(lua->typeName(index), typeName(), detail);
    throw LuaBadValueCastException(lua->typeName(index), typeName());
}

void luabinder::checkZero(LuaInterface* lua, int index, std::string (*typeName)())
{
    // With two values on the stack, index 3 is missing and passes as zero; a negative index never
    // counts as missing.
    if(!lua->isNumber(index) && !lua->isNil(index) && index <= lua->stackSize())
        throwBadCast(lua, index, typeName);
}

void luabinder::throwNilObject()
{
    throw LuaException("failed to call a member function because the passed object is nil", -1);
}

void luabinder::padStack(LuaInterface* lua, int size)
{
    // One value and size 3 add two nils; a fuller stack stays unchanged.
    for(int top = lua->stackSize(); top < size; ++top)
        lua->pushNil();
}
