// One OpenAL buffer of decoded samples.
#pragma once

#include <cstdint>

#include <AL/al.h>

#include "sound/declarations.h"

class SoundBuffer : public stdext::shared_object {
public:
    // Throws when OpenAL makes no buffer.
    SoundBuffer();
    ~SoundBuffer() override;
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // The whole file decoded into this buffer; false (logged) when it could not be.
    bool fillBuffer(const SoundFilePtr& soundFile);
    bool fillBuffer(ALenum sampleFormat, const void* data, int size, int rate);

    ALuint getBufferId() const { return m_bufferId; }

private:
    ALuint m_bufferId = 0;
};
