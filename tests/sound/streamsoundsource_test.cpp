// Streams through OpenAL Soft's wave writer: what reaches the device is oggdec's decoding, underruns included.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sound/soundchannel.h"
#include "sound/soundfile.h"
#include "sound/soundfiles.h"
#include "sound/streamsoundsource.h"

namespace {

using namespace qvtest;
using namespace std::chrono_literals;

class StreamSoundSourceTest : public SoundFixture {
protected:
    // The settings are read once per process, so the written file keeps one place for all tests.
    static void SetUpTestSuite()
    {
        s_deviceDir = std::make_unique<TempDir>("qv-wave");
        useWaveWriter(s_deviceDir->path, output());
    }
    static void TearDownTestSuite() { s_deviceDir.reset(); }
    static std::filesystem::path output() { return s_deviceDir->path / "device.wav"; }

    // Frames of the main loop, as often as it polls sound, until nothing plays or time runs out.
    static void pollUntilQuiet(std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            std::this_thread::sleep_for(20ms);
            g_clock.update();
            g_sounds.poll();
        } while((!g_sounds.getSources().empty() || g_sounds.pendingStreamCount() > 0) &&
                std::chrono::steady_clock::now() < end);
        ASSERT_TRUE(g_sounds.getSources().empty()) << "still playing after " << limit.count() << " s";
    }
    static ALint state(const SoundSourcePtr& source)
    {
        ALint value = 0;
        alGetSourcei(source->getSourceId(), AL_SOURCE_STATE, &value);
        return value;
    }
    // The device's samples, complete once it has closed.
    static std::string deviceSamples()
    {
        g_sounds.terminate();
        const Wav wav = readWav(output());
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.bits, 16);
        return wav.data;
    }

    static std::unique_ptr<TempDir> s_deviceDir;
};

std::unique_ptr<TempDir> StreamSoundSourceTest::s_deviceDir;

// Where the samples begin in what the device wrote, at or after from; npos when they are not there.
size_t findStart(const std::string& written, const std::string& samples, size_t from = 0)
{
    return written.find(samples.substr(0, 256), from);
}

// The offset after the first stretch of silence at or after from.
size_t afterSilence(const std::string& written, size_t from)
{
    size_t at = from;
    while(at + 1 < written.size() && written[at] == 0 && written[at + 1] == 0)
        at += 2;
    return at;
}

TEST_F(StreamSoundSourceTest, PreloadedAndStreamedSoundsReachTheDeviceUnchanged)
{
    const std::string preloaded = tone("preloaded", 44100, 1, 1.0);
    const std::string brief = tone("brief", 44100, 1, 0.5);
    const std::string longer = tone("longer", 44100, 1, 12.5);
    g_sounds.preload(preloaded);

    const SoundSourcePtr fromBuffer = g_sounds.play(preloaded);
    ASSERT_TRUE(fromBuffer);
    EXPECT_EQ(fromBuffer->getClassName(), "SoundSource");
    pollUntilQuiet(5s);

    // Shorter than one fragment: one buffer, and the stream stops once it has played.
    const SoundSourcePtr briefStream = g_sounds.play(brief);
    ASSERT_TRUE(briefStream);
    EXPECT_EQ(briefStream->getClassName(), "StreamSoundSource");
    pollUntilQuiet(5s);
    EXPECT_FALSE(briefStream->isPlaying());

    const SoundSourcePtr longStream = g_sounds.play(longer);
    ASSERT_TRUE(longStream);
    pollUntilQuiet(40s);
    EXPECT_EQ(countLogged("audio buffer underrun"), 0);

    const std::string written = deviceSamples();
    size_t at = 0;
    for(const std::string& name : {preloaded, brief, longer}) {
        SCOPED_TRACE(name);
        const std::string samples = oggdecRaw(real(name));
        at = findStart(written, samples, at);
        ASSERT_NE(at, std::string::npos);
        ASSERT_GE(written.size(), at + samples.size());
        EXPECT_TRUE(written.compare(at, samples.size(), samples) == 0);
        at += samples.size();
    }
}

TEST_F(StreamSoundSourceTest, AnUnderrunIsLoggedAndTheStreamGoesOnWhereItRanDry)
{
    const std::string name = tone("starved", 44100, 1, 8.0);
    const SoundSourcePtr source = g_sounds.play(name);
    ASSERT_TRUE(source);
    for(int frame = 0; frame < 100 && state(source) != AL_PLAYING; ++frame) {
        std::this_thread::sleep_for(20ms);
        g_clock.update();
        g_sounds.poll();
    }
    ASSERT_EQ(state(source), AL_PLAYING);

    // Four fragments of 44.1 kHz mono last 4.64 s.
    std::this_thread::sleep_for(5500ms);
    g_clock.update();
    g_sounds.poll();
    EXPECT_EQ(countLogged("audio buffer underrun"), 1);
    EXPECT_EQ(state(source), AL_PLAYING);
    pollUntilQuiet(20s);
    EXPECT_EQ(countLogged("audio buffer underrun"), 1);

    const std::string written = deviceSamples();
    const std::string samples = oggdecRaw(real(name));
    const size_t start = findStart(written, samples);
    ASSERT_NE(start, std::string::npos);
    size_t same = 0;
    while(same < samples.size() && start + same < written.size() && written[start + same] == samples[same])
        ++same;
    EXPECT_EQ(same, size_t(StreamSoundSource::bufferCount * StreamSoundSource::fragmentSize));

    const size_t resumed = afterSilence(written, start + same);
    EXPECT_GT(resumed - (start + same), 44100u / 2) << "a gap of at least a quarter second";
    ASSERT_GE(written.size(), resumed + samples.size() - same);
    EXPECT_TRUE(written.compare(resumed, samples.size() - same, samples, same, std::string::npos) == 0);
}

} // namespace
