// A short animation on one tile that takes itself off the map when its phases have run.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "world/thing.h"

class Effect : public Thing {
public:
    // The phase duration of every effect but the slow one.
    static constexpr int EffectTicksPerFrame = 75;
    static constexpr uint16_t SlowEffectId = 33;

    void drawEffect(const Point& dest, float scaleFactor, bool animate, int offsetX, int offsetY,
                    LightView* lightView = nullptr);

    void setId(uint32_t id) override;
    uint32_t getId() override { return m_id; }
    bool isEffect() override { return true; }
    const ThingTypePtr& getThingType() override;
    ThingType* rawGetThingType() override;
    void onAppear() override;

    // The phase drawn now: the last one once the time has passed it.
    int currentPhase(bool animate);

private:
    Timer m_animationTimer;
    int m_phaseDuration = EffectTicksPerFrame;
    uint16_t m_id = 0;
};
