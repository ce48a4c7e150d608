// A system's descriptor, its catch-up in fixed steps, and its drawing in runs of alike particles.
#include "graphics/particlesystem.h"

#include <algorithm>

#include "core/clock.h"
#include "core/logger.h"
#include "graphics/attractionaffector.h"
#include "graphics/gravityaffector.h"
#include "graphics/painter.h"
#include "graphics/particle.h"
#include "graphics/particleemitter.h"
#include "graphics/particlemanager.h"
#include "graphics/texture.h"
#include "markup/qvmlnode.h"

namespace {

// Drops the finished items in one pass, keeping the order of the rest.
template<class T, class F>
void walk(std::vector<T>& items, F&& update)
{
    // Survivors slide down to index kept: with items A, B, C and B finished, C moves to index 1
    // and the resize to 2 drops the tail. An item that finishes inside update is still kept until
    // the next pass.
    std::size_t kept = 0;
    for(std::size_t i = 0; i < items.size(); ++i) {
        if(items[i]->hasFinished())
            continue;
        update(*items[i]);
        if(kept != i)
            items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

} // namespace

ParticleSystem::ParticleSystem() : m_lastUpdateTime(g_clock.micros()) {}

ParticleSystem::~ParticleSystem()
{
    // Gives back what step() has not yet subtracted, so the shared total returns to where it stood
    // before this system added anything.
    g_particles.countParticles(-int64_t(m_particles.size()));
}

void ParticleSystem::load(const QVMLNodePtr& node)
{
    for(const QVMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        if(tag == "Emitter") {
            ParticleEmitterPtr emitter(new ParticleEmitter);
            emitter->load(child);
            // Listed after its load, so an emitter whose load throws is not left half read in the
            // system.
            m_emitters.push_back(emitter);
        } else if(tag.find("Affector") != std::string::npos) {
            // Stays null for an affector tag other than the two below, and such a node is skipped
            // without a message.
            ParticleAffectorPtr affector;
            if(tag == "GravityAffector")
                affector = new GravityAffector;
            else if(tag == "AttractionAffector")
                affector = new AttractionAffector;
            if(affector) {
                affector->load(child);
                m_affectors.push_back(affector);
            }
        }
    }
}

void ParticleSystem::update()
{
    // Integer microseconds: a float of seconds is coarser than one step after a few days.
    const int64_t now = g_clock.micros();
    const int64_t delay = now - m_lastUpdateTime;
    if(delay < kStepMicros)
        return;
    // Affectors alone do not keep a system alive. The test waits for a whole step to pass, so a
    // new system with nothing in it finishes on a later update, not at once.
    if(m_particles.empty() && m_emitters.empty()) {
        m_finished = true;
        return;
    }
    // The remainder is carried over so that no time is lost between frames: a delay of 40000 gives
    // 2 steps and sets the time 6800 before now. With a delay of 200000, 12 steps are due but 6
    // run; the other 6 are dropped, because the time moves past them all the same.
    m_lastUpdateTime = now - delay % kStepMicros;
    const int64_t steps = std::min(delay / kStepMicros, kMaxCatchUpSteps);

    // Holds a reference to this system until the steps are done, even if the last outside one is
    // let go meanwhile.
    ParticleSystemPtr self(this);
    for(int64_t i = 0; i < steps; ++i)
        step();
}

void ParticleSystem::step()
{
    // Emitters go first, so a particle added here is already pushed and moved within the same
    // step.
    walk(m_emitters, [this](ParticleEmitter& emitter) { emitter.update(kStepSeconds, *this); });
    walk(m_affectors, [](ParticleAffector& affector) { affector.update(kStepSeconds); });
    // Measured after the emitters ran, because addParticle has counted their particles already;
    // only the losses of the walk below are subtracted. 10 before and 7 after changes the total by
    // -3.
    const std::size_t before = m_particles.size();
    walk(m_particles, [this](Particle& particle) {
        for(const ParticleAffectorPtr& affector : m_affectors)
            affector->updateParticle(particle, kStepSeconds);
        particle.update(kStepSeconds);
    });
    g_particles.countParticles(-int64_t(before - m_particles.size()));
}

bool ParticleSystem::hasRoom() const
{
    return m_particles.size() < kMaxParticles && g_particles.hasRoom();
}

void ParticleSystem::addParticle(const ParticlePtr& particle)
{
    // Checked again for each particle, so both limits hold even when the caller did not ask
    // hasRoom first.
    if(!hasRoom()) {
        refuseBursts();
        return;
    }
    m_particles.push_back(particle);
    g_particles.countParticles(1);
}

void ParticleSystem::refuseBursts()
{
    // Room left in this system means the shared total was the limit, so the manager gives the
    // warning. When both are full, the system speaks for itself.
    if(m_particles.size() < kMaxParticles) {
        g_particles.refuseBursts();
        return;
    }
    if(m_refusedBursts)
        return;
    m_refusedBursts = true;
    g_logger.warning("particle system holds its most of %d particles, further bursts are dropped", int(kMaxParticles));
}

void ParticleSystem::render()
{
    // Each particle draws in its own colour; a textured one in its own blending, a plain one in the current.
    bool open = false;
    Color color;
    Painter::CompositionMode mode = Painter::CompositionNormal;
    for(const ParticlePtr& particle : m_particles) {
        const Rect& rect = particle->getRect();
        Texture* texture = particle->getTexture().get();
        // A skipped particle does not end the run, so its neighbours can still share one draw.
        if(!rect.isValid() || (texture && texture->isEmpty()))
            continue;
        // Only neighbours are joined, which keeps the drawing order: red, red, blue, red goes out
        // in three draws. The flush must come before the new colour and mode are set, or the old
        // run would be drawn with them.
        if(open && (texture != m_batchTexture || particle->getColor() != color ||
                    (texture && particle->getCompositionMode() != mode))) {
            flushBatch();
            open = false;
        }
        if(!open) {
            open = true;
            m_batchTexture = texture;
            color = particle->getColor();
            mode = particle->getCompositionMode();
            g_painter->setColor(color);
            if(texture)
                g_painter->setCompositionMode(mode);
        }
        if(texture)
            m_batch.addRect(rect, Rect(0, 0, texture->getWidth(), texture->getHeight()));
        else
            m_batch.addRect(rect);
    }
    if(open)
        flushBatch();
    // The painter is shared, so the mode of the last textured run must not leak into what is drawn
    // next.
    g_painter->setCompositionMode(Painter::CompositionNormal);
}

void ParticleSystem::flushBatch()
{
    if(m_batchTexture)
        g_painter->drawTexturedCoordinates(m_batch, m_batchTexture);
    else
        g_painter->fillCoordinates(m_batch);
    m_batch.clear();
    // The pointer is not owned; the particles hold the texture, so it is kept no longer than the
    // run.
    m_batchTexture = nullptr;
}
