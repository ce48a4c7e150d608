// Channels: the shuffled looping queue, gains, fading stops, and the channel and audio switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sound/soundchannel.h"
#include "sound/soundfiles.h"
#include "sound/soundsource.h"
#include "support/manualtime.h"

namespace {

using namespace qvtest;

// Plays short generated tones through sound channels on a manual clock and checks queue order,
// gains, fades and the two kinds of off switch. Time moves only when a test says so, and a queued
// entry starts at a poll, so tests alternate between moving the clock and polling. Gains are read
// back from OpenAL, so they show what the source really has. Tests of fades move the clock by
// exact amounts in place of nextPoll, whose interval would add to the fade.
class SoundChannelTest : public SoundFixture {
protected:
    static void SetUpTestSuite() { useOpenAlDriver("null"); }

    void SetUp() override
    {
        SoundFixture::SetUp();
        // Entries are queued by the short name, as in "a", while a source gives its name as
        // "/a.ogg".
        for(const char* name : {"a", "b", "c"})
            g_sounds.preload(tone(name, 22050, 1, 1.0));
    }

    // The next frame's poll.
    void nextPoll()
    {
        m_time.nextFrame(SoundManager::pollInterval);
        g_sounds.poll();
    }
    static std::string playing(const SoundChannelPtr& channel)
    {
        // An empty text stands for no current sound, so playedInTurn records silent rounds too.
        return channel->getCurrentSource() ? channel->getCurrentSource()->getName() : "";
    }
    // The names the channel plays, each ended as if it had played out.
    std::vector<std::string> playedInTurn(const SoundChannelPtr& channel, int count)
    {
        std::vector<std::string> names;
        for(int i = 0; i < count; ++i) {
            nextPoll();
            names.push_back(playing(channel));
            // Stopping the source makes the next poll go on to the following entry without waiting
            // out the tone.
            if(channel->getCurrentSource())
                channel->getCurrentSource()->stop();
        }
        return names;
    }
    static float heardGain(const SoundSourcePtr& source)
    {
        // No gain is negative, so -1 shows that the query failed.
        float gain = -1;
        alGetSourcef(source->getSourceId(), AL_GAIN, &gain);
        return gain;
    }

    ManualTime m_time;
};

TEST_F(SoundChannelTest, ChannelsAreMadeOnceForEachId)
{
    const SoundChannelPtr channel = g_sounds.getChannel(7);
    EXPECT_EQ(g_sounds.getChannel(7), channel);
    EXPECT_NE(g_sounds.getChannel(8), channel);
    EXPECT_EQ(channel->getId(), 7);
    EXPECT_EQ(channel->getGain(), 1.0f);
    EXPECT_TRUE(channel->isEnabled());
    EXPECT_FALSE(channel->getCurrentSource());
}

TEST_F(SoundChannelTest, TheQueuePlaysEachEntryInTurnAndAgainFromTheFirstPlayed)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    for(const char* name : {"a", "b", "c"})
        channel->enqueue(name);
    EXPECT_FALSE(channel->getCurrentSource()) << "enqueue starts nothing";

    // Seven rounds over three entries are two full turns and one more. The order is shuffled, so
    // the first three names are compared as a set, and each later name with the one three rounds
    // before, such as the seventh with the fourth.
    const std::vector<std::string> names = playedInTurn(channel, 7);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 3),
              (std::set<std::string>{"/a.ogg", "/b.ogg", "/c.ogg"}));
    for(int i = 3; i < 7; ++i)
        EXPECT_EQ(names[i], names[i - 3]) << i;
}

TEST_F(SoundChannelTest, EveryEnqueueShufflesTheQueueByTheLibraryRandom)
{
    std::set<std::vector<std::string>> orders;
    for(unsigned seed = 1; seed <= 40; ++seed) {
        // The seed is set before the entries are queued, because enqueue is what draws the random
        // numbers. Each seed has a channel of its own, whose queue starts empty.
        std::srand(seed);
        const SoundChannelPtr channel = g_sounds.getChannel(static_cast<int>(seed));
        for(const char* name : {"a", "b", "c"})
            channel->enqueue(name);
        orders.insert(playedInTurn(channel, 3));
        // Silences this channel and empties its queue, so it does not play on while later seeds
        // are polled.
        channel->stop(0);
    }
    // Three entries have 3 * 2 * 1 = 6 orders, and the set keeps one copy of each. Were the orders
    // even and independent, 40 draws would miss one in about 0.4% of runs, but fixed seeds give
    // the same result on each run with the same C library.
    EXPECT_EQ(orders.size(), 6u);
}

TEST_F(SoundChannelTest, GainsOfEntriesAndOfTheChannelMultiply)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    channel->setGain(0.5f);
    channel->enqueue("a", 0, 0);
    nextPoll();
    ASSERT_TRUE(channel->getCurrentSource());
    EXPECT_EQ(heardGain(channel->getCurrentSource()), 0.5f) << "an entry's gain of 0 is 1.0";

    const SoundSourcePtr played = channel->play("b", 0, 0.8f);
    ASSERT_TRUE(played);
    EXPECT_EQ(channel->getCurrentSource(), played);
    // The sound's 0.8 times the channel's 0.5.
    EXPECT_FLOAT_EQ(heardGain(played), 0.4f);

    // The current sound takes the channel's new gain as it is.
    channel->setGain(0.25f);
    EXPECT_EQ(channel->getGain(), 0.25f);
    // The sound's own 0.8 is dropped at this point; multiplied, the result would have been 0.2.
    EXPECT_EQ(heardGain(played), 0.25f);
}

TEST_F(SoundChannelTest, SettingTheGainDuringAFadeChangesWhereTheFadeGoes)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    const SoundSourcePtr source = channel->play("a", 2.0f, 1.0f);
    ASSERT_TRUE(source);
    // Half of the two-second fade-in has gone, so the gain is half of 1.0.
    m_time.nextFrame(1000);
    g_sounds.poll();
    EXPECT_NEAR(heardGain(source), 0.5f, 1e-4f);
    channel->setGain(0.6f);
    // The fade keeps its progress and gets a new end: half of 0.6 is 0.3, without waiting for a
    // poll.
    EXPECT_NEAR(heardGain(source), 0.3f, 1e-4f);
    m_time.nextFrame(1000);
    g_sounds.poll();
    // Compared exactly, since a finished fade sets the end value itself.
    EXPECT_EQ(heardGain(source), 0.6f);
}

TEST_F(SoundChannelTest, PlayingReplacesTheCurrentSoundUnlessTheChannelOrAudioIsOff)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    const SoundSourcePtr first = channel->play("a");
    ASSERT_TRUE(first);
    const SoundSourcePtr second = channel->play("b");
    ASSERT_TRUE(second);
    // A channel has one current sound, so playing the second stops the first.
    EXPECT_FALSE(first->isPlaying());

    channel->disable();
    EXPECT_FALSE(second->isPlaying());
    EXPECT_FALSE(channel->play("c"));
    // The channel is switched on again first, so that the next refusal can come from the audio
    // switch alone.
    channel->enable();
    g_sounds.disableAudio();
    EXPECT_FALSE(channel->play("c"));
    EXPECT_FALSE(channel->getCurrentSource());
}

TEST_F(SoundChannelTest, StoppingEmptiesTheQueueAndFadesTheCurrentSoundOutWhenAsked)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    channel->enqueue("a");
    channel->enqueue("b");
    nextPoll();
    const SoundSourcePtr faded = channel->getCurrentSource();
    ASSERT_TRUE(faded);
    // Starts a fade of 1500 ms. After 750 ms the gain is 0.5 and the sound still plays; after 1500
    // ms it has stopped.
    channel->stop(1.5f);
    EXPECT_EQ(channel->getCurrentSource(), faded) << "current until it has faded out";
    m_time.nextFrame(750);
    g_sounds.poll();
    EXPECT_NEAR(heardGain(faded), 0.5f, 1e-4f);
    EXPECT_TRUE(faded->isPlaying());
    m_time.nextFrame(750);
    g_sounds.poll();
    EXPECT_FALSE(faded->isPlaying());
    // One more poll gives the channel a chance to start the other entry, which must not happen.
    nextPoll();
    EXPECT_FALSE(channel->getCurrentSource()) << "the queue was emptied";

    channel->enqueue("c");
    nextPoll();
    const SoundSourcePtr stopped = channel->getCurrentSource();
    ASSERT_TRUE(stopped);
    // Without a fade the current sound is gone at once, before any poll.
    channel->stop(0);
    EXPECT_FALSE(stopped->isPlaying());
    EXPECT_FALSE(channel->getCurrentSource());
    nextPoll();
    EXPECT_FALSE(channel->getCurrentSource());
}

TEST_F(SoundChannelTest, StoppingAllStopsTheChannelsAndEmptiesTheirQueues)
{
    const SoundChannelPtr first = g_sounds.getChannel(1);
    const SoundChannelPtr second = g_sounds.getChannel(2);
    first->enqueue("a");
    second->enqueue("b");
    // A second entry stays waiting in this queue, so the later poll would start it if stopAll
    // stopped only the playing sounds.
    second->enqueue("c");
    nextPoll();
    // This local hides the fixture's playing function for the rest of the test.
    const SoundSourcePtr playing = first->getCurrentSource();
    ASSERT_TRUE(playing && second->getCurrentSource());

    g_sounds.stopAll();
    EXPECT_FALSE(playing->isPlaying());
    EXPECT_FALSE(first->getCurrentSource());
    EXPECT_FALSE(second->getCurrentSource());
    nextPoll();
    EXPECT_FALSE(first->getCurrentSource());
    EXPECT_FALSE(second->getCurrentSource());
    EXPECT_TRUE(g_sounds.getSources().empty());
}

TEST_F(SoundChannelTest, SwitchingTheChannelOnStartsTheNextEntryAtOnce)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    channel->enqueue("a");
    // Two entries are needed: with one, the looping queue would play the same name again and the
    // last check could not tell the difference.
    channel->enqueue("b");
    nextPoll();
    const SoundSourcePtr interrupted = channel->getCurrentSource();
    ASSERT_TRUE(interrupted);

    channel->setEnabled(false);
    EXPECT_FALSE(channel->isEnabled());
    EXPECT_FALSE(interrupted->isPlaying());
    // A poll while the channel is off starts nothing, though the queue still has its entries.
    nextPoll();
    EXPECT_FALSE(channel->getCurrentSource());

    channel->setEnabled(true);
    // There is no poll in between, so it is setEnabled itself that starts the entry.
    ASSERT_TRUE(channel->getCurrentSource());
    EXPECT_NE(playing(channel), interrupted->getName()) << "the queue was kept and moved on";
}

TEST_F(SoundChannelTest, AudioSwitchedBackOnStartsTheNextEntryAtTheNextPoll)
{
    const SoundChannelPtr channel = g_sounds.getChannel(1);
    channel->enqueue("a");
    channel->enqueue("b");
    nextPoll();
    const SoundSourcePtr interrupted = channel->getCurrentSource();
    ASSERT_TRUE(interrupted);

    g_sounds.disableAudio();
    EXPECT_FALSE(interrupted->isPlaying());
    nextPoll();
    EXPECT_FALSE(channel->getCurrentSource());

    g_sounds.enableAudio();
    // Unlike the channel's own switch, enabling audio starts nothing by itself; the channel waits
    // for the poll below.
    EXPECT_FALSE(channel->getCurrentSource());
    nextPoll();
    ASSERT_TRUE(channel->getCurrentSource());
    EXPECT_NE(playing(channel), interrupted->getName());
}

} // namespace
