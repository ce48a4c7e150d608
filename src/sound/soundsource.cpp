// One playing sound: source properties, the static buffer and the fading steps.
#include "sound/soundsource.h"

#include <algorithm>

#include "sound/soundbuffer.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/time.h"

// Owns one OpenAL source and steers its buffer, gain and fades. An id of 0 marks a released
// source, on which the calls no longer reach OpenAL. A fade only records its start, length and
// target gain; update has to be called repeatedly to move the gain along, and it also ends the
// fade. The gain last applied and the gain a fade aims at are kept apart, so a fade can be
// redirected midway.
SoundSource::SoundSource()
{
    // Past its limit OpenAL leaves the name unset; such a source would count as playing for ever.
    alGetError();
    alGenSources(1, &m_sourceId);
    const ALenum error = alGetError();
    if(error != AL_NO_ERROR || m_sourceId == 0) {
        m_sourceId = 0;
        stdext::throw_exception(stdext::format("unable to create audio source: %s", alGetString(error)));
    }
    alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, 128);
}

SoundSource::~SoundSource()
{
    // The qualified call runs this class's own version, as any derived part is already destroyed
    // here.
    SoundSource::release();
}

void SoundSource::release()
{
    // Makes a second release harmless, such as the destructor's after an explicit one.
    if(!m_sourceId)
        return;
    SoundSource::stop();
    alDeleteSources(1, &m_sourceId);
    m_sourceId = 0;
    m_fadeState = NoFading;
}

void SoundSource::play()
{
    if(m_sourceId)
        alSourcePlay(m_sourceId);
}

void SoundSource::stop()
{
    if(!m_sourceId)
        return;
    alSourceStop(m_sourceId);
    if(m_buffer) {
        // The buffer is detached before its reference is dropped, because OpenAL refuses to delete
        // a buffer still attached to a source.
        alSourcei(m_sourceId, AL_BUFFER, 0);
        m_buffer = nullptr;
    }
}

bool SoundSource::isBuffering()
{
    if(!m_sourceId)
        return false;
    ALint state = AL_INITIAL;
    alGetSourcei(m_sourceId, AL_SOURCE_STATE, &state);
    // A source that was never started is still in the initial state and counts as buffering, as
    // does a paused one.
    return state != AL_STOPPED;
}

void SoundSource::setLooping(bool looping)
{
    if(m_sourceId)
        alSourcei(m_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void SoundSource::setRelative(bool relative)
{
    if(m_sourceId)
        alSourcei(m_sourceId, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}

void SoundSource::setReferenceDistance(float distance)
{
    if(m_sourceId)
        alSourcef(m_sourceId, AL_REFERENCE_DISTANCE, distance);
}

void SoundSource::setGain(float gain)
{
    if(m_fadeState == NoFading) {
        applyGain(gain);
        return;
    }
    // During a fade the new gain becomes the target, scaled by the present level: 0.8 set halfway
    // is heard as 0.4.
    m_fadeGain = gain;
    applyGain(fadeLevel(now()) * gain);
}

void SoundSource::setPitch(float pitch)
{
    if(m_sourceId)
        alSourcef(m_sourceId, AL_PITCH, pitch);
}

void SoundSource::setPosition(const Point& position)
{
    if(m_sourceId)
        alSource3f(m_sourceId, AL_POSITION, static_cast<float>(position.x), static_cast<float>(position.y), 0);
}

void SoundSource::setVelocity(const Point& velocity)
{
    if(m_sourceId)
        alSource3f(m_sourceId, AL_VELOCITY, static_cast<float>(velocity.x), static_cast<float>(velocity.y), 0);
}

void SoundSource::setFading(FadeState state, float fadeTime)
{
    if(!m_sourceId)
        return;
    const float time = now();
    float start = time;
    float fadeGain = m_gain;
    if(m_fadeState != NoFading) {
        // A fade that starts during another goes on from the gain heard now, towards the same gain.
        const float level = fadeLevel(time);
        fadeGain = m_fadeGain;
        // Backdates the start so that the new fade begins at the present level. At level 0.5, a
        // fade-off of 4 seconds starts 2 seconds ago, and 1 - 2/4 gives 0.5 again.
        start = time - (state == FadingOn ? level : 1 - level) * fadeTime;
    }
    m_fadeStartTime = start;
    m_fadeState = state;
    m_fadeTime = fadeTime;
    m_fadeGain = fadeGain;
    // A fade-in from rest drops to silence at once instead of sounding at full gain until the next
    // update.
    if(state == FadingOn)
        applyGain(fadeLevel(time) * fadeGain);
}

void SoundSource::update()
{
    if(m_fadeState == NoFading)
        return;

    const float elapsed = now() - m_fadeStartTime;
    // A fade time of 0 fails this test and finishes directly, so the divisions below never see a
    // zero.
    if(elapsed < m_fadeTime) {
        const float level = m_fadeState == FadingOn ? elapsed / m_fadeTime : (m_fadeTime - elapsed) / m_fadeTime;
        applyGain(level * m_fadeGain);
        return;
    }

    // A faded-out source ends stopped with its gain restored.
    const FadeState finished = m_fadeState;
    // Cleared before stopping, so the fade is over and its target gain is back when the source
    // stops.
    m_fadeState = NoFading;
    applyGain(m_fadeGain);
    if(finished == FadingOff)
        stop();
}

void SoundSource::setBuffer(const SoundBufferPtr& buffer)
{
    if(!m_sourceId)
        return;
    alSourcei(m_sourceId, AL_BUFFER, static_cast<ALint>(buffer->getBufferId()));
    // The reference keeps the buffer alive for as long as the source uses it.
    m_buffer = buffer;
}

float SoundSource::now()
{
    // Seconds, the unit of the fade times.
    return static_cast<float>(stdext::millis()) / 1000.0f;
}

void SoundSource::applyGain(float gain)
{
    if(m_sourceId)
        alSourcef(m_sourceId, AL_GAIN, gain);
    // Recorded even without a source, since the next fade takes its target from here.
    m_gain = gain;
}

float SoundSource::fadeLevel(float time) const
{
    if(m_fadeState == NoFading)
        return 1.0f;
    // A fade without length counts as done: level 1 when fading on, 0 when fading off.
    const float done = m_fadeTime > 0 ? std::clamp((time - m_fadeStartTime) / m_fadeTime, 0.0f, 1.0f) : 1.0f;
    return m_fadeState == FadingOn ? done : 1 - done;
}
