// One OpenAL buffer, filled from a whole sound file or from samples at hand.
#include "sound/soundbuffer.h"

#include <limits>
#include <memory>

#include "core/logger.h"
#include "sound/soundfile.h"
#include "stdext/exception.h"
#include "stdext/format.h"

SoundBuffer::SoundBuffer()
{
    // OpenAL leaves the name unset when it refuses, and name 0 would stand for no buffer.
    alGetError();
    alGenBuffers(1, &m_bufferId);
    const ALenum error = alGetError();
    if(error != AL_NO_ERROR || m_bufferId == 0) {
        m_bufferId = 0;
        stdext::throw_exception(stdext::format("unable to create audio buffer: %s", alGetString(error)));
    }
}

SoundBuffer::~SoundBuffer()
{
    alDeleteBuffers(1, &m_bufferId);
}

bool SoundBuffer::fillBuffer(const SoundFilePtr& soundFile)
{
    const ALenum format = soundFile->getSampleFormat();
    if(format == AL_UNDETERMINED) {
        g_logger.error("unable to determine sample format for '%s'", soundFile->getName());
        return false;
    }

    const int64_t size = soundFile->getSize();
    if(size <= 0 || size > std::numeric_limits<int>::max()) {
        g_logger.error("unable to fill audio buffer data for '%s'", soundFile->getName());
        return false;
    }
    std::unique_ptr<char[]> samples(new char[static_cast<size_t>(size)]);
    // A damaged file decodes to less than its header promised: only what was decoded is uploaded.
    const int read = soundFile->read(samples.get(), static_cast<int>(size));
    if(read <= 0) {
        g_logger.error("unable to fill audio buffer data for '%s'", soundFile->getName());
        return false;
    }
    return fillBuffer(format, samples.get(), read, soundFile->getRate());
}

bool SoundBuffer::fillBuffer(ALenum sampleFormat, const void* data, int size, int rate)
{
    alGetError();
    alBufferData(m_bufferId, sampleFormat, data, size, rate);
    const ALenum error = alGetError();
    if(error != AL_NO_ERROR) {
        g_logger.error("unable to fill audio buffer data: %s", alGetString(error));
        return false;
    }
    return true;
}
