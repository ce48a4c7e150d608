// Sources: linear fades under a controlled clock, fades that start during others, gain and looping.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "sound/soundfiles.h"
#include "sound/soundsource.h"
#include "support/manualtime.h"

namespace {

using namespace qvtest;
using namespace std::chrono_literals;

// Fades are timed in float seconds since the start: a thousand seconds in, they are 1/16384 s apart.
constexpr float kTimeError = 1e-4f;

// Checks the gain of sources while they fade, as OpenAL reports it. ManualTime moves the clock and
// the tests call update() themselves, so each expected gain follows from the elapsed share of the
// fade. Some sources have no sound at all, as a fade in needs none; those that a fade has to stop
// play a loop. The looping test at the end runs in real time instead.
class SoundSourceTest : public SoundFixture {
protected:
    static void SetUpTestSuite() { useOpenAlDriver("null"); }

    // Also checks that getGain() agrees with OpenAL: during a fade it gives the gain heard at the
    // moment, not the one the fade leads to.
    static float heardGain(const SoundSourcePtr& source)
    {
        float gain = -1;
        alGetSourcef(source->getSourceId(), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, source->getGain());
        return gain;
    }
    static ALint state(const SoundSourcePtr& source)
    {
        ALint value = 0;
        alGetSourcei(source->getSourceId(), AL_SOURCE_STATE, &value);
        return value;
    }
    // A preloaded tone playing in a loop, so that only a fade can stop it.
    SoundSourcePtr loopingTone()
    {
        g_sounds.preload(tone("loop", 22050, 1, 0.5));
        SoundSourcePtr source = g_sounds.play("/loop.ogg");
        EXPECT_TRUE(source);
        source->setLooping(true);
        return source;
    }
};

TEST_F(SoundSourceTest, AFadeInRisesLinearlyToTheGainItStartedFrom)
{
    ManualTime time;
    // A bare source with nothing to play is enough, since the fade changes only its gain.
    const SoundSourcePtr source(new SoundSource);
    source->setGain(0.8f);
    source->update();
    EXPECT_FLOAT_EQ(heardGain(source), 0.8f);

    source->setFading(SoundSource::FadingOn, 2.0f);
    EXPECT_FLOAT_EQ(heardGain(source), 0.0f);
    // Seven steps up to 1750 ms; at 250 ms the gain is 250 / 2000 * 0.8 = 0.1. The step after the
    // loop completes the two seconds.
    for(int ms = 250; ms < 2000; ms += 250) {
        time.advanceMillis(250);
        source->update();
        EXPECT_NEAR(heardGain(source), ms / 2000.0f * 0.8f, kTimeError) << ms << " ms";
    }
    time.advanceMillis(250);
    source->update();
    // Compared exactly, unlike the steps before: the end of the fade has to restore the very gain
    // that was set, without rounding.
    EXPECT_EQ(heardGain(source), 0.8f);
    EXPECT_EQ(source->getFadeState(), SoundSource::NoFading);
    time.advanceMillis(1000);
    source->update();
    EXPECT_EQ(heardGain(source), 0.8f);
}

TEST_F(SoundSourceTest, AFadeOutFallsLinearlyThenStopsWithTheGainRestored)
{
    ManualTime time;
    const SoundSourcePtr source = loopingTone();
    ASSERT_TRUE(source);
    source->setGain(0.6f);
    source->setFading(SoundSource::FadingOff, 1.5f);
    // Checks at 0, 300, 600, 900 and 1200 ms; at 300 ms the gain is 1200 / 1500 * 0.6 = 0.48. The
    // last advance reaches 1500 ms, where the update after the loop ends the fade.
    for(int ms = 0; ms < 1500; ms += 300) {
        source->update();
        EXPECT_NEAR(heardGain(source), (1500 - ms) / 1500.0f * 0.6f, kTimeError) << ms << " ms";
        EXPECT_EQ(state(source), AL_PLAYING);
        time.advanceMillis(300);
    }
    source->update();
    EXPECT_EQ(state(source), AL_STOPPED);
    EXPECT_FALSE(source->isPlaying());
    // With the gain back at 0.6, playing the source again wouldn't be silent.
    EXPECT_EQ(heardGain(source), 0.6f);
}

TEST_F(SoundSourceTest, AFadeStartedDuringAnotherGoesOnFromTheGainHeard)
{
    struct Case {
        SoundSource::FadeState first;
        SoundSource::FadeState second;
        float heard; // after a quarter of the first fade
    };
    // A quarter of a fade at gain 0.8 moves it by 0.2: up from 0 to 0.2, or down from 0.8 to 0.6.
    const Case cases[] = {
        {SoundSource::FadingOn, SoundSource::FadingOff, 0.2f},
        {SoundSource::FadingOn, SoundSource::FadingOn, 0.2f},
        {SoundSource::FadingOff, SoundSource::FadingOn, 0.6f},
        {SoundSource::FadingOff, SoundSource::FadingOff, 0.6f},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        ManualTime time;
        const SoundSourcePtr source = loopingTone();
        ASSERT_TRUE(source);
        source->setGain(0.8f);
        source->setFading(c.first, 2.0f);
        time.advanceMillis(500);
        source->update();
        EXPECT_NEAR(heardGain(source), c.heard, kTimeError);

        source->setFading(c.second, 1.0f);
        // Checked before and after an update, because neither starting the new fade nor its first
        // step may make the gain jump.
        EXPECT_NEAR(heardGain(source), c.heard, kTimeError);
        source->update();
        EXPECT_NEAR(heardGain(source), c.heard, kTimeError);

        // The second fade runs at its own pace towards the first one's gain.
        time.advanceMillis(100);
        source->update();
        // A one-second fade covers the full 0.8 in 1000 ms, so 100 ms move it by 0.08 whatever
        // gain it started from: 0.2 becomes 0.28 or 0.12.
        EXPECT_NEAR(heardGain(source), c.heard + (c.second == SoundSource::FadingOn ? 0.08f : -0.08f), kTimeError);
        time.advanceMillis(1000);
        source->update();
        // Both directions end at 0.8: a fade in arrives there, and a fade out restores it after
        // stopping the source.
        EXPECT_EQ(heardGain(source), 0.8f);
        EXPECT_EQ(state(source), c.second == SoundSource::FadingOn ? AL_PLAYING : AL_STOPPED);
        // The source loops and would otherwise play on into the next case.
        g_sounds.stopAll();
    }
}

TEST_F(SoundSourceTest, SettingTheGainDuringAFadeChangesWhereItGoes)
{
    ManualTime time;
    const SoundSourcePtr source(new SoundSource);
    source->setFading(SoundSource::FadingOn, 2.0f);
    time.advanceMillis(1000);
    source->update();
    EXPECT_FLOAT_EQ(heardGain(source), 0.5f);

    source->setGain(0.4f);
    // The fade keeps its place: halfway through, the new gain of 0.4 gives 0.2 at once, without an
    // update. At three quarters it gives 0.3.
    EXPECT_FLOAT_EQ(heardGain(source), 0.2f);
    time.advanceMillis(500);
    source->update();
    EXPECT_NEAR(heardGain(source), 0.3f, kTimeError);
    time.advanceMillis(500);
    source->update();
    EXPECT_EQ(heardGain(source), 0.4f);
}

TEST_F(SoundSourceTest, APlainSourceLoopsUntilLoopingIsSwitchedOff)
{
    g_sounds.preload(tone("short", 22050, 1, 0.2));
    const SoundSourcePtr looping = g_sounds.play("/short.ogg");
    const SoundSourcePtr once = g_sounds.play("/short.ogg");
    ASSERT_TRUE(looping && once);
    looping->setLooping(true);

    // Long enough for the 0.2 s tone to end twice over, so only looping can keep a source playing.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(state(looping), AL_PLAYING);
    EXPECT_EQ(state(once), AL_STOPPED);

    looping->setLooping(false);
    // The current pass still plays to its end, at most 0.2 s more. No poll runs here, so it is
    // OpenAL that stops the source.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(state(looping), AL_STOPPED);
}

} // namespace
