// Script fields of an object and its class name and metatable.
#include "lua/luaobject.h"

// Keeps an object's script fields in a Lua table held by a registry reference, where a negative
// reference means there is no table. The first store creates the table, later reads and stores go
// through it, and releasing it drops the reference. The engine is told of each stored name and
// each time the table is handed out.
LuaObject::~LuaObject()
{
    releaseLuaFieldsTable();
}

void LuaObject::getLuaField(std::string_view key)
{
    if(m_fieldsTableRef < 0) {
        g_lua.pushNil();
        return;
    }
    g_lua.getRef(m_fieldsTableRef);
    g_lua.getField(key);
    g_lua.remove(-2);
}

void LuaObject::storeLuaField(std::string_view key)
{
    if(m_fieldsTableRef < 0) {
        g_lua.newTable();
        m_fieldsTableRef = g_lua.ref();
    }
    g_lua.getRef(m_fieldsTableRef);
    // setField takes the value from the top, so the table goes beneath it.
    g_lua.insert(-2);
    g_lua.setField(key);
    g_lua.pop();
    g_lua.noteFieldStored(key);
}

void LuaObject::pushFieldsTable()
{
    if(m_fieldsTableRef < 0) {
        g_lua.pushNil();
        return;
    }
    // Whoever holds the table may write it behind the engine's back.
    g_lua.noteFieldsTableHandedOut(m_fieldsTableRef);
    g_lua.getRef(m_fieldsTableRef);
}

void LuaObject::releaseLuaFieldsTable()
{
    if(m_fieldsTableRef >= 0) {
        // Told before the unref, after which Lua may give the same number to another value.
        g_lua.noteFieldsTableReleased(m_fieldsTableRef);
        g_lua.unref(m_fieldsTableRef);
        m_fieldsTableRef = -1;
    }
}

std::string luaClassName(const std::type_info& type)
{
    std::string name = stdext::demangle(type.name());
    if(name.starts_with("class "))
        name.erase(0, 6);
    return name;
}

std::string LuaObject::getClassName() const
{
    return luaClassName(typeid(*this));
}

void LuaObject::pushMetatable() const
{
    g_lua.pushClassMetatable(this);
}
