// A running effect: the particle systems built from its type, updated by the manager and drawn by whoever shows it.
#pragma once

#include <vector>

#include "graphics/declarations.h"
#include "lua/luaobject.h"

class ParticleEffect : public LuaObject {
public:
    ParticleEffect();
    ~ParticleEffect() override;

    // One system per "System" node of the type; a null type is refused.
    void load(const ParticleEffectTypePtr& effectType);
    void update();
    void draw();

    bool hasFinished() const { return m_systems.empty(); }
    const std::vector<ParticleSystemPtr>& getSystems() const { return m_systems; }

private:
    std::vector<ParticleSystemPtr> m_systems;
};
