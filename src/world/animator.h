// Timing of a thing type's animation phases: durations, loops, back and forth, clock-synchronous or free.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/filestream.h"
#include "world/declarations.h"

class Animator : public stdext::shared_object {
public:
    void unserialize(int animationPhases, const FileStreamPtr& fin);
    void serialize(const FileStreamPtr& fin) const;

    // The phase to draw now; advances at most once per frame of g_clock.
    int getPhase();
    // Drawn anew on every call when the phase's minimum and maximum differ.
    int64_t getPhaseDuration(int phase) const;
    void syncToClock();

    int getAnimationPhases() const { return m_animationPhases; }
    int getStartPhase() const { return m_startPhase; }
    int getLoopCount() const { return m_loopCount; }
    bool isAsync() const { return m_async; }
    bool isComplete() const { return m_isComplete; }
    int getCurrentPhase() const { return m_phase; }

private:
    int m_animationPhases = 0;
    int m_startPhase = 0;
    int m_loopCount = 0;
    bool m_async = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_phaseDurations;
    int64_t m_currentDuration = 0;
    bool m_currentDirection = false;
    int m_currentLoop = 0;
    int64_t m_lastPhaseTicks = 0;
    bool m_isComplete = false;
    int m_phase = 0;
};
