// Script API of the widgets that show game objects: items, sprites, creatures, the minimap, progress pies.
#pragma once

// Rows of items, sprites and creatures; the map widget comes between them and the minimap's rows.
void registerObjectWidgetsApi();
void registerMinimapWidgetsApi();
