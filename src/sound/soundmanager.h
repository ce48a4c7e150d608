// The sound manager: the OpenAL device and context, cached buffers, playing sources, streams being opened, channels.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <AL/alc.h>

#include "sound/declarations.h"

class SoundManager {
public:
    // Decoded sounds up to this size stay in buffers; longer ones are streamed.
    static constexpr int64_t maxPreloadSize = 100000;
    // Milliseconds of frame time between two polls that do their work.
    static constexpr int64_t pollInterval = 100;

    SoundManager();
    // Out of line: the members' types are complete only in the source file.
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Opens the default device; without one the program runs on without sound.
    void init();
    // Waits for the streams being opened and releases everything while the context still exists.
    void terminate();
    // Once per frame.
    void poll();

    // Throws when the file cannot be opened or is not an Ogg file.
    void preload(const std::string& fileName);
    // A gain of 0 plays at 1.0; null while audio is off, when there is no device, or when no source can be made.
    SoundSourcePtr play(const std::string& fileName, float fadeTime = 0, float gain = 0);
    SoundChannelPtr getChannel(int channel);
    void stopAll();

    void setAudioEnabled(bool enable);
    void enableAudio() { setAudioEnabled(true); }
    void disableAudio() { setAudioEnabled(false); }
    // A device and a context, and audio switched on.
    bool isAudioEnabled() const { return m_device && m_context && m_audioEnabled; }

    // With ".ogg" unless the name has it, and taken relative to the calling script.
    std::string resolveSoundFile(const std::string& fileName);

    const std::vector<SoundSourcePtr>& getSources() const { return m_sources; }
    std::size_t pendingStreamCount() const { return m_streamFiles.size(); }

private:
    // The file opened on the worker travels as a raw pointer holding one reference, so that the
    // future, which the worker may be the last to let go of, owns no count.
    using StreamFile = std::shared_future<SoundFile*>;

    SoundSourcePtr createSoundSource(const std::string& name);
    void ensureContext();
    static SoundFilePtr takeStreamFile(const StreamFile& future);

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    std::map<StreamSoundSourcePtr, StreamFile> m_streamFiles;
    std::unordered_map<std::string, SoundBufferPtr> m_buffers;
    std::vector<SoundSourcePtr> m_sources;
    bool m_audioEnabled = true;
    std::unordered_map<int, SoundChannelPtr> m_channels;
    int64_t m_lastPoll = 0;
};

extern SoundManager g_sounds;
