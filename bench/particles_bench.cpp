// 10,000 particles stepped once and drawn per iteration through the particle system, against the same quads moved
// in a plain array and drawn through the painter in one call; under an X server (Xvfb), real time, glFinish.
#include "benchfiles.h"
#include "benchwindow.h"
#include "core/clock.h"
#include "graphics/coordinatebuffer.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/particle.h"
#include "graphics/particleeffect.h"
#include "graphics/particlemanager.h"
#include "graphics/particlesystem.h"
#include "graphics/particletype.h"
#include "graphics/texture.h"
#include "image/pngencoder.h"
#include "platform/platformwindow.h"
#include "stdext/time.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Measures moving and drawing 10,000 small textured quads, first through the particle system and
// then through plain float arrays and one painter call. Both benchmarks build a ParticleScene,
// which writes its own texture and effect files, freezes time under a manual clock and spawns the
// particles in one step. The raw side copies its starting positions and velocities from that
// scene, so both start from the same data. The scene works on the global clock and particle
// manager, and its destructor puts them back for the next benchmark.
constexpr int kParticles = 10000;

// One effect of 10,000 still-spawning 2 x 2 textured particles spread over the window, under the manual clock.
class ParticleScene {
public:
    ParticleScene()
    {
        // A 4 x 4 image of 4 bytes per pixel, all 255: opaque white.
        std::vector<uint8_t> pixels(4 * 4 * 4, 255);
        std::ofstream png(m_files.path("dot.png"), std::ios::binary);
        encodePng(png, 4, 4, 4, pixels.data());
        // Flushes the image to disk before the effect that names it is loaded. The temporary
        // stream for fx.qvps below does the same when its statement ends.
        png.close();
        std::ofstream(m_files.path("fx.qvps")) << "Particle\n  name: dot\n  size: 2 2\n  duration: 1000000\n"
                                                  "  min-velocity: 10\n  max-velocity: 30\n  acceleration: 0\n"
                                                  "  colors: white\n  texture: /dot.png\n"
                                                  "Effect\n  name: fx\n  System\n    Emitter\n"
                                                  "      particle-type: dot\n      burst-count: "
                                               << kParticles << "\n      burst-rate: 0.0001\n";
        // The clock has to be on manual time before the effect is created, so that its age is
        // counted in steps and not in real time.
        stdext::set_manual_time(1000000000);
        g_clock.update();
        g_particles.importParticle("/fx");
        m_effect = g_particles.createEffect("fx");
        // One step lets the emitter release its burst; ready() then tells whether all the
        // particles came out.
        step();
        if(m_effect) {
            int i = 0;
            for(const ParticlePtr& particle : particles()) {
                // Spreads x over 5 to 594 and y over 5 to 474. Particle 100, for example, gets 700
                // % 590 + 5 = 115 and 1300 % 470 + 5 = 365.
                particle->setPosition(PointF(float((i * 7) % 590 + 5), float((i * 13) % 470 + 5)));
                ++i;
            }
        }
    }
    ~ParticleScene()
    {
        // The scene's own reference goes first, then the manager's contents, and real time returns
        // last.
        m_effect = nullptr;
        g_particles.terminate();
        stdext::clear_manual_time();
        g_clock.update();
    }

    // Advances time by one particle step. The order matters: g_clock must take over the new time
    // before poll() runs the particles.
    void step()
    {
        stdext::advance_manual_time(ParticleSystem::kStepMicros);
        g_clock.update();
        g_particles.poll();
    }
    // The null test comes first because particles() dereferences m_effect.
    bool ready() const { return m_effect && particles().size() == kParticles; }
    const std::vector<ParticlePtr>& particles() const { return m_effect->getSystems().front()->getParticles(); }
    const ParticleEffectPtr& effect() const { return m_effect; }

private:
    BenchFiles m_files;
    ParticleEffectPtr m_effect;
};

void BM_Particles_Ours(benchmark::State& state)
{
    if(!graphicsUp())
        return state.SkipWithError("no X display");
    ParticleScene scene;
    if(!scene.ready())
        return state.SkipWithError("the effect did not spawn its particles");
    for(auto _ : state) {
        scene.step();
        scene.effect()->draw();
        // Waits for the GL commands to complete, so the iteration includes the drawing and not
        // just its submission.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_Particles_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same particles' positions and velocities in plain arrays, moved by the same step and drawn in one call.
void BM_Particles_Raw(benchmark::State& state)
{
    if(!graphicsUp())
        return state.SkipWithError("no X display");
    ParticleScene scene;
    if(!scene.ready())
        return state.SkipWithError("the effect did not spawn its particles");
    // Separate arrays per component, filled once outside the timed loop.
    std::vector<float> x, y, vx, vy;
    for(const ParticlePtr& particle : scene.particles()) {
        x.push_back(particle->getPosition().x);
        y.push_back(particle->getPosition().y);
        vx.push_back(particle->getVelocity().x);
        vy.push_back(particle->getVelocity().y);
    }
    const TexturePtr texture = scene.particles().front()->getTexture();
    const Rect source(0, 0, texture->getWidth(), texture->getHeight());
    const float dt = ParticleSystem::kStepSeconds;
    CoordinateBuffer buffer;
    for(auto _ : state) {
        // Without this the quads of earlier iterations would pile up in the buffer and be drawn
        // again.
        buffer.clear();
        for(int i = 0; i < kParticles; ++i) {
            x[i] += vx[i] * dt;
            // y takes the opposite sign to x: a positive vertical velocity moves the particle
            // towards smaller y.
            y[i] -= vy[i] * dt;
            // Centres the 2 x 2 quad on the truncated position, so a particle at (115, 365) covers
            // the rectangle starting at (114, 364).
            buffer.addRect(Rect(int(x[i]) - 1, int(y[i]) - 1, 2, 2), source);
        }
        g_painter->setColor(Color::white);
        g_painter->drawTexturedCoordinates(buffer, texture.get());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_Particles_Raw)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
