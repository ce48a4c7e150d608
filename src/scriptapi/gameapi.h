// Script API of the game session: the g_game table.
#pragma once

void registerGameApi();
