// A numbered channel: one sound at a time, a looping queue of files, its own gain and switch.
#pragma once

#include <deque>
#include <string>

#include "lua/luaobject.h"
#include "sound/declarations.h"

class SoundChannel : public LuaObject {
public:
    explicit SoundChannel(int id) : m_id(id) {}

    // Null while there is no audio or the channel is off.
    SoundSourcePtr play(const std::string& fileName, float fadeTime = 0, float gain = 1.0f);
    // Empties the queue; the current sound fades out over fadeTime, or stops at once.
    void stop(float fadeTime = 0);
    // Appends the file and shuffles the whole queue; update starts it.
    void enqueue(const std::string& fileName, float fadeTime = 0, float gain = 1.0f);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }

    void setGain(float gain);
    float getGain() const { return m_gain; }
    void setEnabled(bool enable);
    bool isEnabled() const { return m_enabled; }
    int getId() const { return m_id; }

    // The sound manager's poll: drops a finished sound and starts the next queued file.
    void update();

    const SoundSourcePtr& getCurrentSource() const { return m_currentSource; }

private:
    struct QueueEntry {
        std::string fileName;
        float fadeTime;
        float gain;
    };

    std::deque<QueueEntry> m_queue;
    SoundSourcePtr m_currentSource;
    bool m_enabled = true;
    int m_id;
    float m_gain = 1.0f;
};
