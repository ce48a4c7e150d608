// The sound manager on OpenAL Soft's null device and on none: polls, preloading, playing, streams opened
// on the worker, stopping and switching audio, the source limit and the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sound/soundchannel.h"
#include "sound/soundfile.h"
#include "sound/soundfiles.h"
#include "sound/streamsoundsource.h"
#include "support/failure.h"
#include "support/manualtime.h"

namespace {

using namespace qvtest;
using namespace std::chrono_literals;

// Drives the sound manager frame by frame and asks OpenAL directly what became of each source.
// g_clock.update() takes the time snapshot that g_sounds.poll() goes by; polls advance fades and
// drop finished sources from the list. Preloaded sounds small enough to be kept play at once from
// a buffer, while others return a stream that waits for the worker to load its file. Tests of
// exact timing use ManualTime, and those that wait for the worker or for real playback go through
// pollUntil(). The last test needs a process without a device and does without the fixture.
class SoundManagerTest : public SoundFixture {
protected:
    static void SetUpTestSuite() { useOpenAlDriver("null"); }

    // Frames in real time, each polling sound, until the condition holds or two seconds passed.
    static bool pollUntil(const std::function<bool()>& condition)
    {
        // The limit is taken from steady_clock, not from the frame clock that the loop itself
        // advances.
        const auto end = std::chrono::steady_clock::now() + 2s;
        // The condition is tested before the first frame, so one that already holds returns
        // without a poll.
        while(!condition()) {
            if(std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(10ms);
            // The snapshot has to come before the poll, which measures its interval by it. With 10
            // ms a frame, about one poll in ten does its work.
            g_clock.update();
            g_sounds.poll();
        }
        return true;
    }
    // Failed loads count as done too, so success has to be checked separately. False means that
    // two seconds passed with a load still pending.
    static bool loadsDone()
    {
        return pollUntil([] { return g_sounds.pendingStreamCount() == 0; });
    }
    static ALint state(const SoundSourcePtr& source)
    {
        // Zero is none of OpenAL's source states, and a failed query leaves it in place, so a
        // source already given back compares unequal to AL_PLAYING.
        ALint value = 0;
        alGetSourcei(source->getSourceId(), AL_SOURCE_STATE, &value);
        return value;
    }
    static float sourceFloat(const SoundSourcePtr& source, ALenum name)
    {
        // Neither a gain nor a reference distance can be negative, so a failed query can't pass
        // for a real value.
        float value = -1;
        alGetSourcef(source->getSourceId(), name, &value);
        return value;
    }
};

TEST_F(SoundManagerTest, APollDoesItsWorkAtMostEveryHundredMillisecondsOfFrameTime)
{
    ManualTime time;
    // Preloading makes play() return a buffered source, so no load on the worker affects the
    // timing.
    g_sounds.preload(tone("tone", 22050, 1, 1.0));
    // This poll does its work and starts the interval that the steps below are measured against.
    g_sounds.poll();
    const SoundSourcePtr source = g_sounds.play("/tone.ogg");
    ASSERT_TRUE(source);
    // Stopping leaves the source in the list; only a poll that does its work takes it out, which
    // makes the list size show whether one did.
    source->stop();

    g_sounds.poll();
    EXPECT_EQ(g_sounds.getSources().size(), 1u) << "same frame";
    time.nextFrame(99);
    g_sounds.poll();
    EXPECT_EQ(g_sounds.getSources().size(), 1u) << "99 ms later";
    // The snapshot of the frame counts, not the time the poll runs at.
    time.advanceMillis(50);
    g_sounds.poll();
    EXPECT_EQ(g_sounds.getSources().size(), 1u) << "before the next snapshot";
    // Advances by nothing but takes a new snapshot: the frame time goes from 99 to 149 ms, past
    // the 100 ms interval.
    time.nextFrame(0);
    g_sounds.poll();
    EXPECT_TRUE(g_sounds.getSources().empty()) << "149 ms later";
}

TEST_F(SoundManagerTest, PlayMakesSourcesAtTheListenerAtTheGainAsked)
{
    ManualTime time;
    g_sounds.preload(tone("tone", 22050, 1, 1.0));

    // Without an extension the name gets ".ogg".
    const SoundSourcePtr plain = g_sounds.play("/tone", 0, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getName(), "/tone.ogg");
    EXPECT_EQ(state(plain), AL_PLAYING);
    // The third argument is the gain, and the 0 given above plays at full gain instead of
    // silently.
    EXPECT_EQ(sourceFloat(plain, AL_GAIN), 1.0f);
    EXPECT_EQ(sourceFloat(plain, AL_REFERENCE_DISTANCE), 128.0f);
    ALint relative = 0;
    alGetSourcei(plain->getSourceId(), AL_SOURCE_RELATIVE, &relative);
    // A relative position is measured from the listener, so the sound stays with it wherever it
    // moves.
    EXPECT_EQ(relative, AL_TRUE);
    EXPECT_EQ(plain->getFadeState(), SoundSource::NoFading);

    const SoundSourcePtr quiet = g_sounds.play("/tone.ogg", 0, 0.5f);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(sourceFloat(quiet, AL_GAIN), 0.5f);

    const SoundSourcePtr fading = g_sounds.play("/tone.ogg", 1.5f, 0.5f);
    ASSERT_TRUE(fading);
    EXPECT_EQ(fading->getFadeState(), SoundSource::FadingOn);
    // A fade in starts from silence as soon as play() returns, before any poll.
    EXPECT_EQ(sourceFloat(fading, AL_GAIN), 0.0f);
    // Half of the 1.5 s fade, so the gain is 0.5 * 0.5 = 0.25. It is also well over the 100 ms
    // that a poll needs to do its work.
    time.nextFrame(750);
    g_sounds.poll();
    EXPECT_NEAR(sourceFloat(fading, AL_GAIN), 0.25f, 1e-4f);
    EXPECT_EQ(g_sounds.getSources().size(), 3u);
}

TEST_F(SoundManagerTest, PreloadedSoundsPlayAtOnceAndOthersStreamOnceTheirFileHasLoaded)
{
    // 1 s of 44.1 kHz mono is 88200 bytes, 3.4 s of 22050 Hz mono is 149940: only the first is kept.
    g_sounds.preload(tone("short", 44100, 1, 1.0));
    g_sounds.preload(tone("long", 22050, 1, 3.4));
    // Written but not preloaded, so it streams because it is unknown to the cache, while "/long"
    // streams because of its size.
    tone("other", 22050, 1, 0.5);

    const SoundSourcePtr cached = g_sounds.play("/short.ogg");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->getClassName(), "SoundSource");
    EXPECT_EQ(state(cached), AL_PLAYING);

    for(const char* name : {"/long.ogg", "/other.ogg"}) {
        SCOPED_TRACE(name);
        const SoundSourcePtr streamed = g_sounds.play(name);
        ASSERT_TRUE(streamed);
        EXPECT_EQ(streamed->getClassName(), "StreamSoundSource");
        EXPECT_NE(state(streamed), AL_PLAYING);
        // A stream counts as playing while it waits for its file, although OpenAL hasn't started
        // it yet.
        EXPECT_TRUE(streamed->isPlaying());
        ASSERT_TRUE(loadsDone());
        EXPECT_EQ(state(streamed), AL_PLAYING);
    }
    EXPECT_EQ(g_sounds.getSources().size(), 3u);
}

TEST_F(SoundManagerTest, PreloadFailuresReachTheCallerAndFailedLoadsDropTheirStream)
{
    runCommand("sox -n -r 22050 -c 1 -b 16 '" + (m_tmp.path / "riff.wav").string() + "' synth 0.1 sine 440");
    std::filesystem::rename(m_tmp.path / "riff.wav", m_tmp.path / "riff.ogg");
    // Passes the check for the Ogg marker and fails in the decoder, which logs and gives no file
    // instead of throwing.
    m_tmp.write("garbage.ogg", "OggS" + std::string(3000, 'x'));

    EXPECT_EQ(failure([] { g_sounds.preload("/missing"); }).rfind("unable to open file '/missing.ogg': ", 0), 0u);
    EXPECT_EQ(failure([] { g_sounds.preload("/riff"); }), "unknown sound file format /riff.ogg");
    EXPECT_EQ(failure([] { g_sounds.preload("/garbage"); }), "no exception");
    EXPECT_EQ(countLogged("ogg file not supported: /garbage.ogg"), 1);

    // The preloads logged a line for the garbage file as well; without this the count of 1 below
    // would be 2.
    g_logger.clearHistory();
    std::vector<SoundSourcePtr> streams;
    for(const char* name : {"/missing", "/riff", "/garbage"}) {
        streams.push_back(g_sounds.play(name));
        // play() can't know yet that the file is missing or unusable, so it returns a stream in
        // all three cases.
        ASSERT_TRUE(streams.back());
        EXPECT_EQ(streams.back()->getClassName(), "StreamSoundSource");
    }
    ASSERT_TRUE(loadsDone());
    // A load on the worker has no caller to throw to, so the messages that preload() threw appear
    // in the log.
    EXPECT_EQ(countLogged("ERROR: unable to open file '/missing.ogg': "), 1);
    EXPECT_EQ(countLogged("ERROR: unknown sound file format /riff.ogg"), 1);
    EXPECT_EQ(countLogged("ERROR: ogg file not supported: /garbage.ogg"), 1);
    for(const SoundSourcePtr& stream : streams)
        EXPECT_FALSE(stream->isPlaying());
    // The test still holds the streams, and the manager has to drop them from its list all the
    // same.
    ASSERT_TRUE(pollUntil([] { return g_sounds.getSources().empty(); }));
}

TEST_F(SoundManagerTest, AStreamStoppedBeforeItsFileArrivesStaysStopped)
{
    tone("music", 22050, 1, 2.0);
    // Each stopper returns the source it stopped, so that the loop can look at it after its file
    // has arrived.
    const std::function<SoundSourcePtr()> stoppers[] = {
        [] {
            const SoundChannelPtr channel = g_sounds.getChannel(1);
            SoundSourcePtr source = channel->play("/music");
            channel->stop(0);
            return source;
        },
        [] {
            SoundSourcePtr source = g_sounds.play("/music");
            g_sounds.stopAll();
            return source;
        },
        [] {
            SoundSourcePtr source = g_sounds.play("/music");
            // Audio is back on before the file arrives, so the stream has to remember that it was
            // stopped and can't go by the audio switch.
            g_sounds.disableAudio();
            g_sounds.enableAudio();
            return source;
        },
    };
    int which = 0;
    for(const auto& stopper : stoppers) {
        SCOPED_TRACE(which++);
        const SoundSourcePtr source = stopper();
        ASSERT_TRUE(source);
        // Stopping doesn't cancel the load: it stays pending, and its result arrives at a stream
        // that must ignore it.
        EXPECT_EQ(g_sounds.pendingStreamCount(), 1u);
        ASSERT_TRUE(loadsDone());
        EXPECT_NE(state(source), AL_PLAYING);
        EXPECT_FALSE(source->isPlaying());
        EXPECT_TRUE(g_sounds.getSources().empty());
    }

    // Nothing else holds the stream while its file loads.
    ALuint id = 0;
    {
        const SoundSourcePtr source = g_sounds.play("/music");
        ASSERT_TRUE(source);
        // The id is kept because the pointer goes out of scope below, and OpenAL can still be
        // asked about the number afterwards.
        id = source->getSourceId();
        g_sounds.stopAll();
    }
    // From here only the pending load can keep the stream alive, so its end has to release the
    // OpenAL source.
    ASSERT_TRUE(loadsDone());
    EXPECT_FALSE(alIsSource(id)) << "released once its file arrived";
}

TEST_F(SoundManagerTest, StreamsOpenedOnTheWorkerStartOnTheMainThread)
{
    std::vector<SoundSourcePtr> streams;
    // Mono and stereo alternate, with lengths from 0.5 to 1.5 s, so the worker opens files of
    // differing size and format.
    for(int i = 0; i < 6; ++i)
        streams.push_back(g_sounds.play(tone("stream" + std::to_string(i), 22050, i % 2 + 1, 0.5 + i * 0.2)));
    ASSERT_TRUE(loadsDone());
    for(const SoundSourcePtr& stream : streams) {
        ASSERT_TRUE(stream);
        EXPECT_EQ(state(stream), AL_PLAYING);
    }
    g_sounds.stopAll();
    ASSERT_TRUE(pollUntil([] { return g_sounds.getSources().empty(); }));
}

TEST_F(SoundManagerTest, The257thSourceIsRefusedAndTheOthersPlayOn)
{
    // Preloaded, so the 256 sources share one decoded sound, and two seconds long, so they are
    // still playing when they are counted.
    g_sounds.preload(tone("tone", 22050, 1, 2.0));
    std::vector<SoundSourcePtr> sources;
    for(int i = 0; i < 256; ++i) {
        sources.push_back(g_sounds.play("/tone.ogg"));
        ASSERT_TRUE(sources.back()) << i;
    }
    // Running out of sources gives the caller a null pointer and two log lines, not an exception.
    EXPECT_FALSE(g_sounds.play("/tone.ogg"));
    EXPECT_EQ(countLogged("ERROR: failed to load sound source: 'unable to create audio source: Out of Memory'"), 1);
    EXPECT_EQ(countLogged("ERROR: unable to play '/tone.ogg'"), 1);
    // Streams need a source too.
    EXPECT_FALSE(g_sounds.play("/other.ogg"));
    // The stream fails before its load is handed out, so nothing is left pending for a source that
    // doesn't exist.
    EXPECT_EQ(g_sounds.pendingStreamCount(), 0u);

    g_clock.update();
    g_sounds.poll();
    EXPECT_EQ(g_sounds.getSources().size(), 256u);
    g_sounds.stopAll();
    sources.clear();
    // The stopped sources go back to OpenAL once a poll drops them, which is what lets the next
    // play() succeed.
    ASSERT_TRUE(pollUntil([] { return g_sounds.getSources().empty(); }));
    EXPECT_TRUE(g_sounds.play("/tone.ogg"));
}

TEST_F(SoundManagerTest, FinishedSourcesHeldElsewhereGiveTheirOpenAlSourceBack)
{
    // More finished sounds than OpenAL has sources, every one still held, half played from a
    // buffer and half streamed.
    g_sounds.preload(tone("click", 22050, 1, 0.05));
    tone("swish", 22050, 1, 0.05);
    std::vector<SoundSourcePtr> held;
    // Three batches of 50 pairs make 300 sources, more than the 256 available, while a single
    // batch of 100 fits.
    for(int batch = 0; batch < 3; ++batch) {
        for(int i = 0; i < 50; ++i) {
            for(const char* name : {"/click", "/swish"}) {
                held.push_back(g_sounds.play(name));
                ASSERT_TRUE(held.back()) << held.size();
            }
        }
        // Each batch has to finish before the next one starts. Both conditions are needed, since
        // the list and the pending loads are counted apart.
        ASSERT_TRUE(pollUntil([] { return g_sounds.getSources().empty() && g_sounds.pendingStreamCount() == 0; }));
    }
    EXPECT_EQ(countLogged("unable to play"), 0);
    for(const char* name : {"/click", "/swish"})
        EXPECT_TRUE(g_sounds.play(name)) << name;

    // What a holder may still do with one: it stays stopped, and OpenAL is never asked about a
    // source it no longer has.
    alGetError();
    // The first one held was played from a buffer and the last one streamed, so both classes go
    // through the same calls.
    for(const SoundSourcePtr& source : {held.front(), held.back()}) {
        SCOPED_TRACE(source->getClassName());
        EXPECT_EQ(source->getSourceId(), 0u);
        source->setGain(0.5f);
        source->setPitch(2);
        source->setLooping(true);
        source->setRelative(false);
        source->setReferenceDistance(10);
        source->setPosition(Point(1, 2));
        source->setVelocity(Point(3, 4));
        source->setFading(SoundSource::FadingOn, 1);
        source->play();
        source->update();
        EXPECT_FALSE(source->isPlaying());
        EXPECT_FALSE(source->isBuffering());
        EXPECT_EQ(source->getFadeState(), SoundSource::NoFading);
        source->stop();
        // The source was released when it finished, so this second release has to do nothing.
        source->release();
    }
    // OpenAL keeps the first error until it is read. The call before the loop cleared older ones,
    // so this single check covers each call made in it.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SoundManagerTest, SwitchingAudioOffStopsWhatPlaysAndPlaysNothingUntilItIsBack)
{
    g_sounds.preload(tone("tone", 22050, 1, 2.0));
    const SoundSourcePtr first = g_sounds.play("/tone.ogg");
    const SoundSourcePtr second = g_sounds.play("/tone.ogg");
    ASSERT_TRUE(first && second);

    g_sounds.setAudioEnabled(false);
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    // Switching off stops the sources at once; no poll has run in between.
    EXPECT_EQ(state(first), AL_STOPPED);
    EXPECT_EQ(state(second), AL_STOPPED);
    g_logger.clearHistory();
    EXPECT_FALSE(g_sounds.play("/tone.ogg"));
    // Being switched off is no error, so the null result comes without a log line, unlike the one
    // at the source limit.
    EXPECT_TRUE(logHistory().empty());

    // Switching off twice still takes only one enableAudio() to undo: the switch is a state, not a
    // count.
    g_sounds.disableAudio();
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    g_sounds.enableAudio();
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    const SoundSourcePtr third = g_sounds.play("/tone.ogg");
    ASSERT_TRUE(third);
    EXPECT_EQ(state(third), AL_PLAYING);
}

TEST_F(SoundManagerTest, TerminateWaitsForLoadsAndEndsQuietlyOnOnesTheWorkerDropped)
{
    tone("music", 22050, 1, 1.0);
    // A load in progress is waited for.
    EXPECT_TRUE(g_sounds.play("/music"));
    g_sounds.terminate();
    // No poll ran after play(), so terminate() itself has to see the load through.
    EXPECT_EQ(g_sounds.pendingStreamCount(), 0u);
    EXPECT_FALSE(g_sounds.isAudioEnabled());

    // Loads that no worker will run, as after the worker stopped at shutdown.
    g_asyncDispatcher.stop();
    // The manager can be started again after terminate(), here with no worker behind it.
    g_sounds.init();
    g_sounds.setAudioEnabled(true);
    g_logger.clearHistory();
    EXPECT_TRUE(g_sounds.play("/music"));
    EXPECT_TRUE(g_sounds.play("/music"));
    // Both loads are queued with nobody to run them, so terminate() must not wait for results that
    // can't come.
    EXPECT_EQ(g_sounds.pendingStreamCount(), 2u);
    g_sounds.terminate();
    EXPECT_EQ(g_sounds.pendingStreamCount(), 0u);
    // Abandoned loads are part of a normal shutdown and leave no message. TearDown then calls
    // terminate() and stop() once more, so both have to bear a repeated call.
    EXPECT_TRUE(logHistory().empty());
}

// Without a device: the settings are read once per process, so this runs in a process of its own.
TEST(SoundManagerWithoutDeviceTest, RunsOnSilentlyWithEmptyLists)
{
    // In this style the child process starts the test binary afresh instead of going on from a
    // fork, so OpenAL Soft reads its settings anew there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child and has to end the process itself, hence its std::exit. The
    // parent checks the exit code and looks for the expected line in the child's stderr; the
    // printed flags show which condition failed.
    EXPECT_EXIT(
        {
            useOpenAlDriver("no-such-driver");
            TempDir dir;
            g_resources.init(nullptr);
            g_resources.addSearchPath(dir.path.string());
            makeTone(dir.path / "tone.ogg", 22050, 1, 0.5);
            g_asyncDispatcher.spawnThread();
            g_logger.clearHistory();

            g_sounds.init();
            const bool logged = countLogged("ERROR: unable to open audio device") == 1;
            g_logger.clearHistory();
            g_sounds.preload("/tone");
            const bool played = g_sounds.play("/tone") != nullptr;
            const SoundChannelPtr channel = g_sounds.getChannel(2);
            channel->enqueue("/tone");
            const bool channelPlayed = channel->play("/tone") != nullptr;
            g_clock.update();
            g_sounds.poll();
            g_sounds.stopAll();
            const bool quiet = logHistory().empty() && g_sounds.getSources().empty() &&
                               g_sounds.pendingStreamCount() == 0 && !channel->getCurrentSource();
            const bool enabled = g_sounds.isAudioEnabled();
            g_sounds.terminate();
            g_asyncDispatcher.stop();
            g_resources.terminate();
            std::fprintf(stderr, "logged %d played %d channel %d quiet %d enabled %d\n", logged, played, channelPlayed,
                         quiet, enabled);
            std::exit(logged && !played && !channelPlayed && quiet && !enabled ? 0 : 1);
        },
        testing::ExitedWithCode(0), "logged 1 played 0 channel 0 quiet 1 enabled 0");
}

} // namespace
