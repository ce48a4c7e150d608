// Systems under the controlled clock: steps per frame, burst timing, affectors, the end of an effect, the burst cap.
#include "graphics/particlesystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/resourcemanager.h"
#include "graphics/particle.h"
#include "graphics/particleeffect.h"
#include "graphics/particleemitter.h"
#include "graphics/particlemanager.h"
#include "graphics/particletype.h"
#include "support/logcapture.h"
#include "support/manualtime.h"
#include "support/tempdir.h"

namespace {

// One simulation step in seconds, in the unit getElapsedTime() reports. The tests move the clock
// in microseconds through kStepMicros and compare the elapsed time against multiples of this
// value.
constexpr float kStep = ParticleSystem::kStepSeconds;

// Particles that stay put for a long life unless an affector moves them.
const char* const kStill = "Particle\n"
                           "  name: still\n"
                           "  duration: 1000\n"
                           "  velocity: 0\n"
                           "  acceleration: 0\n"
                           "  position-radius: 0\n";

// Gives each test a manual clock, a temporary directory as the resource search path and an empty
// log history. A test goes through effectOf() to write, import and create an effect, then through
// frame() to move it on. The effect is driven by the manager's poll, while the test reads the
// systems and emitters through its own pointer.
class ParticleSystemTest : public testing::Test {
protected:
    // The resource manager must have its search path before any import, because importParticle()
    // is given virtual paths such as "/fx". Clearing the history last keeps lines logged during
    // set-up out of the counts made by logged().
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(files.path.string()));
        g_logger.clearHistory();
    }
    // Runs while the members still exist, so the directory is there until both managers have let
    // go. The particle manager goes first, in the reverse order of use.
    void TearDown() override
    {
        g_particles.terminate();
        g_resources.terminate();
    }

    // One effect named "fx" with one system of the given body, over the still particle type.
    ParticleEffectPtr effectOf(const std::string& system)
    {
        // The body is pasted under "  System", so callers indent its nodes by four spaces and
        // their properties by six. The file is overwritten by each call, which is why tests that
        // call this in a loop terminate the manager between rounds. The checks are EXPECT since
        // ASSERT cannot be used in a function that returns a value.
        files.write("fx.qvps", std::string(kStill) + "Effect\n  name: fx\n  System\n" + system);
        EXPECT_TRUE(g_particles.importParticle("/fx"));
        ParticleEffectPtr effect = g_particles.createEffect("fx");
        EXPECT_TRUE(effect);
        return effect;
    }

    // One frame of the main loop: time passes, the snapshot is taken, the manager polls.
    void frame(int64_t micros)
    {
        // The order matters: the poll works from the time that update() took, so polling before
        // the update would run the steps of the previous frame's time.
        time.advanceMicros(micros);
        g_clock.update();
        g_particles.poll();
    }

    qvtest::TempDir files;
    qvtest::ManualTime time;
};

// Counts the log lines of any level that contain the text. A line counts once however often the
// text occurs in it, and the count covers everything since the history was last cleared.
int logged(const std::string& text)
{
    int n = 0;
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        n += line.message.find(text) != std::string::npos;
    return n;
}

TEST_F(ParticleSystemTest, AFrameRunsTheWholeStepsThatPassedAndKeepsTheRest)
{
    ParticleEffectPtr effect = effectOf("    Emitter\n      particle-type: still\n      burst-count: 1\n");
    const ParticleEmitterPtr emitter = effect->getSystems().front()->getEmitters().front();
    struct Frame {
        int64_t micros;
        int steps;
    };
    // 10 ms runs none; 20 ms in all runs one and keeps 3.4 ms; 50 ms more runs three and keeps 3.6 ms.
    const Frame frames[] = {{10000, 0}, {10000, 1}, {50000, 4}, {13000, 5}, {16599, 5}, {1, 6}};
    // The step counts are totals since the start, not per frame. The last three entries pin the
    // boundary: 3.6 ms kept plus 13 ms is exactly 16.6 ms and runs the fifth step, 16.599 ms more
    // is a microsecond short, and the final microsecond completes the sixth.
    for(const Frame& f : frames) {
        frame(f.micros);
        // The tolerance absorbs float rounding from summing steps, yet is far below one step of
        // 0.0166 s, so a missing or extra step still fails.
        EXPECT_NEAR(emitter->getElapsedTime(), f.steps * kStep, 1e-4) << "after a frame of " << f.micros;
    }
}

TEST_F(ParticleSystemTest, BurstsComeAtOnceAfterTheDelayAndThenAtTheRate)
{
    ParticleEffectPtr effect = effectOf(
        "    Emitter\n      particle-type: still\n      burst-rate: 2\n      delay: 1\n      burst-count: 3\n");
    const ParticleSystemPtr system = effect->getSystems().front();
    const ParticleEmitterPtr emitter = system->getEmitters().front();
    std::vector<float> burstTimes;
    std::size_t count = 0;
    // Each frame is exactly one step long, so a burst can be tied to the step it came in. The
    // still particles outlive the test, so the number held only grows and a change of size means
    // new particles. The limit of 2.2 s lies between the third burst at 2.0 s and a fourth at 2.5
    // s.
    while(emitter->getElapsedTime() < 2.2f) {
        frame(ParticleSystem::kStepMicros);
        if(system->getParticles().size() != count) {
            EXPECT_EQ(system->getParticles().size(), count + 3) << "one burst of three at a time";
            count = system->getParticles().size();
            burstTimes.push_back(emitter->getElapsedTime());
        }
    }
    ASSERT_EQ(burstTimes.size(), 3u);
    const float expected[] = {1.0f, 1.5f, 2.0f};
    for(int i = 0; i < 3; ++i) {
        // Bursts can only happen at a step, so each may come up to one step late but not early.
        // For the first one, 60 steps of 16.6 ms reach 0.996 s, too soon for the delay of 1 s, and
        // the 61st reaches 1.0126 s, inside the allowed 1.0 to 1.0166 s.
        EXPECT_GT(burstTimes[i], expected[i] - 1e-4) << i;
        EXPECT_LE(burstTimes[i], expected[i] + kStep) << i;
    }
}

TEST_F(ParticleSystemTest, GravityPullsDownTheScreenAndAttractionTowardItsPoint)
{
    // Velocity and position use opposite vertical directions: a positive velocity y moves the
    // particle up, which makes its position y smaller. This is why the vertical cases expect
    // opposite signs, while the horizontal ones expect equal signs.
    struct Case {
        const char* affector;
        // The signs of the velocity and of the screen motion after a second.
        int velocityX, velocityY, moveX, moveY;
    };
    const Case cases[] = {
        {"    GravityAffector\n", 0, -1, 0, 1},
        {"    GravityAffector\n      angle: 0\n      gravity: 20\n", 1, 0, 1, 0},
        {"    AttractionAffector\n      position: 0 -100\n", 0, 1, 0, -1},
        {"    AttractionAffector\n      position: 100 0\n      repelish: true\n", -1, 0, -1, 0},
    };
    // Values under 0.001 count as zero, so that rounding residue on the axis an affector does not
    // act along is not taken for motion.
    auto sign = [](float v) { return std::fabs(v) < 1e-3f ? 0 : (v > 0 ? 1 : -1); };
    for(const Case& c : cases) {
        ParticleEffectPtr effect =
            effectOf(std::string("    Emitter\n      particle-type: still\n      burst-count: 1\n") + c.affector);
        const ParticleSystemPtr system = effect->getSystems().front();
        // Sixty steps of 16.6 ms make 0.996 s, the second that the expected signs speak of.
        for(int i = 0; i < 60; ++i)
            frame(ParticleSystem::kStepMicros);
        ASSERT_EQ(system->getParticles().size(), 1u) << c.affector;
        const Particle& particle = *system->getParticles().front();
        EXPECT_EQ(sign(particle.getVelocity().x), c.velocityX) << c.affector;
        EXPECT_EQ(sign(particle.getVelocity().y), c.velocityY) << c.affector;
        EXPECT_EQ(sign(particle.getPosition().x), c.moveX) << c.affector;
        EXPECT_EQ(sign(particle.getPosition().y), c.moveY) << c.affector;
        // Empties the manager, so the next round imports its own "fx" and "still" instead of
        // meeting those of this round.
        g_particles.terminate();
    }
}

TEST_F(ParticleSystemTest, GravityActsFromTheStepAfterItStartsAtItsStrength)
{
    ParticleEffectPtr effect =
        effectOf("    Emitter\n      particle-type: still\n      burst-count: 1\n    GravityAffector\n");
    // Ten steps run but gravity acts in nine of them, giving 9.8 * 0.0166 * 9, about 1.464, where
    // ten would give about 1.627. The minus sign is the downward direction of velocity.
    for(int i = 0; i < 10; ++i)
        frame(ParticleSystem::kStepMicros);
    const Particle& particle = *effect->getSystems().front()->getParticles().front();
    // Inactive in the first step: it becomes active once its elapsed time passes its delay of 0.
    EXPECT_NEAR(particle.getVelocity().y, -9.8f * kStep * 9, 1e-4);
}

TEST_F(ParticleSystemTest, VelocityReductionSlowsTheAttraction)
{
    float speeds[2] = {};
    // The first round attracts without reduction and the second adds a reduction of 90 percent;
    // all else is equal. The checks below compare the two speeds and do not pin the formula: both
    // must still move toward the point, the second at under 80 percent of the first.
    for(int i = 0; i < 2; ++i) {
        ParticleEffectPtr effect =
            effectOf(std::string("    Emitter\n      particle-type: still\n      burst-count: 1\n"
                                 "    AttractionAffector\n      position: 100 0\n      acceleration: 50\n") +
                     (i ? "      velocity-reduction-percent: 90\n" : ""));
        for(int n = 0; n < 60; ++n)
            frame(ParticleSystem::kStepMicros);
        speeds[i] = effect->getSystems().front()->getParticles().front()->getVelocity().x;
        g_particles.terminate();
    }
    EXPECT_GT(speeds[0], 0);
    EXPECT_GT(speeds[1], 0);
    EXPECT_LT(speeds[1], speeds[0] * 0.8f);
}

TEST_F(ParticleSystemTest, AnEffectEndsWhenItsSystemsHaveNoEmittersAndNoParticles)
{
    files.write("fx.qvps", "Particle\n  name: short\n  duration: 0.1\n"
                           "Effect\n  name: ends\n  System\n    Emitter\n      particle-type: short\n"
                           "      duration: 0.2\n"
                           "Effect\n  name: endless\n  System\n    Emitter\n      particle-type: short\n"
                           "      duration: 0\n      burst-rate: 0.1\n");
    ASSERT_TRUE(g_particles.importParticle("/fx.qvps"));
    ParticleEffectPtr ends = g_particles.createEffect("ends");
    ParticleEffectPtr endless = g_particles.createEffect("endless");
    ASSERT_EQ(g_particles.getEffects().size(), 2u);
    // The 120 steps make 1.992 s. The first effect is over well before that, with its emitter gone
    // after 0.2 s and its particles living 0.1 s. The endless one bursts once in ten seconds, so
    // its first particles are long dead by then and its emitter alone keeps it running.
    for(int i = 0; i < 120; ++i)
        frame(ParticleSystem::kStepMicros);
    // The manager has dropped the finished effect from its list, and the test can still ask it
    // because it holds its own pointer.
    EXPECT_TRUE(ends->hasFinished());
    ASSERT_EQ(g_particles.getEffects().size(), 1u);
    EXPECT_EQ(g_particles.getEffects().front(), endless);
    EXPECT_FALSE(endless->hasFinished()) << "an emitter of duration 0 never ends";

    // The one who showed an effect can take it out of the running list.
    g_particles.removeEffect(endless);
    // Removing an effect that is no longer in the list must change nothing.
    g_particles.removeEffect(endless);
    EXPECT_TRUE(g_particles.getEffects().empty());
}

TEST_F(ParticleSystemTest, BurstsBeyondTheSystemsRoomAreDroppedWithOneWarning)
{
    // One particle more than a system holds, in a single burst. The size checked below is exactly
    // the maximum, so a burst that is too large is cut to the room left and not refused whole.
    const std::string full = std::to_string(ParticleSystem::kMaxParticles + 1);
    // In the second case a step of 0.0166 s asks for about 16.6 billion bursts, while a 32-bit int
    // ends at 2147483647. The number has to be limited before it is turned into an int.
    const std::string cases[] = {
        "      burst-count: " + full + "\n",
        // A rate this high asks for more bursts in one step than an int counts.
        "      burst-count: 1\n      burst-rate: 1000000000000\n",
    };
    for(const std::string& emitter : cases) {
        // The expected single warning is per case, so lines of the previous case must not be
        // counted.
        g_logger.clearHistory();
        ParticleEffectPtr effect = effectOf("    Emitter\n      particle-type: still\n" + emitter);
        for(int i = 0; i < 3; ++i)
            frame(ParticleSystem::kStepMicros);
        EXPECT_EQ(effect->getSystems().front()->getParticles().size(), ParticleSystem::kMaxParticles) << emitter;
        // Three steps run into the full system, yet the warning comes once. The text spells out
        // the limit, so a change of kMaxParticles has to be made here too.
        EXPECT_EQ(logged("particle system holds its most of 100000 particles, further bursts are dropped"), 1)
            << emitter;
        g_particles.terminate();
    }
}

TEST_F(ParticleSystemTest, AnUpdateAfterAStallCatchesUpAtMostTheCappedSteps)
{
    ParticleEffectPtr effect = effectOf("    Emitter\n      particle-type: still\n      burst-count: 1\n");
    const ParticleEmitterPtr emitter = effect->getSystems().front()->getEmitters().front();
    // Ten seconds would be 602 whole steps of 16.6 ms; the emitter must advance by the capped
    // number only.
    frame(10000000);
    const float capped = float(ParticleSystem::kMaxCatchUpSteps) * kStep;
    EXPECT_NEAR(emitter->getElapsedTime(), capped, 1e-4);
    // The rest of the backlog is gone: the next frame runs its own step only.
    frame(ParticleSystem::kStepMicros);
    EXPECT_NEAR(emitter->getElapsedTime(), capped + kStep, 1e-4);
}

TEST_F(ParticleSystemTest, TenSystemsThatNeverLoseAParticleHoldAtMostTheManagersCap)
{
    std::string systems;
    // Any one of these systems asks for enough in its first burst to use up the limit shared by
    // all of them, so the first takes everything and the other nine stay empty.
    for(int i = 0; i < 10; ++i)
        systems += "  System\n    Emitter\n      particle-type: still\n      burst-count: 100000\n"
                   "      burst-rate: 1000\n";
    files.write("fx.qvps", std::string(kStill) + "Effect\n  name: ten\n" + systems);
    ASSERT_TRUE(g_particles.importParticle("/fx"));
    ParticleEffectPtr effect = g_particles.createEffect("ten");
    ASSERT_TRUE(effect);
    ASSERT_EQ(effect->getSystems().size(), 10u);
    // An ordinary step, a stall of ten seconds and another ordinary step: neither the catch-up nor
    // later frames may push the total over the cap.
    for(int64_t micros : {ParticleSystem::kStepMicros, int64_t(10000000), ParticleSystem::kStepMicros}) {
        frame(micros);
        std::size_t held = 0;
        for(const ParticleSystemPtr& system : effect->getSystems())
            held += system->getParticles().size();
        EXPECT_EQ(held, ParticleManager::kMaxParticles);
        // The manager's own count must agree with the sum over the systems, since new bursts are
        // measured against it.
        EXPECT_EQ(g_particles.getParticleCount(), ParticleManager::kMaxParticles);
    }
    EXPECT_EQ(logged("particle effects hold their most of 100000 particles together, further bursts are dropped"), 1);
    EXPECT_EQ(logged("particle system holds its most"), 1) << "the first system filled itself";

    // Particles given up make room again.
    effect = nullptr;
    // The test's pointer is released first because an effect outlives terminate() while someone
    // holds it, and its particles would go on being counted.
    g_particles.terminate();
    EXPECT_EQ(g_particles.getParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, EmittersHoldTheirParticleTypes)
{
    ParticleEffectPtr effect = effectOf("    Emitter\n      particle-type: still\n      burst-count: 1\n");
    const ParticleEmitterPtr emitter = effect->getSystems().front()->getEmitters().front();
    g_particles.terminate();
    ASSERT_TRUE(emitter->getParticleType());
    // After terminate() the only user left is the emitter, which shows that the manager gave up
    // its reference and that the emitter does not depend on it.
    EXPECT_EQ(emitter->getParticleType()->getUseCount(), 1);
    frame(ParticleSystem::kStepMicros);
    // The frame provides a step of time, and the effect is then updated directly instead of
    // through the manager. Its burst must still find the particle type.
    effect->update();
    EXPECT_EQ(effect->getSystems().front()->getParticles().size(), 1u);
}

} // namespace
