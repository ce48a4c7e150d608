// Script API of the application frame: the g_app table, bound here because the frame sits above scriptapi.
#pragma once

void registerAppApi();
void registerAppPanesApi();
