// Script API of the global helper functions: geometry and colour texts, addresses, words.
#pragma once

void registerGlobalsApi();
