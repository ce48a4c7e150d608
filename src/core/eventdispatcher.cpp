// The event dispatcher's polling, ordering rules and shutdown.
#include "core/eventdispatcher.h"

#include <algorithm>

#include "core/clock.h"
#include "core/logger.h"
#include "core/scheduledevent.h"
#include "stdext/exception.h"

namespace {

constexpr int kMaxPasses = 51;
constexpr int64_t kOverflowWarningInterval = 100;
// An event that always queues another would keep shutdown polling for ever.
constexpr int kMaxShutdownPolls = 100;

// The heap keeps the earliest due time at the front.
struct LaterDue {
    template<class T>
    bool operator()(const T& a, const T& b) const
    {
        return a.ticks > b.ticks;
    }
};

} // namespace

// Built during static initialisation, so on the main thread.
EventDispatcher::EventDispatcher() : m_mainThread(std::this_thread::get_id()) {}

EventDispatcher::~EventDispatcher()
{
    while(!m_scheduledEvents.empty())
        popScheduled();
}

EventPtr EventDispatcher::addEvent(EventCallback callback, bool pushFront)
{
    EventPtr event(new Event(std::move(callback)));
    // Refused events come cancelled: a callback kept would keep what it holds alive.
    if(m_disabled.load(std::memory_order_relaxed)) {
        event->cancel();
        return event;
    }
    if(pushFront) {
        // A pass under way runs it too, as one pass further on.
        m_eventList.push_front(Queued{event, m_runningPass + 1});
        ++m_pollEventsSize;
    } else {
        m_eventList.push_back(Queued{event, 0});
    }
    return event;
}

ScheduledEventPtr EventDispatcher::scheduleEvent(EventCallback callback, int32_t delay)
{
    ScheduledEventPtr event(new ScheduledEvent(std::move(callback), delay, 1));
    if(m_disabled.load(std::memory_order_relaxed))
        event->cancel();
    else
        pushScheduled(event);
    return event;
}

ScheduledEventPtr EventDispatcher::cycleEvent(EventCallback callback, int32_t delay)
{
    ScheduledEventPtr event(new ScheduledEvent(std::move(callback), delay, 0));
    if(m_disabled.load(std::memory_order_relaxed))
        event->cancel();
    else
        pushScheduled(event);
    return event;
}

void EventDispatcher::pushScheduled(ScheduledEventPtr event)
{
    pushHeld(event.detach());
}

void EventDispatcher::pushHeld(ScheduledEvent* event)
{
    m_scheduledEvents.push_back(Scheduled{event->ticks(), event});
    std::push_heap(m_scheduledEvents.begin(), m_scheduledEvents.end(), LaterDue());
}

// The standard pop-heap, step for step (the same moves, so the same order of equal due times), with
// the child picked without a branch: due times in a heap are as good as random to the predictor.
ScheduledEvent* EventDispatcher::takeTop()
{
    Scheduled* entries = m_scheduledEvents.data();
    ScheduledEvent* const top = entries[0].event;
    const std::ptrdiff_t len = std::ptrdiff_t(m_scheduledEvents.size()) - 1;
    if(len > 0) {
        const Scheduled last = entries[len];
        std::ptrdiff_t hole = 0;
        std::ptrdiff_t child = 0;
        // The hole sinks to a leaf towards the earlier child, the right one on a tie.
        while(child < (len - 1) / 2) {
            child = 2 * (child + 1);
            child -= entries[child].ticks > entries[child - 1].ticks;
            entries[hole] = entries[child];
            hole = child;
        }
        if((len & 1) == 0 && child == (len - 2) / 2) {
            child = 2 * (child + 1);
            entries[hole] = entries[child - 1];
            hole = child - 1;
        }
        // The last entry rises from there; an equal parent stays above it.
        while(hole > 0) {
            const std::ptrdiff_t parent = (hole - 1) / 2;
            if(!(entries[parent].ticks > last.ticks))
                break;
            entries[hole] = entries[parent];
            hole = parent;
        }
        entries[hole] = last;
        // The next event to run is fetched while this one runs.
        __builtin_prefetch(entries[0].event);
    }
    m_scheduledEvents.pop_back();
    return top;
}

ScheduledEventPtr EventDispatcher::popScheduled()
{
    ScheduledEvent* raw = takeTop();
    // The heap's own reference passes to the pointer handed back.
    ScheduledEventPtr event(raw);
    raw->dec_ref();
    return event;
}

void EventDispatcher::postEvent(EventCallback callback)
{
    if(std::this_thread::get_id() == m_mainThread) {
        addEvent(std::move(callback));
        return;
    }
    std::lock_guard lock(m_postedMutex);
    if(m_disabled.load(std::memory_order_relaxed))
        return;
    m_posted.push_back(std::move(callback));
    m_hasPosted.store(true, std::memory_order_release);
}

void EventDispatcher::takePostedEvents()
{
    std::vector<EventCallback> posted;
    {
        std::lock_guard lock(m_postedMutex);
        posted.swap(m_posted);
        m_hasPosted.store(false, std::memory_order_relaxed);
    }
    for(EventCallback& callback : posted)
        addEvent(std::move(callback));
}

// A failing callback is reported and the poll goes on with the next event.
void EventDispatcher::execute(Event& event)
{
    try {
        event.execute();
    } catch(const stdext::exception& e) {
        g_logger.error(std::string("Event callback failed: ") + e.what());
    }
}

void EventDispatcher::poll()
{
    const std::size_t due = m_scheduledEvents.size();
    for(std::size_t i = 0; i < due && !m_scheduledEvents.empty(); ++i) {
        if(static_cast<int32_t>(static_cast<uint32_t>(m_scheduledEvents.front().ticks) -
                                static_cast<uint32_t>(g_clock.millis())) > 0)
            break;
        // The heap's reference is held while the event runs and goes back with it to the heap
        // for its next cycle, so that a run costs no count changes.
        struct Held {
            ScheduledEvent* event;
            ~Held()
            {
                if(event)
                    event->dec_ref();
            }
        } held{takeTop()};
        ScheduledEvent& event = *held.event;
        try {
            event.execute();
        } catch(const stdext::exception& e) {
            g_logger.error(std::string("Event callback failed: ") + e.what());
        }
        if(event.nextCycle()) {
            // A cycle that fell behind (a callback slower than its delay, a stalled frame) runs
            // once per poll and drops the runs it missed: caught up one run at a time, its backlog
            // would only grow and the timers behind it would wait for it.
            event.skipMissedCycles(g_clock.millis());
            pushHeld(held.event);
            held.event = nullptr;
        }
    }

    if(m_hasPosted.load(std::memory_order_acquire))
        takePostedEvents();

    struct EndOfPasses {
        int32_t& runningPass;
        ~EndOfPasses() { runningPass = -1; }
    } endOfPasses{m_runningPass};
    bool limitReached = false;
    for(int32_t pass = 0; !limitReached; ++pass) {
        m_pollEventsSize = static_cast<int32_t>(m_eventList.size());
        if(m_pollEventsSize == 0)
            return;
        if(pass == kMaxPasses)
            break;
        for(int32_t i = 0; i < m_pollEventsSize && !m_eventList.empty(); ++i) {
            const int32_t eventPass = std::max(m_eventList.front().pass, pass);
            if(eventPass >= kMaxPasses) {
                // A chain of events added at the front is cut: it goes on after what waited
                // behind it, and everything left starts the next poll afresh.
                Queued cut = std::move(m_eventList.front());
                m_eventList.pop_front();
                m_eventList.push_back(std::move(cut));
                for(Queued& queued : m_eventList)
                    queued.pass = 0;
                limitReached = true;
                break;
            }
            EventPtr event = std::move(m_eventList.front().event);
            m_eventList.pop_front();
            m_runningPass = eventPass;
            execute(*event);
        }
    }

    // The list is not getting empty; the first overflow only starts the timer.
    if(!m_overflowTimerStarted) {
        m_overflowTimerStarted = true;
        m_overflowTimerStart = g_clock.millis();
    } else if(g_clock.millis() - m_overflowTimerStart > kOverflowWarningInterval) {
        g_logger.error("ATTENTION the event list is not getting empty, this could be caused by some bad code");
        m_overflowTimerStart = g_clock.millis();
    }
}

void EventDispatcher::shutdown()
{
    for(int i = 0; i < kMaxShutdownPolls && (!m_eventList.empty() || m_hasPosted.load(std::memory_order_acquire)); ++i)
        poll();

    while(!m_scheduledEvents.empty())
        popScheduled()->cancel();

    {
        std::lock_guard lock(m_postedMutex);
        m_disabled.store(true, std::memory_order_relaxed);
        m_posted.clear();
        m_hasPosted.store(false, std::memory_order_relaxed);
    }
    // What an endless producer left behind never runs.
    for(const Queued& queued : m_eventList)
        queued.event->cancel();
    m_eventList.clear();
    m_pollEventsSize = 0;
}
