// Script API of the event dispatcher: the g_dispatcher table and the Event and ScheduledEvent classes.
#pragma once

void registerDispatcherApi();
void registerEventClasses();
