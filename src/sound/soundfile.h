// A reader of decoded PCM from a sound file of the virtual file system.
#pragma once

#include <cstdint>
#include <string>

#include <AL/al.h>

#include "core/filestream.h"
#include "sound/declarations.h"

class SoundFile : public stdext::shared_object {
public:
    // Files are read whole into memory; larger ones are refused before they are opened.
    static constexpr uint32_t maxFileSize = 64 * 1024 * 1024;

    explicit SoundFile(const FileStreamPtr& file) : m_file(file) {}

    // Null when the stream cannot be decoded (the reason is logged); throws when the file
    // cannot be opened or is not an Ogg file. Safe on the worker thread.
    static SoundFilePtr loadSoundFile(const std::string& fileName);

    // Bytes of 16-bit signed little-endian interleaved samples written into buffer; 0 at the end.
    virtual int read(void*, int) { return -1; }
    // Back to the first sample.
    virtual void reset() {}

    // AL_UNDETERMINED when OpenAL has no format for these samples.
    ALenum getSampleFormat() const;
    std::string getName() const { return m_file ? m_file->name() : std::string(); }
    int getChannels() const { return m_channels; }
    int getRate() const { return m_rate; }
    int getBitsPerSample() const { return m_bitsPerSample; }
    // Total decoded bytes.
    int64_t getSize() const { return m_size; }

protected:
    FileStreamPtr m_file;
    int m_channels = 0;
    int m_rate = 0;
    int m_bitsPerSample = 0;
    int64_t m_size = 0;
};
