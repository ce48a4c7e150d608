// The clock snapshot.
#include "core/clock.h"

#include "stdext/time.h"

// Derives all three units from one reading, so they agree.
void Clock::update()
{
    m_micros = stdext::micros();
    m_millis = m_micros / 1000;
    m_seconds = static_cast<float>(m_micros) / 1000000.0f;
}
