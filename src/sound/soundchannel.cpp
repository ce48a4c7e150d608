// Channels: playing outside the queue, the shuffled looping queue, the switch and the gain.
#include "sound/soundchannel.h"

#include <cstdlib>
#include <utility>

#include "sound/soundmanager.h"
#include "sound/soundsource.h"

SoundSourcePtr SoundChannel::play(const std::string& fileName, float fadeTime, float gain)
{
    if(!g_sounds.isAudioEnabled() || !m_enabled)
        return nullptr;
    if(m_currentSource)
        m_currentSource->stop();
    m_currentSource = g_sounds.play(fileName, fadeTime, gain * m_gain);
    return m_currentSource;
}

void SoundChannel::stop(float fadeTime)
{
    m_queue.clear();
    if(!m_currentSource)
        return;
    if(fadeTime > 0) {
        // It stays current until it has faded out and stopped.
        m_currentSource->setFading(SoundSource::FadingOff, fadeTime);
    } else {
        m_currentSource->stop();
        m_currentSource = nullptr;
    }
}

void SoundChannel::enqueue(const std::string& fileName, float fadeTime, float gain)
{
    m_queue.push_back({g_sounds.resolveSoundFile(fileName), fadeTime, gain == 0 ? 1.0f : gain});
    // Fisher-Yates on the C library's rand, as the old random_shuffle did.
    for(std::size_t i = 1; i < m_queue.size(); ++i) {
        const std::size_t j = static_cast<std::size_t>(std::rand()) % (i + 1);
        if(j != i)
            std::swap(m_queue[i], m_queue[j]);
    }
}

void SoundChannel::setGain(float gain)
{
    if(m_currentSource)
        m_currentSource->setGain(gain);
    m_gain = gain;
}

void SoundChannel::setEnabled(bool enable)
{
    if(enable == m_enabled)
        return;
    m_enabled = enable;
    if(enable) {
        update();
        return;
    }
    if(m_currentSource) {
        m_currentSource->stop();
        m_currentSource = nullptr;
    }
}

void SoundChannel::update()
{
    if(m_currentSource && !m_currentSource->isPlaying())
        m_currentSource = nullptr;

    if(m_currentSource || m_queue.empty() || !g_sounds.isAudioEnabled() || !m_enabled)
        return;

    // The queue repeats for ever: the entry started goes to the back.
    QueueEntry entry = std::move(m_queue.front());
    m_queue.pop_front();
    m_queue.push_back(entry);
    m_currentSource = g_sounds.play(entry.fileName, entry.fadeTime, entry.gain * m_gain);
}
