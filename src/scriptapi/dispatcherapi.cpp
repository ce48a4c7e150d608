// Script API of the event dispatcher: the g_dispatcher table and the Event and ScheduledEvent classes.
#include "scriptapi/dispatcherapi.h"

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "scriptapi/bindingtable.h"

// Gives scripts the means to queue work and to steer it afterwards: the table's functions act on
// the shared g_dispatcher, while the two event classes carry the methods for a single queued
// event. The classes are registered in a later step than the table.
void registerDispatcherApi()
{
    bindSingleton<"g_dispatcher", g_dispatcher>({
        {"addEvent", &EventDispatcher::addEvent},
        {"scheduleEvent", &EventDispatcher::scheduleEvent},
        {"cycleEvent", &EventDispatcher::cycleEvent},
    });
}

void registerEventClasses()
{
    bindClass<Event, LuaObject>({
        {"cancel", &Event::cancel},
        {"execute", &Event::execute},
        {"isCanceled", &Event::isCanceled},
        {"isExecuted", &Event::isExecuted},
    });
    // Comes after Event, its base, so cancel, execute and the two state queries are inherited and
    // not listed again.
    bindClass<ScheduledEvent, Event>({
        {"nextCycle", &ScheduledEvent::nextCycle},
        {"ticks", &ScheduledEvent::ticks},
        {"remainingTicks", &ScheduledEvent::remainingTicks},
        {"delay", &ScheduledEvent::delay},
        {"cyclesExecuted", &ScheduledEvent::cyclesExecuted},
        {"maxCycles", &ScheduledEvent::maxCycles},
    });
}
