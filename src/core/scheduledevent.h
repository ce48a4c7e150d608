// An event due at a clock time, run once or every delay milliseconds.
#pragma once

#include <cstdint>

#include "core/event.h"

class ScheduledEvent final : public Event {
public:
    // maxCycles 0 runs until cancelled; a repeating event's delay is at least 1 ms.
    ScheduledEvent(EventCallback callback, int32_t delay, int32_t maxCycles);

    void execute() override;
    // Moves the due time on by one delay; false when no cycle is left.
    bool nextCycle();
    // A due time not after now moves to the first one on its grid after now.
    void skipMissedCycles(int64_t now);

    // Due times are compared through their low 32 bits.
    int32_t ticks() const { return static_cast<int32_t>(static_cast<uint32_t>(m_ticks)); }
    int64_t dueTicks() const { return m_ticks; }
    int32_t remainingTicks() const;
    int32_t delay() const { return m_delay; }
    int32_t cyclesExecuted() const { return m_cyclesExecuted; }
    int32_t maxCycles() const { return m_maxCycles; }

private:
    bool hasCycleLeft() const { return m_maxCycles == 0 || m_cyclesExecuted < m_maxCycles; }

    int64_t m_ticks;
    int32_t m_delay;
    int32_t m_maxCycles;
    int32_t m_cyclesExecuted = 0;
};
