// The main thread's queue of deferred work: plain events for the next poll and a heap of timed ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Forward declarations only, so that posting work from the logger does not pull in the script
// engine; callers that keep the returned events include core/scheduledevent.h.
#include "core/declarations.h"

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Main thread only, like every operation below except postEvent.
    EventPtr addEvent(EventCallback callback, bool pushFront = false);
    ScheduledEventPtr scheduleEvent(EventCallback callback, int32_t delay);
    // A delay below 1 ms repeats every millisecond.
    ScheduledEventPtr cycleEvent(EventCallback callback, int32_t delay);

    void poll();
    // Runs out the queue, cancels every timed event and refuses new events from then on.
    void shutdown();

    // Safe from any thread: the callback joins the back of the event list at the
    // next poll. No event is handed back, because reference counts belong to the
    // main thread.
    void postEvent(EventCallback callback);

    bool isDisabled() const { return m_disabled.load(std::memory_order_relaxed); }
    std::size_t pendingEvents() const { return m_eventList.size(); }
    std::size_t scheduledEvents() const { return m_scheduledEvents.size(); }

private:
    void takePostedEvents();
    void execute(Event& event);

    // pass is the poll pass an event counts toward: an event added at the front while another
    // runs counts one pass after it, so a chain of such events ends like a chain added at the back.
    struct Queued {
        EventPtr event;
        int32_t pass;
    };
    std::deque<Queued> m_eventList;
    int32_t m_pollEventsSize = 0;
    // The pass of the list event running now; -1 outside a poll's list passes.
    int32_t m_runningPass = -1;
    std::atomic<bool> m_disabled{false};
    // The due time sits beside the pointer so that heap moves never touch the events; the
    // pointer holds one reference of its own, taken on push and handed back on pop, so that the
    // entries move as plain words.
    struct Scheduled {
        int32_t ticks;
        ScheduledEvent* event;
    };
    void pushScheduled(ScheduledEventPtr event);
    ScheduledEventPtr popScheduled();
    // The same with the heap's reference passed by hand.
    void pushHeld(ScheduledEvent* event);
    ScheduledEvent* takeTop();

    std::vector<Scheduled> m_scheduledEvents;

    bool m_overflowTimerStarted = false;
    int64_t m_overflowTimerStart = 0;

    std::thread::id m_mainThread;
    std::mutex m_postedMutex;
    std::vector<EventCallback> m_posted;
    std::atomic<bool> m_hasPosted{false};
};

extern EventDispatcher g_dispatcher;
