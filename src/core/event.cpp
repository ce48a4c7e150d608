// One-shot events.
#include "core/event.h"

void Event::execute()
{
    // The callback is moved out before it runs: it may cancel its own event, which
    // must not destroy the function object while it is executing, and it is released
    // afterwards even when it throws.
    EventCallback callback = std::move(m_callback);
    m_callback = nullptr;
    if(m_canceled || m_executed || !callback)
        return;
    // Set once the call is over, also when it throws: the callback is gone either way.
    struct MarkExecuted {
        bool& executed;
        ~MarkExecuted() { executed = true; }
    } mark{m_executed};
    callback();
}

void Event::cancel()
{
    m_canceled = true;
    m_callback = nullptr;
}
