// Script API of the clock: the g_clock table.
#pragma once

void registerClockApi();
