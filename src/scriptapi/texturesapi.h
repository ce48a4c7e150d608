// Script API of the texture cache: the g_textures table.
#pragma once

void registerTexturesApi();
