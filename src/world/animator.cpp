// Timing of a thing type's animation phases.
#include "world/animator.h"

#include <climits>
#include <stdexcept>

#include "core/clock.h"
#include "stdext/math.h"

// Plays an animation from loop settings and a minimum and maximum duration per phase, choosing the
// phase to draw from g_clock. getPhase counts down m_currentDuration, the time left in the current
// phase, by the time since m_lastPhaseTicks, and moves on when it runs out. A synchronous
// animation that falls too far behind is placed anew by syncToClock, while an asynchronous one
// simply takes the next phase. serialize writes the same fields in the order they are read here,
// except the phase count, which comes in as an argument.
void Animator::unserialize(int animationPhases, const FileStreamPtr& fin)
{
    m_animationPhases = animationPhases;
    // The stored flag is inverted: 0 means asynchronous, and serialize writes it back the same
    // way.
    m_async = fin->getU8() == 0;
    m_loopCount = fin->get32();
    // Read as signed, so a byte of 255 becomes -1, which selects a random start below.
    m_startPhase = static_cast<int8_t>(fin->getU8());
    m_phaseDurations.clear();
    m_phaseDurations.reserve(animationPhases);
    for(int i = 0; i < animationPhases; ++i) {
        uint32_t minimum = fin->getU32();
        uint32_t maximum = fin->getU32();
        // getPhaseDuration subtracts these as unsigned values, so a minimum above the maximum
        // would wrap around.
        if(minimum > maximum)
            std::swap(minimum, maximum);
        m_phaseDurations.emplace_back(minimum, maximum);
    }
    // A start the file places past the last phase is kept for writing, but plays as a random one.
    if(m_startPhase >= 0 && m_startPhase < m_animationPhases)
        m_phase = m_startPhase;
    else
        m_phase = m_animationPhases > 0 ? stdext::random_range(0, m_animationPhases - 1) : 0;
}

void Animator::serialize(const FileStreamPtr& fin) const
{
    fin->addU8(m_async ? 0 : 1);
    fin->add32(m_loopCount);
    fin->add8(static_cast<int8_t>(m_startPhase));
    for(const auto& [minimum, maximum] : m_phaseDurations) {
        fin->addU32(minimum);
        fin->addU32(maximum);
    }
}

int Animator::getPhase()
{
    const int64_t now = g_clock.millis();
    if(now == m_lastPhaseTicks || m_isComplete)
        return m_phase;

    const int64_t elapsed = now - m_lastPhaseTicks;
    if(elapsed < m_currentDuration) {
        m_currentDuration -= elapsed;
        m_lastPhaseTicks = now;
        return m_phase;
    }

    int next;
    // A negative count plays back and forth: three phases run 0, 1, 2, 1, 0. Zero repeats from the
    // start without end, and a count of 2 plays the phases twice and then stays on the last.
    if(m_loopCount < 0) {
        int step = m_currentDirection ? -1 : 1;
        if(m_phase + step < 0 || m_phase + step >= m_animationPhases) {
            m_currentDirection = !m_currentDirection;
            step = -step;
        }
        next = m_phase + step;
        // One phase has nowhere to turn to.
        if(next < 0 || next >= m_animationPhases)
            next = m_phase;
    } else {
        next = m_phase + 1;
        if(next >= m_animationPhases) {
            if(m_loopCount == 0)
                next = 0;
            else if(m_currentLoop < m_loopCount - 1) {
                ++m_currentLoop;
                next = 0;
            } else
                next = m_phase;
        }
    }

    if(next == m_phase)
        m_isComplete = true;
    else {
        // Carries the overshoot into the next phase: with 100 ms left, 130 elapsed and a next
        // duration of 200, 170 remain. A negative result means even the next phase is already
        // over.
        const int64_t rest = getPhaseDuration(next) + m_currentDuration - elapsed;
        if(rest < 0 && !m_async)
            syncToClock();
        else {
            m_phase = next;
            m_currentDuration = rest < 0 ? 0 : rest;
        }
    }
    m_lastPhaseTicks = now;
    return m_phase;
}

int64_t Animator::getPhaseDuration(int phase) const
{
    if(phase < 0 || static_cast<size_t>(phase) >= m_phaseDurations.size())
        throw std::out_of_range("invalid vector subscript");
    const auto [minimum, maximum] = m_phaseDurations[phase];
    if(minimum == maximum)
        return minimum;
    // The span can exceed an int: draw from INT_MIN upwards and shift back.
    const uint32_t span = maximum - minimum;
    const int drawn = stdext::random_range(INT_MIN, static_cast<int>(static_cast<int64_t>(INT_MIN) + span));
    // For 100 to 300, a draw of INT_MIN + 50 gives 150.
    return static_cast<int64_t>(minimum) + (static_cast<int64_t>(drawn) - INT_MIN);
}

void Animator::syncToClock()
{
    const int64_t now = g_clock.millis();
    if(m_animationPhases > 0) {
        int64_t total = 0;
        for(int i = 0; i < m_animationPhases; ++i)
            total += getPhaseDuration(i);
        // Durations summing to 0 leave no phase to land on: stay where the animation is.
        if(total > 0) {
            // The position depends on the clock alone, so animations with equal fixed durations
            // agree. With durations 100, 200, 100 and a clock of 1050, elapsed is 250, which lands
            // in phase 1 with 50 ms left.
            const int64_t elapsed = now % total;
            int64_t start = 0;
            for(int i = 0; i < m_animationPhases; ++i) {
                const int64_t duration = getPhaseDuration(i);
                if(start <= elapsed && elapsed < start + duration) {
                    m_phase = i;
                    m_currentDuration = duration - (elapsed - start);
                    break;
                }
                start += duration;
            }
        }
    }
    m_lastPhaseTicks = now;
}
