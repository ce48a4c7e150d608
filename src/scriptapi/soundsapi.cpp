// Script API of sound: the g_sounds table and the source and channel classes.
#include "scriptapi/soundsapi.h"

#include "scriptapi/bindingtable.h"
#include "sound/combinedsoundsource.h"
#include "sound/soundchannel.h"
#include "sound/soundmanager.h"
#include "sound/streamsoundsource.h"

// Exposes sound at three levels: the g_sounds table for the whole system, source classes that
// carry no methods, and channels with their own playback, gain and on-off rows. Order matters
// within the function, since SoundSource is declared before the two classes that name it as their
// base.
void registerSoundsApi()
{
    bindSingleton<"g_sounds", g_sounds>({
        {"preload", &SoundManager::preload},
        {"play", &SoundManager::play},
        {"getChannel", &SoundManager::getChannel},
        {"stopAll", &SoundManager::stopAll},
        {"enableAudio", &SoundManager::enableAudio},
        {"disableAudio", &SoundManager::disableAudio},
        {"setAudioEnabled", &SoundManager::setAudioEnabled},
        {"isAudioEnabled", &SoundManager::isAudioEnabled},
    });

    // Sources reach scripts as opaque objects: channels and g_sounds stop and change them.
    declareLuaClass<SoundSource, LuaObject>();
    declareLuaClass<CombinedSoundSource, SoundSource>();
    declareLuaClass<StreamSoundSource, SoundSource>();

    // There is no "create" row, so a script can't construct a channel through this class;
    // getChannel in g_sounds is the way to one.
    bindClass<SoundChannel, LuaObject>({
        {"play", &SoundChannel::play},
        {"stop", &SoundChannel::stop},
        {"enqueue", &SoundChannel::enqueue},
        {"enable", &SoundChannel::enable},
        {"disable", &SoundChannel::disable},
        {"setGain", &SoundChannel::setGain},
        {"getGain", &SoundChannel::getGain},
        {"setEnabled", &SoundChannel::setEnabled},
        {"isEnabled", &SoundChannel::isEnabled},
        {"getId", &SoundChannel::getId},
    });
}
