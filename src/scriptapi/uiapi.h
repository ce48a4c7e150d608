// Script API of the UI manager: the g_ui table.
#pragma once

void registerUIApi();
