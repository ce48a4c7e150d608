// Script API of the map widget: the UIMap class, on the widget's table.
#pragma once

void registerUIMapClass();
