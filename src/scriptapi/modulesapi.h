// Script API of the script modules: the g_modules table and the Module class.
#pragma once

void registerModulesApi();
void registerModuleClass();
