// One playing sound: an OpenAL source with its gain and an optional fade in or out.
#pragma once

#include <string>

#include <AL/al.h>

#include "lua/luaobject.h"
#include "sound/declarations.h"
#include "stdext/point.h"

class SoundSource : public LuaObject {
public:
    enum FadeState {
        NoFading,
        FadingOn,
        FadingOff
    };

    // Throws when OpenAL makes no source (it refuses one past its limit).
    SoundSource();
    ~SoundSource() override;
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    virtual void play();
    virtual void stop();
    virtual bool isBuffering();
    virtual bool isPlaying() { return isBuffering(); }
    virtual void setLooping(bool looping);
    virtual void setRelative(bool relative);
    virtual void setReferenceDistance(float distance);
    // During a fade this is the gain the fade runs towards or from.
    virtual void setGain(float gain);
    virtual void setPitch(float pitch);
    virtual void setPosition(const Point& position);
    virtual void setVelocity(const Point& velocity);
    virtual void setFading(FadeState state, float fadeTime);
    virtual void update();
    // Gives the OpenAL source back: the sound is over for good, whoever still holds the object,
    // and every call on it from then on does nothing.
    virtual void release();

    void setBuffer(const SoundBufferPtr& buffer);
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    // 0 once released.
    ALuint getSourceId() const { return m_sourceId; }
    float getGain() const { return m_gain; }
    FadeState getFadeState() const { return m_fadeState; }

protected:
    // The seconds that fades are timed in.
    static float now();
    // Sets the gain OpenAL plays at, fade or not.
    void applyGain(float gain);
    // The share of the fade gain heard at the time given, 0 to 1.
    float fadeLevel(float time) const;

    ALuint m_sourceId = 0;
    std::string m_name;
    SoundBufferPtr m_buffer;
    FadeState m_fadeState = NoFading;
    float m_fadeStartTime = 0;
    float m_fadeTime = 0;
    float m_fadeGain = 0;
    float m_gain = 1.0f;
};
