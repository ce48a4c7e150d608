// Animation timing under a clock the test moves.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "support/bytewriter.h"
#include "support/manualtime.h"
#include "world/animator.h"

using namespace qvtest;

namespace {

// The phase count is handed to unserialize separately from the bytes, so it is taken from the same
// durations that were written. Callers set up their ManualTime first, since the start phase and
// timing depend on it.
AnimatorPtr readAnimator(const AnimatorBytes& bytes)
{
    ByteWriter out;
    bytes.writeTo(out);
    AnimatorPtr animator(new Animator);
    animator->unserialize(int(bytes.durations.size()), memoryStream(out.bytes));
    return animator;
}

AnimatorBytes fixed(int phases, uint32_t ms, int loopCount, bool async = true, int start = 0)
{
    AnimatorBytes bytes;
    bytes.async = async;
    bytes.loopCount = loopCount;
    bytes.startPhase = start;
    // Equal bounds leave nothing to draw, so each phase lasts exactly ms and the expected
    // sequences are fixed.
    bytes.durations.assign(phases, {ms, ms});
    return bytes;
}

// One call per frame, each frame a step of ms later.
std::vector<int> play(ManualTime& time, Animator& animator, int frames, int ms)
{
    // The phase is read before the clock moves, so the first entry belongs to the current time and
    // the clock ends one step past the last entry.
    std::vector<int> phases;
    for(int i = 0; i < frames; ++i) {
        phases.push_back(animator.getPhase());
        time.nextFrame(ms);
    }
    return phases;
}

} // namespace

TEST(Animator, PlaysItsLoopsAndStopsOnTheLastPhase)
{
    // At time 0 the first call finds no time passed since the animator's start.
    ManualTime time(0);
    AnimatorPtr animator = readAnimator(fixed(3, 100, 2));
    // Two loops of three phases fill the first six frames; after that the animator rests on phase
    // 2 instead of returning to 0.
    EXPECT_EQ(play(time, *animator, 9, 100), (std::vector<int>{0, 1, 2, 0, 1, 2, 2, 2, 2}));
    EXPECT_TRUE(animator->isComplete());
}

TEST(Animator, PlaysBackAndForth)
{
    ManualTime time(0);
    AnimatorPtr animator = readAnimator(fixed(3, 100, -1));
    // A loop count of -1 reverses at both ends without repeating the end phase, so a full swing
    // takes four steps.
    EXPECT_EQ(play(time, *animator, 9, 100), (std::vector<int>{0, 1, 2, 1, 0, 1, 2, 1, 0}));
    EXPECT_FALSE(animator->isComplete());
}

TEST(Animator, AfterALongGapAsyncStepsOnceAndSyncFollowsTheClock)
{
    ManualTime time(1000000000);
    // 1,000,000 ms now; phases of 100, 200 and 300 ms make a cycle of 600.
    AnimatorBytes bytes;
    bytes.durations = {{100, 100}, {200, 200}, {300, 300}};
    bytes.async = true;
    AnimatorPtr async = readAnimator(bytes);
    bytes.async = false;
    AnimatorPtr sync = readAnimator(bytes);

    // The clock is far past the start, yet a late async animator moves by a single phase, from 0
    // to 1, rather than catching up.
    EXPECT_EQ(async->getPhase(), 1);
    // 1,000,000 mod 600 = 400: inside phase 2, which started at 300.
    EXPECT_EQ(sync->getPhase(), 2);

    time.nextFrame(10000);
    EXPECT_EQ(async->getPhase(), 2);
    // 1,010,000 mod 600 = 200: phase 1.
    EXPECT_EQ(sync->getPhase(), 1);
}

TEST(Animator, TwoCallsInOneFrameAnswerTheSame)
{
    ManualTime time;
    AnimatorPtr animator = readAnimator(fixed(4, 50, 0));
    // Six frames over four phases also cover the wrap to the beginning. If a second call advanced
    // the phase, two draws in one frame would differ.
    for(int frame = 0; frame < 6; ++frame) {
        const int first = animator->getPhase();
        EXPECT_EQ(animator->getPhase(), first);
        EXPECT_EQ(animator->getCurrentPhase(), first);
        time.nextFrame(50);
    }
}

TEST(Animator, NegativeOrOutOfRangeStartPhaseStartsAtRandom)
{
    std::set<int> starts;
    for(uint32_t seed = 1; seed <= 40; ++seed) {
        // Three phases allow 0 to 2, so 3 is the first value past the end.
        for(int start : {-1, 3, 100}) {
            ManualTime time(1000000000, seed);
            AnimatorPtr animator = readAnimator(fixed(3, 100, 0, true, start));
            // The stored start phase stays as read; the random choice shows only in the current
            // phase.
            EXPECT_EQ(animator->getStartPhase(), start);
            ASSERT_GE(animator->getCurrentPhase(), 0);
            ASSERT_LT(animator->getCurrentPhase(), 3);
            starts.insert(animator->getCurrentPhase());
        }
    }
    // The 120 starts together must reach all three phases, which a fixed fallback would not.
    EXPECT_EQ(starts.size(), 3u);

    // The seed fixes the draw.
    auto startWithSeed = [](uint32_t seed) {
        ManualTime time(1000000000, seed);
        return readAnimator(fixed(5, 100, 0, true, -1))->getCurrentPhase();
    };
    EXPECT_EQ(startWithSeed(7), startWithSeed(7));
}

TEST(Animator, DurationsFixedOrDrawnInTheirRangeWithSwappedBounds)
{
    ManualTime time;
    AnimatorBytes bytes;
    // The second pair has its larger bound first and must still draw from 100 to 300. The third
    // spans the whole unsigned 32-bit range, so its results need 64 bits to stay positive.
    bytes.durations = {{250, 250}, {300, 100}, {0, 0xFFFFFFFFu}};
    AnimatorPtr animator = readAnimator(bytes);
    std::set<int64_t> drawn;
    for(int i = 0; i < 200; ++i) {
        EXPECT_EQ(animator->getPhaseDuration(0), 250);
        const int64_t d = animator->getPhaseDuration(1);
        EXPECT_GE(d, 100);
        EXPECT_LE(d, 300);
        drawn.insert(d);
        const int64_t wide = animator->getPhaseDuration(2);
        EXPECT_GE(wide, 0);
        EXPECT_LE(wide, int64_t(0xFFFFFFFFu));
    }
    // Each call draws anew. With 201 possible values, 200 draws giving ten or fewer distinct ones
    // would point to a stuck generator.
    EXPECT_GT(drawn.size(), 10u);
    EXPECT_THROW(animator->getPhaseDuration(3), std::out_of_range);
    EXPECT_THROW(animator->getPhaseDuration(-1), std::out_of_range);
}

TEST(Animator, ZeroDurationsLeaveTheSyncedPhase)
{
    ManualTime time;
    // With all durations zero the cycle length is 0, so there is no remainder to find a phase from
    // and the start phase of 1 stays.
    AnimatorPtr animator = readAnimator(fixed(3, 0, 0, false, 1));
    animator->syncToClock();
    EXPECT_EQ(animator->getCurrentPhase(), 1);
    time.nextFrame(10);
    const int phase = animator->getPhase();
    // Once time has moved, the test fixes just the valid range, not which phase is shown.
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, 3);
}

TEST(Animator, WritesWhatItRead)
{
    ManualTime time;
    AnimatorBytes bytes;
    bytes.async = false;
    bytes.loopCount = -1;
    // Out of range for two phases, yet it must be written back as 7 and not as the phase drawn in
    // its place.
    bytes.startPhase = 7;
    bytes.durations = {{10, 20}, {30, 30}};
    ByteWriter in;
    bytes.writeTo(in);
    AnimatorPtr animator(new Animator);
    animator->unserialize(2, memoryStream(in.bytes));
    FileStreamPtr out = memoryStream();
    animator->serialize(out);
    // Comparing bytes also shows that 10 and 20 are kept as bounds, not reduced to one drawn
    // duration.
    EXPECT_EQ(streamBytes(out), in.bytes);
    EXPECT_FALSE(animator->isAsync());
    EXPECT_EQ(animator->getLoopCount(), -1);
}
