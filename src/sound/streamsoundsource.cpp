// Streaming: refills of the played buffers, the end of the stream and recovery from underruns.
#include "sound/streamsoundsource.h"

#include <memory>

#include "core/logger.h"
#include "sound/soundbuffer.h"
#include "sound/soundfile.h"

namespace {

// Refills happen on the main thread only, so every stream shares one block.
char* scratchBlock()
{
    static std::unique_ptr<char[]> block;
    if(!block)
        block.reset(new char[StreamSoundSource::fragmentSize]);
    return block.get();
}

} // namespace

StreamSoundSource::StreamSoundSource()
{
    for(SoundBufferPtr& buffer : m_buffers) {
        buffer = SoundBufferPtr(new SoundBuffer);
        m_freeBuffers[m_freeCount++] = buffer->getBufferId();
    }
}

StreamSoundSource::~StreamSoundSource()
{
    StreamSoundSource::release();
}

void StreamSoundSource::release()
{
    if(!m_sourceId)
        return;
    // Stopped with its file, if one is on its way; queued buffers cannot be deleted, so stopping unqueues them.
    m_waitingFile = false;
    StreamSoundSource::stop();
    for(SoundBufferPtr& buffer : m_buffers)
        buffer = nullptr;
    m_freeCount = 0;
    m_soundFile = nullptr;
    SoundSource::release();
}

void StreamSoundSource::play()
{
    if(!m_sourceId)
        return;
    m_playing = true;
    if(!m_soundFile) {
        m_waitingFile = true;
        return;
    }
    if(m_eof) {
        m_soundFile->reset();
        m_eof = false;
    }
    while(m_freeCount > 0 && fillBufferAndQueue(m_freeBuffers[m_freeCount - 1])) {
    }
    alSourcePlay(m_sourceId);
}

void StreamSoundSource::stop()
{
    m_playing = false;
    // A stream stopped before its file arrived stays stopped when it arrives.
    if(m_waitingFile) {
        m_waitingFile = false;
        return;
    }
    if(!m_sourceId)
        return;
    SoundSource::stop();
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    unqueueBuffers(queued);
}

void StreamSoundSource::update()
{
    if(m_waitingFile || !m_sourceId)
        return;
    SoundSource::update();

    ALint processed = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_PROCESSED, &processed);
    unqueueBuffers(processed);
    if(m_playing && !m_eof) {
        while(m_freeCount > 0 && fillBufferAndQueue(m_freeBuffers[m_freeCount - 1])) {
        }
    }

    if(isBuffering() || !m_playing)
        return;

    // Stopped while it should play. A stopped source counts every queued buffer as processed, so
    // what was just refilled is the rest of the stream, which plays on from where it ran dry.
    ALint queued = 0;
    alGetSourcei(m_sourceId, AL_BUFFERS_QUEUED, &queued);
    if(queued == 0) {
        stop(); // the stream is over
        return;
    }
    QV_TRACE_ERROR("audio buffer underrun");
    alSourcePlay(m_sourceId);
}

void StreamSoundSource::setSoundFile(const SoundFilePtr& soundFile)
{
    if(!m_sourceId)
        return;
    m_soundFile = soundFile;
    if(m_waitingFile) {
        m_waitingFile = false;
        play();
    }
}

bool StreamSoundSource::fillBufferAndQueue(ALuint buffer)
{
    if(m_waitingFile || !m_soundFile)
        return false;

    const ALenum format = m_soundFile->getSampleFormat();
    if(format == AL_UNDETERMINED) {
        g_logger.error("unable to determine sample format for '%s'", m_soundFile->getName());
        m_eof = true;
        return false;
    }

    char* data = scratchBlock();
    int bytesRead = m_soundFile->read(data, fragmentSize);
    if(bytesRead < fragmentSize) {
        m_eof = true;
        if(bytesRead < 0)
            bytesRead = 0;
    }

    if(bytesRead > 0) {
        alGetError();
        alBufferData(buffer, format, data, bytesRead, m_soundFile->getRate());
        ALenum error = alGetError();
        if(error != AL_NO_ERROR) {
            g_logger.error("unable to refill audio buffer for '%s': %s", m_soundFile->getName(), alGetString(error));
            return false;
        }
        alSourceQueueBuffers(m_sourceId, 1, &buffer);
        error = alGetError();
        if(error != AL_NO_ERROR) {
            g_logger.error("unable to queue audio buffer for '%s': %s", m_soundFile->getName(), alGetString(error));
            return false;
        }
        for(int i = 0; i < m_freeCount; ++i) {
            if(m_freeBuffers[i] == buffer) {
                m_freeBuffers[i] = m_freeBuffers[--m_freeCount];
                break;
            }
        }
    }
    return bytesRead >= fragmentSize && !m_eof;
}

void StreamSoundSource::unqueueBuffers(ALint count)
{
    for(ALint i = 0; i < count && m_freeCount < bufferCount; ++i) {
        ALuint buffer = 0;
        alGetError();
        alSourceUnqueueBuffers(m_sourceId, 1, &buffer);
        if(alGetError() != AL_NO_ERROR)
            break;
        m_freeBuffers[m_freeCount++] = buffer;
    }
}
