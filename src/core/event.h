// A callable that runs once unless it is cancelled.
#pragma once

#include <cstddef>

#include "core/declarations.h"
#include "lua/luaobject.h"

class Event : public LuaObject {
public:
    explicit Event(EventCallback callback) : m_callback(std::move(callback)) {}

    // Events come and go by the thousand per second: a freed block is kept for the next event of
    // its size, so the memory held is that of the most events alive at once.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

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

// Cancels the event its holder keeps, if there is one, and lets go of it.
template<typename EventPointer>
void cancelEvent(EventPointer& event)
{
    if(event) {
        event->cancel();
        event = nullptr;
    }
}
