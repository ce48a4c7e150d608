// Messages of script errors raised to native code.
#include "lua/luaexception.h"
#include "lua/luainterface.h"

#include "stdext/format.h"

LuaException::LuaException(const std::string& error, int traceLevel)
{
    composeMessage(error, traceLevel);
}

void LuaException::composeMessage(const std::string& error, int traceLevel)
{
    // The stack is left as it was: values that the caller pushed below stay its own.
    if(traceLevel < 0)
        m_what = "LUA ERROR:\n" + error;
    else
        m_what = "LUA ERROR: " + g_lua.traceback(error, traceLevel);
}

LuaBadValueCastException::LuaBadValueCastException(const std::string& luaTypeName, const std::string& cppTypeName)
{
    composeMessage(stdext::format("attempt to cast a '%s' lua value to '%s'", luaTypeName, cppTypeName), 0);
}

LuaBadValueCastException::LuaBadValueCastException(const std::string& luaTypeName, const std::string& cppTypeName,
                                                   const std::string& detail)
{
    composeMessage(stdext::format("attempt to cast a '%s' lua value to '%s': %s", luaTypeName, cppTypeName, detail), 0);
}
