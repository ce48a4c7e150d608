// Script API of the clock: the g_clock table.
#include "scriptapi/clockapi.h"

#include "core/clock.h"
#include "scriptapi/bindingtable.h"

void registerClockApi()
{
    bindSingleton<"g_clock", g_clock>({
        {"micros", &Clock::micros},
        {"millis", &Clock::millis},
        {"seconds", &Clock::seconds},
    });
}
