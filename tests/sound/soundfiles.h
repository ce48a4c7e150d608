// Sound test files and devices: tones made with sox and oggenc, oggdec's decoding, WAV files read back,
// OpenAL Soft's driver settings, and a fixture with a file system, a worker and an open device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

#include "core/asyncdispatcher.h"
#include "core/clock.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "sound/soundmanager.h"
#include "support/command.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace qvtest {

// The command's standard output; a failing command fails the test that ran it.
inline std::string runCommand(const std::string& command)
{
    int status = 0;
    std::string out = qvtest::readCommand(command, &status);
    if(status != 0)
        throw std::runtime_error("command failed: " + command);
    return out;
}

// A tone with a constant offset, so that its samples are never silent and a stretch of it is
// found again by its bytes. Stereo carries another pitch on the right.
inline void makeTone(const std::filesystem::path& ogg, int rate, int channels, double seconds)
{
    const std::string wav = ogg.string() + ".wav";
    std::string voices = "sine 440";
    for(int c = 1; c < channels; ++c)
        voices += " sine " + std::to_string(440 + 220 * c);
    runCommand("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" + wav + "' synth " +
               std::to_string(seconds) + " " + voices + " vol 0.3 dcshift 0.4");
    runCommand("oggenc -Q -o '" + ogg.string() + "' '" + wav + "' 2>/dev/null");
    std::filesystem::remove(wav);
}

// 16-bit signed little-endian interleaved samples, as oggdec decodes them.
inline std::string oggdecRaw(const std::filesystem::path& ogg)
{
    return runCommand("oggdec -Q -R -o - '" + ogg.string() + "' 2>/dev/null");
}

// The offsets of the Ogg pages in the file.
inline std::vector<size_t> oggPages(const std::string& file)
{
    std::vector<size_t> pages;
    for(size_t at = file.find("OggS"); at != std::string::npos; at = file.find("OggS", at + 4))
        pages.push_back(at);
    return pages;
}

struct Wav {
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::string data;
};

// The format and the samples of a WAV file (plain or extensible).
inline Wav readWav(const std::filesystem::path& path)
{
    const std::string file = readFile(path);
    if(file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0)
        throw std::runtime_error("not a WAV file: " + path.string());
    Wav wav;
    for(size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        const std::string id = file.substr(at, 4);
        if(id == "fmt ") {
            uint16_t channels, bits;
            uint32_t rate;
            std::memcpy(&channels, file.data() + at + 10, 2);
            std::memcpy(&rate, file.data() + at + 12, 4);
            std::memcpy(&bits, file.data() + at + 22, 2);
            wav.channels = channels;
            wav.rate = static_cast<int>(rate);
            wav.bits = bits;
        } else if(id == "data") {
            wav.data = file.substr(at + 8, size);
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// OpenAL Soft reads its settings once per process, at the first device: call before any.
inline void useOpenAlDriver(const char* driver)
{
    setenv("ALSOFT_DRIVERS", driver, 1);
}

// The wave writer, set to hand the samples of a 44.1 kHz mono source over unchanged.
inline void useWaveWriter(const std::filesystem::path& dir, const std::filesystem::path& output)
{
    const std::filesystem::path conf = dir / "alsoft.conf";
    writeFile(conf, "[general]\n"
                    "drivers=wave\n"
                    "channels=mono\n"
                    "sample-type=int16\n"
                    "frequency=44100\n"
                    "resampler=point\n"
                    "output-limiter=false\n"
                    "dither=false\n"
                    "[wave]\n"
                    "file=" +
                        output.string() + "\n");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    useOpenAlDriver("wave");
}

// How many lines of the log hold the text.
inline int countLogged(const std::string& text)
{
    int count = 0;
    for(const LoggedLine& line : logHistory())
        count += line.message.find(text) != std::string::npos;
    return count;
}

// Sound files in a temporary directory at the root of the search path, the worker thread, and
// the sound manager on the device that the test binary chose.
class SoundFixture : public testing::Test {
protected:
    void SetUp() override
    {
        g_logger.clearHistory();
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir));
        ASSERT_TRUE(g_resources.setWriteDir(m_dir));
        g_asyncDispatcher.spawnThread();
        g_sounds.init();
        g_sounds.setAudioEnabled(true);
        g_clock.update();
    }
    void TearDown() override
    {
        g_sounds.terminate();
        g_asyncDispatcher.stop();
        g_resources.terminate();
    }

    // A tone at the root of the search path, as "/<name>.ogg".
    std::string tone(const std::string& name, int rate, int channels, double seconds)
    {
        makeTone(m_tmp.path / (name + ".ogg"), rate, channels, seconds);
        return "/" + name + ".ogg";
    }
    std::filesystem::path real(const std::string& name) const { return m_tmp.path / name.substr(1); }

    TempDir m_tmp;
    const std::string m_dir = m_tmp.path.string();
};

} // namespace qvtest
