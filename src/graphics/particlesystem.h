// Particles with the emitters that spawn them and the affectors that push them, advanced in fixed steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/coordinatebuffer.h"
#include "graphics/declarations.h"
#include "markup/declarations.h"
#include "stdext/sharedobject.h"

class ParticleSystem : public stdext::shared_object {
public:
    // The simulation step, in clock microseconds and in seconds.
    static constexpr int64_t kStepMicros = 16600;
    static constexpr float kStepSeconds = 0.0166f;
    // Most particles one system holds: bursts beyond it are dropped.
    static constexpr std::size_t kMaxParticles = 100000;
    // Most steps one update catches up (a tenth of a second); an older backlog is dropped, so that a frame
    // that ran long cannot make the next one longer still.
    static constexpr int64_t kMaxCatchUpSteps = 6;

    // Its steps count from the clock's snapshot at construction.
    ParticleSystem();
    ~ParticleSystem() override;

    void load(const QVMLNodePtr& node);
    // Runs every whole step that has passed since the last one; nothing within one step.
    void update();
    void render();

    void addParticle(const ParticlePtr& particle);
    // Room in this system and among all the manager's particles.
    bool hasRoom() const;
    // An emitter had no room for its bursts: said once per system, or once by the manager when all its
    // particles together are at their most.
    void refuseBursts();

    bool hasFinished() const { return m_finished; }
    const std::vector<ParticlePtr>& getParticles() const { return m_particles; }
    const std::vector<ParticleEmitterPtr>& getEmitters() const { return m_emitters; }
    const std::vector<ParticleAffectorPtr>& getAffectors() const { return m_affectors; }

private:
    void step();
    void flushBatch();

    std::vector<ParticlePtr> m_particles;
    std::vector<ParticleEmitterPtr> m_emitters;
    std::vector<ParticleAffectorPtr> m_affectors;
    int64_t m_lastUpdateTime;
    bool m_finished = false;
    bool m_refusedBursts = false;

    // A run of particles with one colour, texture and blending goes out in one draw.
    CoordinateBuffer m_batch;
    Texture* m_batchTexture = nullptr;
};
