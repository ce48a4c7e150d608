// Internal to the engine: what handler calls remember between calls.
#pragma once

namespace luahandlers {

// Remembered handlers hold no longer: a name slot was refilled.
void forget();
// The references belonged to a closed state.
void reset();

} // namespace luahandlers
