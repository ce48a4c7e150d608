// Script API of the minimap: the g_minimap table.
#pragma once

void registerMinimapApi();
