// Script API of the font registry: the g_fonts table.
#pragma once

void registerFontsApi();
