// Script API of sound: the g_sounds table and the source and channel classes.
#pragma once

void registerSoundsApi();
