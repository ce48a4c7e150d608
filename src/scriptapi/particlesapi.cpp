// Script API of the particle system: the g_particles table and the ParticleEffectType class.
#include "scriptapi/particlesapi.h"

#include "graphics/particleeffecttype.h"
#include "graphics/particlemanager.h"
#include "scriptapi/bindingtable.h"
#include "ui/uiparticles.h"

void registerParticlesApi()
{
    bindSingleton<"g_particles", g_particles>({
        {"importParticle", &ParticleManager::importParticle},
        {"getEffectsTypes", &ParticleManager::getEffectsTypes},
    });
}

// A created type is empty and stays outside the registry: scripts can neither load nor change it.
void registerParticleClasses()
{
    bindClass<ParticleEffectType, LuaObject>({
        {"create", [] { return ParticleEffectTypePtr(new ParticleEffectType); }},
        {"getName", &ParticleEffectType::getName},
        {"getDescription", &ParticleEffectType::getDescription},
    });
    bindClass<UIParticles, UIWidget>({
        {"create", [] { return stdext::shared_object_ptr<UIParticles>(new UIParticles); }},
        {"addEffect", &UIParticles::addEffect},
    });
}
