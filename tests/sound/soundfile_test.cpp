// Opening and decoding sound files, checked against oggdec: formats, sizes, damaged and foreign files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sound/soundfile.h"
#include "sound/soundfiles.h"
#include "sound/streamsoundsource.h"
#include "support/failure.h"

namespace {

using namespace qvtest;

// Makes Ogg files with sox and oggenc, decodes them through SoundFile::loadSoundFile and compares
// the bytes with what oggdec gives for the same file. Files lie in the fixture's temporary
// directory: loadSoundFile gets the search-path name with its leading slash, and real() turns that
// name into the path on disk for oggdec and the file system calls. Refusal takes two forms: an
// exception for a file that can't be opened or has no Ogg marker, and a null pointer with a log
// line for one that has the marker but doesn't decode.
class SoundFileTest : public SoundFixture {
protected:
    // GoogleTest calls this once, before the first SetUp runs g_sounds.init(), so the driver is
    // chosen before a device is opened.
    static void SetUpTestSuite() { useOpenAlDriver("null"); }
};

// Everything the file decodes to, read in pieces of the given size.
std::string readAll(const SoundFilePtr& file, int piece)
{
    std::string all;
    std::string buffer(piece, '\0');
    // Only the bytes actually read are appended, so a short last piece brings along nothing left
    // in the buffer from the read before.
    for(int read; (read = file->read(buffer.data(), piece)) > 0;)
        all.append(buffer, 0, read);
    return all;
}

TEST_F(SoundFileTest, DecodesMonoAndStereoAtTwoRatesAsOggdecDoes)
{
    struct Case {
        int rate;
        int channels;
        ALenum format;
    };
    const Case cases[] = {
        {22050, 1, 0x1101},
        {22050, 2, 0x1103},
        {44100, 1, 0x1101},
        {44100, 2, 0x1103},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        // The rate and channel count go into the name, as in "/tone22050x2.ogg", so no case
        // overwrites the file of another.
        const std::string name =
            tone("tone" + std::to_string(c.rate) + "x" + std::to_string(c.channels), c.rate, c.channels, 1.0);
        const SoundFilePtr file = SoundFile::loadSoundFile(name);
        ASSERT_TRUE(file);
        const std::string expected = oggdecRaw(real(name));

        EXPECT_EQ(file->getName(), name);
        EXPECT_EQ(file->getChannels(), c.channels);
        EXPECT_EQ(file->getRate(), c.rate);
        EXPECT_EQ(file->getBitsPerSample(), 16);
        EXPECT_EQ(file->getSampleFormat(), c.format);
        // One second: 2 bytes per sample and channel.
        EXPECT_EQ(file->getSize(), c.rate * c.channels * 2);
        // For 22050 Hz stereo both checks ask for 22050 * 2 * 2 = 88200 bytes, before anything was
        // read from the file.
        EXPECT_EQ(file->getSize(), static_cast<int64_t>(expected.size()));

        const std::string decoded = readAll(file, 10000);
        EXPECT_EQ(decoded.size(), expected.size());
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print tens of thousands of raw
        // bytes.
        EXPECT_TRUE(decoded == expected);
    }
}

TEST_F(SoundFileTest, ReadsNothingForNoBytesFallsShortAtTheEndAndStartsAgainAfterReset)
{
    const std::string name = tone("short", 22050, 1, 0.5);
    const SoundFilePtr file = SoundFile::loadSoundFile(name);
    ASSERT_TRUE(file);
    const std::string expected = oggdecRaw(real(name));

    char piece[64];
    // Neither call may move the read position: the full read below still has to begin at the first
    // sample.
    EXPECT_EQ(file->read(piece, 0), 0);
    EXPECT_EQ(file->read(piece, -5), 0);

    // Half a second is 22050 bytes and the buffer asks for 1000 more, so a single call has to
    // gather the whole sound and report the shorter count.
    std::string all(expected.size() + 1000, '\0');
    ASSERT_EQ(file->read(all.data(), static_cast<int>(all.size())), static_cast<int>(expected.size()));
    EXPECT_TRUE(all.compare(0, expected.size(), expected) == 0);
    EXPECT_EQ(file->read(piece, sizeof(piece)), 0);

    file->reset();
    ASSERT_EQ(file->read(piece, sizeof(piece)), static_cast<int>(sizeof(piece)));
    EXPECT_EQ(std::string(piece, sizeof(piece)), expected.substr(0, sizeof(piece)));
}

TEST_F(SoundFileTest, RefusesFilesThatAreNotOggWhateverTheirName)
{
    makeTone(m_tmp.path / "wave.ogg", 22050, 1, 0.1);
    // sox picks the container from the extension, so the file is written as .wav and renamed
    // afterwards.
    runCommand("sox -n -r 22050 -c 1 -b 16 '" + (m_tmp.path / "riff.wav").string() + "' synth 0.1 sine 440");
    std::filesystem::rename(m_tmp.path / "riff.wav", m_tmp.path / "riff.ogg");
    // Shorter than the four-byte "OggS" marker, so there is less to read than the format check
    // needs.
    m_tmp.write("two.ogg", "Og");
    m_tmp.write("empty.ogg", "");
    m_tmp.write("text.ogg", "no sound in here at all");

    for(const char* name : {"/riff.ogg", "/two.ogg", "/empty.ogg", "/text.ogg"})
        EXPECT_EQ(failure([&] { SoundFile::loadSoundFile(name); }), std::string("unknown sound file format ") + name);

    // rfind with position 0 tests for a prefix; the reason after the colon comes from the system
    // and is left open.
    EXPECT_EQ(
        failure([&] { SoundFile::loadSoundFile("/missing.ogg"); }).rfind("unable to open file '/missing.ogg': ", 0),
        0u);
}

TEST_F(SoundFileTest, AnOggFileThatDoesNotDecodeIsLoggedAndGivesNoFile)
{
    // The marker gets the file past the format check, so it is the decoder that refuses it. The
    // bytes after it follow a fixed formula (0, 138, 25, ...) and are the same on every run.
    std::string garbage = "OggS";
    for(int i = 0; i < 4000; ++i)
        garbage += static_cast<char>((i * 7919) % 251);
    m_tmp.write("garbage.ogg", garbage);
    makeTone(m_tmp.path / "whole.ogg", 22050, 1, 1.0);
    // The first page alone: the stream's headers are cut off.
    const std::string whole = m_tmp.read("whole.ogg");
    // The second page's offset is the length of the first page; at() throws if the file has only
    // one.
    m_tmp.write("cut.ogg", whole.substr(0, oggPages(whole).at(1)));

    for(const std::string name : {"/garbage.ogg", "/cut.ogg"}) {
        SCOPED_TRACE(name);
        g_logger.clearHistory();
        EXPECT_FALSE(SoundFile::loadSoundFile(name));
        EXPECT_EQ(countLogged("ogg file not supported: " + name), 1);
    }
}

TEST_F(SoundFileTest, ADamagedPageInTheMiddleIsSkippedAsOggdecSkipsIt)
{
    const std::string name = tone("damaged", 44100, 1, 12.0);
    std::string bytes = m_tmp.read("damaged.ogg");
    const std::string intact = oggdecRaw(real(name));
    const std::vector<size_t> pages = oggPages(bytes);
    // With six pages the middle one is index 3, clear of the first page, without which the stream
    // can't be opened, and of the last.
    ASSERT_GE(pages.size(), 6u);
    const size_t middle = pages[pages.size() / 2];
    // Ogg pages carry a checksum, so 20 inverted bytes make this page invalid. They start after
    // the 27-byte fixed header, which leaves the page's marker and its stored checksum as they
    // were.
    for(size_t at = middle + 60; at < middle + 80; ++at)
        bytes[at] = static_cast<char>(~bytes[at]);
    m_tmp.write("damaged.ogg", bytes);

    const SoundFilePtr file = SoundFile::loadSoundFile(name);
    ASSERT_TRUE(file);
    // oggdec runs again on the changed file; intact still holds what it gave before the change.
    const std::string expected = oggdecRaw(real(name));
    const std::string decoded = readAll(file, 10000);
    // These bounds show that the damage cost some sound but decoding went on after it; without
    // them, two decoders that both stopped early would agree as well.
    EXPECT_GT(decoded.size(), intact.size() / 2);
    EXPECT_LT(decoded.size(), intact.size());
    EXPECT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
}

TEST_F(SoundFileTest, ThreeChannelsHaveNoFormatAndDecodeInWholeFramesWithoutHanging)
{
    // The channels carry 440, 660 and 880 Hz, so samples landing in the wrong channel would show
    // in the comparison.
    const std::string name = tone("three", 22050, 3, 1.0);
    const SoundFilePtr file = SoundFile::loadSoundFile(name);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getChannels(), 3);
    EXPECT_EQ(file->getSampleFormat(), AL_UNDETERMINED);

    // A stream's fragment is no whole number of 6-byte frames: every read ends at the last frame that fits.
    std::string all;
    std::string buffer(StreamSoundSource::fragmentSize, '\0');
    for(int read; (read = file->read(buffer.data(), StreamSoundSource::fragmentSize)) > 0;) {
        EXPECT_EQ(read % 6, 0);
        all.append(buffer, 0, read);
    }
    const std::string expected = oggdecRaw(real(name));
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected);
}

TEST_F(SoundFileTest, RefusesWhatIsNoRegularFileAndFilesTooLargeBeforeOpeningThem)
{
    const std::string name = tone("regular", 22050, 1, 0.2);
    // Opening a FIFO for reading normally blocks until a writer comes, so the file type has to be
    // checked before the open or this test would hang.
    ASSERT_EQ(mkfifo(real("/fifo.ogg").c_str(), 0600), 0);
    // The check has to look at what a link points to: this link is refused like the FIFO, while
    // the one to a regular file loads below.
    std::filesystem::create_symlink(real("/fifo.ogg"), real("/tofifo.ogg"));
    std::filesystem::create_symlink(real(name), real("/toregular.ogg"));
    std::filesystem::create_directory(real("/folder.ogg"));
    {
        // Sparse: the size is there, the disk space is not.
        std::ofstream(real("/big.ogg")) << "OggS";
        // One byte over the limit is the smallest size refused. The "OggS" at the start means that
        // the size alone is the reason.
        std::filesystem::resize_file(real("/big.ogg"), SoundFile::maxFileSize + 1);
    }

    for(const char* fifo : {"/fifo.ogg", "/tofifo.ogg", "/folder.ogg"})
        EXPECT_EQ(failure([&] { SoundFile::loadSoundFile(fifo); }),
                  std::string("unable to open ") + fifo + ": not a regular file");
    EXPECT_EQ(failure([&] { SoundFile::loadSoundFile("/big.ogg"); }),
              "unable to open /big.ogg: larger than 67108864 bytes");

    const SoundFilePtr linked = SoundFile::loadSoundFile("/toregular.ogg");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->getSize(), static_cast<int64_t>(oggdecRaw(real(name)).size()));
}

} // namespace
