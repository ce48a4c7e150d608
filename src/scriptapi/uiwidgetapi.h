// Script API of the widget: the UIWidget class.
#pragma once

void registerUIWidgetClass();
