// Script API of the game protocol object: the ProtocolGame class.
#pragma once

// Needs Protocol declared first, as its script base.
void registerProtocolGameApi();
