// The sound manager: device and context, preloading, playing, the throttled poll and the release.
#include "sound/soundmanager.h"

#include <chrono>
#include <exception>

#include "core/asyncdispatcher.h"
#include "core/clock.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "sound/soundbuffer.h"
#include "sound/soundchannel.h"
#include "sound/soundfile.h"
#include "sound/streamsoundsource.h"
#include "stdext/exception.h"

SoundManager::SoundManager() = default;
SoundManager::~SoundManager() = default;

void SoundManager::init()
{
    m_device = alcOpenDevice(nullptr);
    if(!m_device) {
        g_logger.error("unable to open audio device");
        return;
    }

    m_context = alcCreateContext(m_device, nullptr);
    if(!m_context) {
        g_logger.error("unable to create audio context: %s", alcGetString(m_device, alcGetError(m_device)));
        alcCloseDevice(m_device);
        m_device = nullptr;
        return;
    }

    if(alcMakeContextCurrent(m_context) != ALC_TRUE) {
        g_logger.error("unable to make context current: %s", alcGetString(m_device, alcGetError(m_device)));
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
    }
}

void SoundManager::terminate()
{
    ensureContext();

    // A load queued after the worker stopped would never run: stopping the worker (again) runs out
    // the load in progress and drops the queued ones, whose futures then report a broken promise.
    for(const auto& [source, future] : m_streamFiles) {
        if(future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            g_asyncDispatcher.stop();
            break;
        }
    }
    for(const auto& [source, future] : m_streamFiles)
        takeStreamFile(future);
    m_streamFiles.clear();

    // Sources, buffers and channels delete their OpenAL objects while the context exists.
    for(const SoundSourcePtr& source : m_sources)
        source->release();
    m_sources.clear();
    m_buffers.clear();
    m_channels.clear();

    m_audioEnabled = false;
    m_lastPoll = 0;
    alcMakeContextCurrent(nullptr);
    if(m_context)
        alcDestroyContext(m_context);
    if(m_device)
        alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
}

void SoundManager::poll()
{
    const int64_t now = g_clock.millis();
    if(now - m_lastPoll < pollInterval)
        return;
    m_lastPoll = now;

    ensureContext();

    for(auto it = m_streamFiles.begin(); it != m_streamFiles.end();) {
        if(it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        const StreamSoundSourcePtr source = it->first;
        const SoundFilePtr file = takeStreamFile(it->second);
        it = m_streamFiles.erase(it);
        if(file)
            source->setSoundFile(file);
        else
            source->stop();
    }

    // Finished sources leave the list; the others keep their order. OpenAL has few sources to
    // give, so a finished one gives its own back now, not when the last script lets go of it.
    std::size_t kept = 0;
    for(std::size_t i = 0; i < m_sources.size(); ++i) {
        m_sources[i]->update();
        if(!m_sources[i]->isPlaying()) {
            m_sources[i]->release();
            continue;
        }
        if(kept != i)
            m_sources[kept] = std::move(m_sources[i]);
        ++kept;
    }
    m_sources.resize(kept);

    for(const auto& [id, channel] : m_channels)
        channel->update();

    if(m_context)
        alcProcessContext(m_context);
}

void SoundManager::preload(const std::string& fileName)
{
    if(!m_context)
        return;
    const std::string name = resolveSoundFile(fileName);
    if(m_buffers.find(name) != m_buffers.end())
        return;

    ensureContext();
    const SoundFilePtr file = SoundFile::loadSoundFile(name);
    // A longer sound is streamed when it plays.
    if(!file || file->getSize() > maxPreloadSize)
        return;
    const SoundBufferPtr buffer(new SoundBuffer);
    if(buffer->fillBuffer(file))
        m_buffers[name] = buffer;
}

SoundSourcePtr SoundManager::play(const std::string& fileName, float fadeTime, float gain)
{
    // Without a context no source could work.
    if(!m_audioEnabled || !m_context)
        return nullptr;

    ensureContext();
    if(gain == 0)
        gain = 1.0f;

    const std::string name = resolveSoundFile(fileName);
    const SoundSourcePtr source = createSoundSource(name);
    if(!source) {
        g_logger.error("unable to play '%s'", name);
        return nullptr;
    }

    source->setName(name);
    // The source stays at the listener.
    source->setRelative(true);
    source->setGain(gain);
    if(fadeTime > 0)
        source->setFading(SoundSource::FadingOn, fadeTime);
    source->play();
    m_sources.push_back(source);
    return source;
}

SoundChannelPtr SoundManager::getChannel(int channel)
{
    ensureContext();
    SoundChannelPtr& stored = m_channels[channel];
    if(!stored)
        stored = SoundChannelPtr(new SoundChannel(channel));
    return stored;
}

void SoundManager::stopAll()
{
    ensureContext();
    for(const SoundSourcePtr& source : m_sources)
        source->stop();
    for(const auto& [id, channel] : m_channels)
        channel->stop(0);
}

void SoundManager::setAudioEnabled(bool enable)
{
    if(enable == m_audioEnabled)
        return;
    m_audioEnabled = enable;
    if(enable)
        return;
    // Channels start nothing while audio is off; once it is back each starts its next entry.
    ensureContext();
    for(const SoundSourcePtr& source : m_sources)
        source->stop();
}

std::string SoundManager::resolveSoundFile(const std::string& fileName)
{
    return g_resources.resolvePath(g_resources.guessFilePath(fileName, "ogg"));
}

SoundSourcePtr SoundManager::createSoundSource(const std::string& name)
{
    try {
        const auto buffer = m_buffers.find(name);
        if(buffer != m_buffers.end()) {
            const SoundSourcePtr source(new SoundSource);
            source->setBuffer(buffer->second);
            return source;
        }

        const StreamSoundSourcePtr source(new StreamSoundSource);
        // The worker gets the resolved name only: resolving reads the Lua state.
        m_streamFiles[source] = g_asyncDispatcher.schedule([name]() -> SoundFile* {
            try {
                return SoundFile::loadSoundFile(name).detach();
            } catch(const std::exception& e) {
                g_logger.error(e.what());
                return nullptr;
            }
        });
        return source;
    } catch(const stdext::exception& e) {
        g_logger.error("failed to load sound source: '%s'", e.what());
        return nullptr;
    }
}

void SoundManager::ensureContext()
{
    if(m_context)
        alcMakeContextCurrent(m_context);
}

SoundFilePtr SoundManager::takeStreamFile(const StreamFile& future)
{
    try {
        SoundFile* file = future.get();
        if(!file)
            return nullptr;
        SoundFilePtr owned(file);
        file->dec_ref();
        return owned;
    } catch(const std::future_error&) {
        // A load that the worker dropped at its shutdown.
        return nullptr;
    }
}
