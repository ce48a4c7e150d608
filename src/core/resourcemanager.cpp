// The virtual file system over PhysFS.
#include "core/resourcemanager.h"

#include <filesystem>
#include <istream>
#include <set>
#include <utility>

#include <physfs.h>
#include <sys/stat.h>

#include "core/logger.h"
#include "markup/qvmldocument.h"
#include "os/platform.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/string.h"

namespace {

// Frees a PhysFS list on every way out of the scope, including an exception while its names are
// copied. Copying is disabled because two owners would free the same list.
class PhysFSList {
public:
    explicit PhysFSList(char** list) : m_list(list) {}
    ~PhysFSList() { PHYSFS_freeList(m_list); }
    PhysFSList(const PhysFSList&) = delete;
    PhysFSList& operator=(const PhysFSList&) = delete;
    char** get() const { return m_list; }

private:
    char** m_list;
};

// When this returns false, stat must not be read; callers put it first in an && for that reason.
bool statFile(const std::string& path, PHYSFS_Stat& stat)
{
    return PHYSFS_stat(path.c_str(), &stat) != 0;
}

// Throws instead of returning null. The caller owns the handle and must close it or pass it to a
// stream. The path has to be resolved already, as it goes to PhysFS unchanged.
PHYSFS_File* openForReading(const std::string& resolvedPath)
{
    PHYSFS_File* file = PHYSFS_openRead(resolvedPath.c_str());
    if(!file)
        stdext::throw_exception(
            stdext::format("unable to open file '%s': %s", resolvedPath, ResourceManager::lastError()));
    return file;
}

// PhysFS probes a path that is not a directory as an archive by opening it for writing, which
// empties the file; such a path never reaches it.
bool physfsSetWriteDir(const std::string& dir, std::string& error)
{
    // The error_code overloads keep these tests from throwing. A path that does not exist passes
    // on to PhysFS, which reports the failure itself.
    std::error_code ec;
    if(std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
        error = "not a directory";
        return false;
    }
    if(!PHYSFS_setWriteDir(dir.c_str())) {
        error = ResourceManager::lastError();
        return false;
    }
    return true;
}

// A directory's own name is joined without doubling the separator it may end with.
std::string joinPath(const std::string& dir, const std::string& name)
{
    // Both "/a" and "/a/" joined with "b" give "/a/b"; an empty directory gives "/b".
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

using DirectoryIds = std::set<std::pair<dev_t, ino_t>>;

void listRealDirectory(ResourceManager& resources, const std::string& path, bool filenameOnly, bool recursive,
                       DirectoryIds& visited, std::vector<std::string>& files)
{
    // Mounted so that the listed files open by name, but behind everything else: in front,
    // its files would shadow the client's own scripts and data.
    if(!PHYSFS_getMountPoint(path.c_str()))
        resources.addSearchPath(path, false);

    std::error_code ec;
    // An unreadable directory sets ec and yields no entries instead of throwing.
    for(std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().generic_string();
        std::string entry = joinPath(path, name);
        // In recursive mode directories are entered but not listed themselves; otherwise they are
        // listed like files.
        if(recursive && it->is_directory(ec)) {
            // Links may lead back up the tree; a directory seen once is not entered again.
            struct stat st;
            // stat follows links, so a link and its target have the same device and inode pair,
            // and the second insertion fails.
            if(::stat(entry.c_str(), &st) == 0 && visited.emplace(st.st_dev, st.st_ino).second)
                listRealDirectory(resources, entry, filenameOnly, recursive, visited, files);
        } else {
            files.push_back(filenameOnly ? name : entry);
        }
        // An error from testing one entry would otherwise end the loop, whose condition reads the
        // same ec.
        ec.clear();
    }
}

} // namespace

// Before init and after terminate PhysFS has no state, and a call into it crashes where no
// handler can catch it; a finaliser that runs while the Lua state closes still calls in.
void ResourceManager::requireFileSystem()
{
    if(!PHYSFS_isInit())
        stdext::throw_exception("the file system is not running");
}

std::string ResourceManager::lastError()
{
    // Reading the code also resets it in PhysFS, so fetch the error once, and before another
    // PhysFS call can replace it.
    const char* error = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return error ? error : "";
}

void ResourceManager::init(const char* programPath)
{
    PHYSFS_init(programPath);
    // PhysFS ignores symbolic links by default, and the setting can be changed only after
    // PHYSFS_init.
    PHYSFS_permitSymbolicLinks(1);
    // The markup parser reaches files through these three functions. They use the global
    // g_resources, not the object on which init was called.
    QVMLDocument::setFileSystem({
        [](const std::string& fileName) { return g_resources.resolvePath(fileName); },
        [](const std::string& path, std::iostream& out) { g_resources.readFileStream(path, out); },
        [](const std::string& fileName, const std::string& data) {
            return g_resources.writeFileContents(fileName, data);
        },
    });
}

void ResourceManager::terminate()
{
    if(!PHYSFS_isInit())
        return;
    PHYSFS_deinit();
    // Deinitialising drops the mounts, so the recorded paths must go too, or a later init would
    // start with stale ones.
    m_workDir.clear();
    m_writeDir.clear();
    m_searchPaths.clear();
}

bool ResourceManager::discoverWorkDir(const std::string& markerFile, const std::string& compactName)
{
    requireFileSystem();
    // PhysFS ends the base directory with a separator, which is why "../" can be appended
    // directly.
    const std::string baseDir = PHYSFS_getBaseDir();
    const std::string candidates[] = {
        g_platform.getCurrentDir(),
        baseDir,
        baseDir + "../",
        baseDir + "../share/" + compactName + "/",
    };
    for(const std::string& dir : candidates) {
        // Each candidate is mounted at the front just to test for the marker. The one that has it
        // stays mounted and is recorded in m_workDir, not in m_searchPaths; the others are
        // unmounted again.
        if(dir.empty() || !PHYSFS_mount(dir.c_str(), nullptr, 0))
            continue;
        if(PHYSFS_exists(markerFile.c_str())) {
            g_logger.debug(stdext::format("Found work dir at '%s'", dir));
            m_workDir = dir;
            return true;
        }
        PHYSFS_unmount(dir.c_str());
    }
    return false;
}

bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
    requireFileSystem();
    std::string mounted = path;
    // The last argument of PHYSFS_mount is "append": 0 puts the path in front, where its files win
    // over files of the same name further back.
    if(!PHYSFS_mount(path.c_str(), nullptr, pushFront ? 0 : 1)) {
        bool found = false;
        for(const std::string& searchPath : m_searchPaths) {
            // The path may also be relative to a search path added earlier. The two are joined
            // without a separator, so one of them must supply it: "/data/" and "mods" give
            // "/data/mods".
            std::string joined = searchPath + path;
            if(PHYSFS_mount(joined.c_str(), nullptr, pushFront ? 0 : 1)) {
                // The name that really mounted is recorded, because removeSearchPath needs exactly
                // that text.
                mounted = std::move(joined);
                found = true;
                break;
            }
        }
        if(!found)
            return false;
    }
    if(pushFront)
        m_searchPaths.push_front(std::move(mounted));
    else
        m_searchPaths.push_back(std::move(mounted));
    return true;
}

bool ResourceManager::removeSearchPath(const std::string& path)
{
    requireFileSystem();
    if(!PHYSFS_unmount(path.c_str()))
        return false;
    for(auto it = m_searchPaths.begin(); it != m_searchPaths.end(); ++it) {
        if(*it == path) {
            m_searchPaths.erase(it);
            break;
        }
    }
    return true;
}

void ResourceManager::searchAndAddPackages(const std::string& packagesDir, const std::string& packageSuffix)
{
    requireFileSystem();
    std::string dir = resolvePath(packagesDir);
    // A resolved path starts with "/", so it is not empty and back() is valid.
    if(dir.back() != '/')
        dir += '/';
    for(const std::string& name : listDirectoryFiles(dir)) {
        if(!stdext::ends_with(name, packageSuffix))
            continue;
        // The package's own real directory, joined with its whole virtual path: the packages
        // directory may lie below the root of what holds it.
        std::string virtualPath = dir + name;
        // The leading slash is cut before joining: "/packages/a.zip" found in "/opt/app" becomes
        // "/opt/app/packages/a.zip".
        std::string package = getRealDir(virtualPath) + "/" + virtualPath.substr(1);
        // Each package goes in front, so a later one in the list overrides the earlier ones and
        // the plain directories.
        if(!addSearchPath(package, true))
            g_logger.error(stdext::format("Unable to read package '%s': %s", package, lastError()));
    }
}

bool ResourceManager::setWriteDir(const std::string& writeDir, bool)
{
    requireFileSystem();
    std::string error;
    if(!physfsSetWriteDir(writeDir, error)) {
        // PhysFS drops its old write directory before trying the new one; keep the old one working.
        restoreWriteDir();
        g_logger.error(stdext::format("Unable to set write directory '%s': %s", writeDir, error));
        return false;
    }
    // The old directory leaves the search path only after the new one has been accepted, so a
    // failure above leaves the search path as it was.
    if(!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    m_writeDir = writeDir;
    // PhysFS keeps writing and reading apart, so written files can be read back only if the
    // directory is mounted too. A failure here is logged, and the call still succeeds since
    // writing works.
    if(!addSearchPath(writeDir, false))
        g_logger.error(stdext::format("Unable to add write '%s' directory to search path", writeDir));
    return true;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    requireFileSystem();
    std::string userDir = getUserDir();
    std::string dir = userDir + appWriteDirName;
    std::string error;
    // The directory may exist from an earlier run. If not, the user directory becomes the write
    // directory for a moment, because PHYSFS_mkdir creates directories only below the write
    // directory.
    if(!physfsSetWriteDir(dir, error)) {
        error.clear();
        if(!physfsSetWriteDir(userDir, error) || !PHYSFS_mkdir(appWriteDirName.c_str())) {
            // An empty text means that the write directory was set and the mkdir failed, so its
            // reason is still waiting in PhysFS.
            if(error.empty())
                error = lastError();
            // Writes must not land in the home directory that was made the write directory on the way.
            restoreWriteDir();
            g_logger.error(stdext::format("Unable to create write directory '%s': %s", dir, error));
            return false;
        }
    }
    // Sets the directory even if PhysFS already has it, because this call also updates m_writeDir
    // and the search path.
    return setWriteDir(dir);
}

void ResourceManager::restoreWriteDir()
{
    const char* current = PHYSFS_getWriteDir();
    // Nothing to do when PhysFS agrees with m_writeDir, which includes both having no directory.
    if(m_writeDir.empty() ? !current : current && m_writeDir == current)
        return;
    std::string error;
    // If the recorded directory cannot be set again, PhysFS is left with none, so later writes
    // fail rather than land elsewhere.
    if(m_writeDir.empty() || !physfsSetWriteDir(m_writeDir, error))
        PHYSFS_setWriteDir(nullptr);
}

// PhysFS answers this one without its state (an empty text once it is gone).
std::string ResourceManager::getUserDir()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* dir = PHYSFS_getUserDir();
#pragma GCC diagnostic pop
    return dir ? dir : "";
}

bool ResourceManager::fileExists(const std::string& fileName)
{
    requireFileSystem();
    PHYSFS_Stat stat;
    // Anything found that is not a directory counts as a file.
    return statFile(resolvePath(fileName), stat) && stat.filetype != PHYSFS_FILETYPE_DIRECTORY;
}

bool ResourceManager::directoryExists(const std::string& directoryName)
{
    requireFileSystem();
    PHYSFS_Stat stat;
    return statFile(resolvePath(directoryName), stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::string ResourceManager::getRealDir(const std::string& path)
{
    requireFileSystem();
    // PhysFS returns the search path element that holds the file, which may be an archive, not the
    // file's parent directory. A missing file gives an empty text.
    const char* dir = PHYSFS_getRealDir(resolvePath(path).c_str());
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(const std::string& path)
{
    // The resolved path, not the one given: a script's relative name lies below the script's directory.
    std::string resolved = resolvePath(path);
    // "/a.png" found in "/opt/app" gives "/opt/app/a.png". For a missing file the real directory
    // is empty and the virtual path comes back alone.
    return getRealDir(resolved) + resolved;
}

int64_t ResourceManager::getFileTime(const std::string& fileName)
{
    return static_cast<int64_t>(g_platform.getFileModificationTime(getRealPath(fileName)));
}

std::list<std::string> ResourceManager::listDirectoryFiles(const std::string& directoryPath)
{
    requireFileSystem();
    std::list<std::string> files;
    // PhysFS merges this directory across all mounts, so a name present in several of them appears
    // once.
    PhysFSList list(PHYSFS_enumerateFiles(resolvePath(directoryPath).c_str()));
    if(list.get()) {
        for(char** name = list.get(); *name; ++name)
            files.emplace_back(*name);
    }
    return files;
}

// Takes a path of the real file system, unlike listDirectoryFiles, and may mount the directories
// it visits. A missing path gives an empty list.
std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive)
{
    requireFileSystem();
    std::vector<std::string> files;
    std::error_code ec;
    if(!std::filesystem::exists(path, ec) || ec)
        return files;
    DirectoryIds visited;
    struct stat st;
    // The starting directory is recorded first, so a link further down that leads back to it is
    // not entered.
    if(::stat(path.c_str(), &st) == 0)
        visited.emplace(st.st_dev, st.st_ino);
    listRealDirectory(*this, std::filesystem::path(path).generic_string(), filenameOnly, recursive, visited, files);
    return files;
}

bool ResourceManager::isFileType(const std::string& fileName, const std::string& type)
{
    return stdext::ends_with(fileName, "." + type);
}

std::string ResourceManager::guessFilePath(const std::string& fileName, const std::string& type)
{
    if(isFileType(fileName, type))
        return fileName;
    return fileName + "." + type;
}

std::string ResourceManager::resolvePath(const std::string& path)
{
    std::string resolved;
    if(stdext::starts_with(path, "/")) {
        resolved = path;
    } else {
        // A relative name lies below the running script's directory: "b.lua" with script directory
        // "/mods/a" becomes "//mods/a/b.lua" and then "/mods/a/b.lua". With no script directory it
        // lies at the root.
        std::string scriptDir = m_scriptDirSource ? m_scriptDirSource() : std::string();
        resolved = "/" + scriptDir + "/" + path;
    }
    stdext::replace_all(resolved, "//", "/");
    return resolved;
}

FileStreamPtr ResourceManager::openFile(const std::string& fileName)
{
    requireFileSystem();
    std::string path = resolvePath(fileName);
    return FileStreamPtr(new FileStream(path, openForReading(path), false));
}

FileStreamPtr ResourceManager::createFile(const std::string& fileName)
{
    requireFileSystem();
    // The name is not resolved against the script directory; PhysFS takes it relative to the write
    // directory and empties a file that already exists.
    PHYSFS_File* file = PHYSFS_openWrite(fileName.c_str());
    if(!file)
        stdext::throw_exception(stdext::format("failed to create file '%s': %s", fileName, lastError()));
    return FileStreamPtr(new FileStream(fileName, file, true));
}

std::string ResourceManager::readFileContents(const std::string& fileName)
{
    requireFileSystem();
    std::string path = resolvePath(fileName);
    PHYSFS_File* file = openForReading(path);
    PHYSFS_sint64 length = PHYSFS_fileLength(file);
    // PhysFS reports an unknown length as -1; the buffer is then empty and the length test below
    // marks the read as failed.
    std::string contents(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    bool complete = length >= 0 && PHYSFS_readBytes(file, contents.data(), contents.size()) == length;
    // The error is saved before the close, which could replace it, and the close comes before the
    // throw so that the handle is not leaked.
    std::string error = complete ? std::string() : lastError();
    PHYSFS_close(file);
    // A short read would hand back a file silently cut or padded with zeros.
    if(!complete)
        stdext::throw_exception(stdext::format("unable to read file '%s': %s", path, error));
    return contents;
}

void ResourceManager::readFileStream(const std::string& fileName, std::iostream& out)
{
    std::string contents = readFileContents(fileName);
    if(contents.empty()) {
        // With only eofbit set, a reader sees the end at once, and fail() still returns false.
        out.clear(std::ios::eofbit);
        return;
    }
    out.clear();
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Moves the read position to the start, so the caller can parse at once.
    out.seekg(0, std::ios::beg);
}

bool ResourceManager::writeFileContents(const std::string& fileName, const std::string& data)
{
    return writeFileContents(fileName, data.data(), static_cast<uint32_t>(data.size()));
}

bool ResourceManager::writeFileContents(const std::string& fileName, const void* data, uint32_t size)
{
    requireFileSystem();
    PHYSFS_File* file = PHYSFS_openWrite(fileName.c_str());
    if(!file) {
        g_logger.error(lastError());
        return false;
    }
    // A full disk shows in the write or in the close; either must not pass as success.
    bool written = PHYSFS_writeBytes(file, data, size) == static_cast<PHYSFS_sint64>(size);
    std::string error = written ? std::string() : lastError();
    // The file is closed even after a failed write, but a close error is taken only if the write
    // succeeded, so the first cause is the one logged.
    if(!PHYSFS_close(file) && written) {
        written = false;
        error = lastError();
    }
    if(!written) {
        g_logger.error(stdext::format("unable to write file '%s': %s", fileName, error));
        return false;
    }
    return true;
}

bool ResourceManager::makeDir(const std::string& directory)
{
    requireFileSystem();
    // Created below the write directory, with missing parents; the name is not resolved against
    // the script directory.
    return PHYSFS_mkdir(directory.c_str()) != 0;
}

bool ResourceManager::deleteFile(const std::string& fileName)
{
    requireFileSystem();
    // PhysFS deletes only below the write directory, so a file that is merely readable through
    // another mount is not removed.
    return PHYSFS_delete(resolvePath(fileName).c_str()) != 0;
}
