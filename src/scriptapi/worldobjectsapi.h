// Script API of what stands on the map: the outfit and direction globals, containers, things, items,
// effects, missiles and texts.
#pragma once

void registerWorldGlobalsApi();
void registerContainerAndThingApi();
void registerItemClassesApi();
