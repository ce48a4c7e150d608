// Script API of the local player: the LocalPlayer class.
#pragma once

void registerLocalPlayerApi();
