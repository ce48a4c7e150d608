// Script API of the widgets that show game objects: items, sprites, creatures, the minimap, progress pies.
#pragma once

void registerGameWidgetsApi();
