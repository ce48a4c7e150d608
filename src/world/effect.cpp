// Effects: their clock from appearance, their phase and patterns, and their timed removal.
#include "world/effect.h"

#include <algorithm>

#include "core/eventdispatcher.h"
#include "core/scheduledevent.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

namespace {

// Into 0..count - 1, negative offsets too; a count of 0 gives 0.
int patternOf(int offset, int count)
{
    if(count <= 0)
        return 0;
    const int pattern = offset % count;
    // The remainder keeps the sign of the offset: -1 with a count of 4 gives -1, which is shifted
    // to 3.
    return pattern < 0 ? pattern + count : pattern;
}

} // namespace

void Effect::setId(uint32_t id)
{
    m_id = g_things.validDatIdOrZero(id, ThingCategoryEffect);
}

const ThingTypePtr& Effect::getThingType()
{
    return g_things.getThingType(m_id, ThingCategoryEffect);
}

ThingType* Effect::rawGetThingType()
{
    return g_things.rawGetListedType(m_id, ThingCategoryEffect);
}

void Effect::onAppear()
{
    m_animationTimer.restart();
    // Set before the duration below is computed, because the removal delay and currentPhase must
    // use the same phase length; the slow effect gets 300 instead of 75.
    m_phaseDuration = m_id == SlowEffectId ? EffectTicksPerFrame * 4 : EffectTicksPerFrame;
    // The event captures this counted pointer, so the effect stays alive until the event has run,
    // even if every other holder lets go of it.
    const EffectPtr self(this);
    // Multiplied in 64 bits and capped before the cast to a 32-bit delay. An ordinary effect of 8
    // phases gets 8 * 75 = 600.
    const int64_t duration = int64_t(rawGetThingType()->getAnimationPhases()) * m_phaseDuration;
    g_dispatcher.scheduleEvent([self] { g_map.removeThing(self); },
                               static_cast<int32_t>(std::min<int64_t>(duration, INT32_MAX)));
}

int Effect::currentPhase(bool animate)
{
    if(!animate)
        return 0;
    const int phases = rawGetThingType()->getAnimationPhases();
    const int64_t phase = m_animationTimer.elapsedMillis() / m_phaseDuration;
    // The upper bound holds the last phase if a draw comes before the removal event has run: with
    // 8 phases, 650 ms gives 650 / 75 = 8, drawn as 7. The lower bound turns the -1 that a type
    // without phases would give into 0.
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(phase, phases - 1)));
}

void Effect::drawEffect(const Point& dest, float scaleFactor, bool animate, int offsetX, int offsetY,
                        LightView* lightView)
{
    if(m_id == 0)
        return;
    ThingType* type = rawGetThingType();
    const int xPattern = patternOf(offsetX, type->getNumPatternX());
    const int yPattern = patternOf(offsetY, type->getNumPatternY());
    type->draw(dest, scaleFactor, 0, xPattern, yPattern, 0, currentPhase(animate), lightView);
}
