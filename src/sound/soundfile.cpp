// Opening sound files: the checks before reading, the memory copy and the choice of decoder.
#include "sound/soundfile.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include <physfs.h>

#include "core/resourcemanager.h"
#include "sound/oggsoundfile.h"
#include "stdext/exception.h"
#include "stdext/format.h"

namespace {

// Reading a FIFO or a device would block the worker, and with it the shutdown, for ever; PhysFS
// reports a symbolic link as itself, so a link is judged by what it points to.
void checkFileKind(const std::string& fileName)
{
    const std::string path = g_resources.resolvePath(fileName);
    PHYSFS_Stat stat;
    if(!PHYSFS_stat(path.c_str(), &stat))
        return; // opening reports the missing file
    bool regular = stat.filetype == PHYSFS_FILETYPE_REGULAR;
    uintmax_t size = stat.filesize > 0 ? static_cast<uintmax_t>(stat.filesize) : 0;
    if(stat.filetype == PHYSFS_FILETYPE_SYMLINK) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::path(g_resources.getRealDir(path)) / path.substr(1);
        regular = std::filesystem::is_regular_file(real, ec);
        size = regular ? std::filesystem::file_size(real, ec) : 0;
    }
    if(!regular)
        stdext::throw_exception(stdext::format("unable to open %s: not a regular file", fileName));
    if(size > SoundFile::maxFileSize)
        stdext::throw_exception(
            stdext::format("unable to open %s: larger than %u bytes", fileName, SoundFile::maxFileSize));
}

} // namespace

SoundFilePtr SoundFile::loadSoundFile(const std::string& fileName)
{
    checkFileKind(fileName);
    FileStreamPtr file = g_resources.openFile(fileName);
    if(!file)
        stdext::throw_exception(stdext::format("unable to open %s", fileName));
    file->cache();

    char magic[4] = {};
    const bool complete = file->read(magic, 1, 4) == 4;
    file->seek(0);
    if(!complete || std::memcmp(magic, "OggS", 4) != 0)
        stdext::throw_exception(stdext::format("unknown sound file format %s", fileName));

    stdext::shared_object_ptr<OggSoundFile> ogg(new OggSoundFile(file));
    if(!ogg->prepareOgg())
        return nullptr;
    return ogg;
}

ALenum SoundFile::getSampleFormat() const
{
    if(m_channels == 1) {
        if(m_bitsPerSample == 8)
            return AL_FORMAT_MONO8;
        if(m_bitsPerSample == 16)
            return AL_FORMAT_MONO16;
    } else if(m_channels == 2) {
        if(m_bitsPerSample == 8)
            return AL_FORMAT_STEREO8;
        if(m_bitsPerSample == 16)
            return AL_FORMAT_STEREO16;
    }
    return AL_UNDETERMINED;
}
