// Script API of the OS services: the g_platform table.
#pragma once

void registerPlatformApi();
