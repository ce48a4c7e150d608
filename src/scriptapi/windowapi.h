// Script API of the window and the mouse cursors: the g_window and g_mouse tables.
#pragma once

void registerWindowApi();
void registerMouseApi();
