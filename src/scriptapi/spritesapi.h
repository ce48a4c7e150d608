// Script API of the sprite file: the g_sprites table.
#pragma once

void registerSpritesApi();
