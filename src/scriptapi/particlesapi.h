// Script API of the particle system: the g_particles table and the ParticleEffectType class.
#pragma once

void registerParticlesApi();
void registerParticleClasses();
