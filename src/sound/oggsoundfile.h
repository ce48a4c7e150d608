// Ogg Vorbis decoding through libvorbisfile over a memory-cached file stream.
#pragma once

#include <vorbis/vorbisfile.h>

#include "sound/soundfile.h"

class OggSoundFile : public SoundFile {
public:
    explicit OggSoundFile(const FileStreamPtr& file);
    ~OggSoundFile() override;
    OggSoundFile(const OggSoundFile&) = delete;
    OggSoundFile& operator=(const OggSoundFile&) = delete;

    // Opens the decoder and reads the stream's format; false (logged) when it cannot be decoded.
    bool prepareOgg();

    int read(void* buffer, int bufferSize) override;
    void reset() override;

private:
    OggVorbis_File m_vorbisFile;
};
