// Script API of the crypt helpers: the g_crypt table.
#pragma once

void registerCryptApi();
