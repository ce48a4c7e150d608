// A kind of source that scripts know by name; it adds no behaviour of its own.
#pragma once

#include "sound/soundsource.h"

class CombinedSoundSource : public SoundSource {};
