// A sound played from its file piece by piece: four buffers kept queued and refilled as they are played.
#pragma once

#include <array>

#include "sound/soundsource.h"

class StreamSoundSource : public SoundSource {
public:
    static constexpr int bufferCount = 4;
    // Bytes of samples decoded into one buffer per refill.
    static constexpr int fragmentSize = 102400;

    // Throws when OpenAL makes no source or buffer.
    StreamSoundSource();
    ~StreamSoundSource() override;

    void play() override;
    void stop() override;
    bool isPlaying() override { return m_playing; }
    void update() override;
    // Also gives back the four buffers and the file.
    void release() override;

    // The file opened on the worker; starts the source when it was waiting for it. A released
    // source does not take it.
    void setSoundFile(const SoundFilePtr& soundFile);

private:
    // Decodes the next fragment into the buffer and queues it; true while the stream can go on.
    bool fillBufferAndQueue(ALuint buffer);
    void unqueueBuffers(ALint count);

    SoundFilePtr m_soundFile;
    std::array<SoundBufferPtr, bufferCount> m_buffers;
    // The buffers not queued on the source, the ones refills take.
    std::array<ALuint, bufferCount> m_freeBuffers = {};
    int m_freeCount = 0;
    bool m_playing = false;
    bool m_eof = false;
    bool m_waitingFile = false;
};
