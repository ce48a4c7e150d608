// Script API of the map-editing data: the g_houses, g_towns and g_creatures tables and the House, Spawn,
// Town and CreatureType classes.
#pragma once

void registerHousesAndTownsApi();
void registerCreaturesApi();
void registerMapEditingClassesApi();
