// Script API of the world's shader programs: the g_shaders table.
#pragma once

void registerShadersApi();
