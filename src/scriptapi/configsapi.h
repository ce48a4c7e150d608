// Script API of the settings: the g_configs table and the Config class.
#pragma once

void registerConfigsApi();
void registerConfigClass();
