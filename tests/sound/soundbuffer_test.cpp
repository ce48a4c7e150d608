// Buffers filled from whole files and from samples at hand, and the failures OpenAL and the files give.
#include <gtest/gtest.h>

#include <string>

#include "sound/soundbuffer.h"
#include "sound/soundfile.h"
#include "sound/soundfiles.h"

namespace {

using namespace qvtest;

// Fills OpenAL buffers from generated Ogg files and from raw samples, then asks OpenAL itself what
// it holds. The sizes are compared with those of a separate decoder, so a wrong length in the file
// reader would show. The failure cases check both the false result and the logged message.
class SoundBufferTest : public SoundFixture {
protected:
    static void SetUpTestSuite() { useOpenAlDriver("null"); }

    static ALint property(const SoundBuffer& buffer, ALenum name)
    {
        // alGetBufferi leaves the value alone when it fails, so -1 marks a query that did not
        // work.
        ALint value = -1;
        alGetBufferi(buffer.getBufferId(), name, &value);
        return value;
    }
};

// A file whose decoder gives nothing.
class SilentFile : public SoundFile {
public:
    // The format is a valid mono 16-bit one and the size claims 1000 bytes, so filling gets past
    // the format check and fails because read gives 0 bytes. No name is set, hence the '' in the
    // expected message.
    SilentFile() : SoundFile(nullptr)
    {
        m_channels = 1;
        m_rate = 22050;
        m_bitsPerSample = 16;
        m_size = 1000;
    }
    int read(void*, int) override { return 0; }
};

TEST_F(SoundBufferTest, HoldsEveryDecodedByteOfTheFile)
{
    struct Case {
        int rate;
        int channels;
    };
    for(const Case c : {Case{22050, 1}, Case{44100, 2}}) {
        const std::string name = tone("tone" + std::to_string(c.channels), c.rate, c.channels, 0.5);
        const SoundFilePtr file = SoundFile::loadSoundFile(name);
        ASSERT_TRUE(file);
        SoundBuffer buffer;
        ASSERT_TRUE(buffer.fillBuffer(file));
        EXPECT_EQ(property(buffer, AL_SIZE), static_cast<ALint>(oggdecRaw(real(name)).size()));
        EXPECT_EQ(property(buffer, AL_SIZE), file->getSize());
        EXPECT_EQ(property(buffer, AL_FREQUENCY), c.rate);
        EXPECT_EQ(property(buffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(property(buffer, AL_BITS), 16);
    }
}

TEST_F(SoundBufferTest, ADamagedFileUploadsOnlyWhatWasDecoded)
{
    const std::string name = tone("damaged", 44100, 1, 12.0);
    std::string bytes = m_tmp.read("damaged.ogg");
    const std::vector<size_t> pages = oggPages(bytes);
    // At least five pages are needed so that the page damaged below, the fourth, is not the last.
    ASSERT_GE(pages.size(), 5u);
    // Inverts 20 bytes inside the fourth page. Since ~ flips every bit, each of them is sure to
    // change, and the pages before it stay as they were, so the file still opens.
    for(size_t at = pages[3] + 60; at < pages[3] + 80; ++at)
        bytes[at] = static_cast<char>(~bytes[at]);
    m_tmp.write("damaged.ogg", bytes);

    const SoundFilePtr file = SoundFile::loadSoundFile(name);
    ASSERT_TRUE(file);
    SoundBuffer buffer;
    ASSERT_TRUE(buffer.fillBuffer(file));
    const ALint decoded = static_cast<ALint>(oggdecRaw(real(name)).size());
    // The file still states its full length. The buffer must follow the smaller decoded count, not
    // that length.
    EXPECT_LT(decoded, file->getSize());
    EXPECT_EQ(property(buffer, AL_SIZE), decoded);
}

TEST_F(SoundBufferTest, FailuresAreLoggedAndLeaveTheBufferUnfilled)
{
    // Three channels match no mono or stereo format, so this one fails before any data is
    // uploaded.
    const std::string three = tone("three", 22050, 3, 0.2);
    SoundBuffer buffer;

    EXPECT_FALSE(buffer.fillBuffer(SoundFile::loadSoundFile(three)));
    EXPECT_EQ(countLogged("unable to determine sample format for '/three.ogg'"), 1);

    EXPECT_FALSE(buffer.fillBuffer(SoundFilePtr(new SilentFile)));
    EXPECT_EQ(countLogged("unable to fill audio buffer data for ''"), 1);

    // Three bytes are no whole number of 16-bit samples.
    const char samples[3] = {1, 2, 3};
    EXPECT_FALSE(buffer.fillBuffer(AL_FORMAT_MONO16, samples, 3, 22050));
    EXPECT_EQ(countLogged("unable to fill audio buffer data: Invalid Value"), 1);
    // The same buffer went through all three failures, and a size of 0 shows that none of them
    // left data behind.
    EXPECT_EQ(property(buffer, AL_SIZE), 0);
}

} // namespace
