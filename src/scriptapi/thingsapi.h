// Script API of the thing types: the g_things table and the ItemType and ThingType classes.
#pragma once

void registerThingsApi();
void registerThingTypeClassesApi();
