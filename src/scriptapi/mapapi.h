// Script API of the map and its tiles: the g_map table and the Tile class.
#pragma once

void registerMapApi();
void registerTileApi();
