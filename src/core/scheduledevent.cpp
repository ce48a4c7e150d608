// Timed and cyclic events.
#include "core/scheduledevent.h"

#include "core/clock.h"

namespace {

// A repeating event whose due time never moves would stay at the front of the heap and
// starve every later one, so it repeats at least every millisecond.
int32_t cycleDelay(int32_t delay, int32_t maxCycles)
{
    return maxCycles != 1 && delay < 1 ? 1 : delay;
}

} // namespace

ScheduledEvent::ScheduledEvent(EventCallback callback, int32_t delay, int32_t maxCycles)
    : Event(std::move(callback)), m_delay(cycleDelay(delay, maxCycles)), m_maxCycles(maxCycles)
{
    m_ticks = g_clock.millis() + m_delay;
}

void ScheduledEvent::execute()
{
    if(m_canceled || !m_callback || !hasCycleLeft()) {
        m_callback = nullptr;
        ++m_cyclesExecuted;
        return;
    }
    if(m_maxCycles != 0 && m_cyclesExecuted + 1 >= m_maxCycles) {
        // The last cycle: nothing to keep for later.
        EventCallback callback = std::move(m_callback);
        m_callback = nullptr;
        ++m_cyclesExecuted;
        struct MarkExecuted {
            bool& executed;
            ~MarkExecuted() { executed = true; }
        } mark{m_executed};
        callback();
        return;
    }
    // The cycle counts even when the callback throws, so a failing one-shot event
    // is not run again; the callback is held aside while it runs so that it may
    // cancel its own event safely.
    struct Restore {
        ScheduledEvent& self;
        EventCallback callback;
        ~Restore()
        {
            ++self.m_cyclesExecuted;
            self.m_executed = true;
            if(!self.m_canceled && !self.m_callback && self.hasCycleLeft())
                self.m_callback = std::move(callback);
        }
    } restore{*this, std::move(m_callback)};
    m_callback = nullptr;
    restore.callback();
}

bool ScheduledEvent::nextCycle()
{
    if(m_callback && !m_canceled && hasCycleLeft()) {
        m_ticks += m_delay;
        return true;
    }
    m_callback = nullptr;
    return false;
}

void ScheduledEvent::skipMissedCycles(int64_t now)
{
    if(m_ticks <= now && m_delay > 0)
        m_ticks += ((now - m_ticks) / m_delay + 1) * m_delay;
}

int32_t ScheduledEvent::remainingTicks() const
{
    return static_cast<int32_t>(static_cast<uint32_t>(m_ticks - g_clock.millis()));
}
