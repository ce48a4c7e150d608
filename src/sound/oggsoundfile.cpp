// Ogg Vorbis decoding: the file callbacks of libvorbisfile and the read loop.
#include "sound/oggsoundfile.h"

#include <cstring>
#include <exception>

#include "core/logger.h"

namespace {

// The callbacks run inside the C library: nothing may be thrown through it.
size_t readCallback(void* ptr, size_t size, size_t nmemb, void* source)
{
    try {
        const uint32_t count = nmemb > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(nmemb);
        if(size == 0 || size > UINT32_MAX)
            return 0;
        const int read = static_cast<FileStream*>(source)->read(ptr, static_cast<uint32_t>(size), count);
        return read > 0 ? static_cast<size_t>(read) : 0;
    } catch(const std::exception&) {
        return 0;
    }
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    try {
        auto* file = static_cast<FileStream*>(source);
        int64_t position;
        switch(whence) {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = static_cast<int64_t>(file->tell()) + offset;
            break;
        case SEEK_END:
            position = static_cast<int64_t>(file->size()) + offset;
            break;
        default:
            return -1;
        }
        if(position < 0 || position > static_cast<int64_t>(file->size()))
            return -1;
        file->seek(static_cast<uint32_t>(position));
        return 0;
    } catch(const std::exception&) {
        return -1;
    }
}

int closeCallback(void* source)
{
    try {
        static_cast<FileStream*>(source)->close();
    } catch(const std::exception&) {
    }
    return 0;
}

long tellCallback(void* source)
{
    try {
        return static_cast<long>(static_cast<FileStream*>(source)->tell());
    } catch(const std::exception&) {
        return -1;
    }
}

// A damaged file can hold many holes; each read skips a bounded number of them.
constexpr int maxHolesPerRead = 64;

} // namespace

OggSoundFile::OggSoundFile(const FileStreamPtr& file) : SoundFile(file)
{
    std::memset(&m_vorbisFile, 0, sizeof(m_vorbisFile));
}

OggSoundFile::~OggSoundFile()
{
    ov_clear(&m_vorbisFile);
}

bool OggSoundFile::prepareOgg()
{
    const ov_callbacks callbacks = {readCallback, seekCallback, closeCallback, tellCallback};
    // A failed open leaves the decoder cleared, so the destructor's ov_clear is still right.
    const bool opened = ov_open_callbacks(m_file.get(), &m_vorbisFile, nullptr, 0, callbacks) == 0;
    vorbis_info* info = opened ? ov_info(&m_vorbisFile, -1) : nullptr;
    const ogg_int64_t samples = opened ? ov_pcm_total(&m_vorbisFile, -1) : 0;
    if(!info || info->channels < 1 || info->rate < 1 || samples <= 0) {
        g_logger.error("ogg file not supported: %s", m_file->name());
        return false;
    }

    m_channels = info->channels;
    m_rate = static_cast<int>(info->rate);
    m_bitsPerSample = 16;
    m_size = static_cast<int64_t>(samples) * 2 * m_channels;
    return true;
}

int OggSoundFile::read(void* buffer, int bufferSize)
{
    if(bufferSize < 1)
        return 0;

    char* out = static_cast<char*>(buffer);
    int produced = 0;
    int holes = 0;
    while(produced < bufferSize) {
        int bitstream = 0;
        const long bytes = ov_read(&m_vorbisFile, out + produced, bufferSize - produced, 0, 2, 1, &bitstream);
        if(bytes > 0) {
            produced += static_cast<int>(bytes);
        } else if(bytes == OV_HOLE && ++holes <= maxHolesPerRead) {
            continue; // a damaged or missing page: decoding goes on after it
        } else {
            // The end, or OV_EINVAL (less than one sample frame left to fill) and OV_EBADLINK.
            break;
        }
    }
    return produced;
}

void OggSoundFile::reset()
{
    ov_pcm_seek(&m_vorbisFile, 0);
}
