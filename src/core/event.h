// A callable that runs once unless it is cancelled.
#pragma once

#include "core/declarations.h"
#include "lua/luaobject.h"

class Event : public LuaObject {
public:
    explicit Event(EventCallback callback) : m_callback(std::move(callback)) {}

    virtual void execute();
    void cancel();

    bool isCanceled() const { return m_canceled; }
    // True once the callback has run, not while it runs.
    bool isExecuted() const { return m_executed; }

protected:
    EventCallback m_callback;
    bool m_canceled = false;
    bool m_executed = false;
};
