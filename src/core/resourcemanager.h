// The virtual file system: search path of directories and packages, write directory, whole-file access.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <string>
#include <vector>

#include "core/filestream.h"

class ResourceManager {
public:
    // Directory of the script that is running, empty when none; the Lua engine sets it,
    // since it lives above this layer.
    using ScriptDirSource = std::string (*)();

    void init(const char* programPath);
    void terminate();

    // The compact name is the application's, for the installed data folder "../share/<name>/".
    bool discoverWorkDir(const std::string& markerFile, const std::string& compactName);

    bool addSearchPath(const std::string& path, bool pushFront = false);
    bool removeSearchPath(const std::string& path);
    void searchAndAddPackages(const std::string& packagesDir, const std::string& packageSuffix);

    bool setWriteDir(const std::string& writeDir, bool create = false);
    bool setupUserWriteDir(const std::string& appWriteDirName);
    std::string getUserDir();

    bool fileExists(const std::string& fileName);
    bool directoryExists(const std::string& directoryName);
    std::string getRealDir(const std::string& path);
    std::string getRealPath(const std::string& path);
    int64_t getFileTime(const std::string& fileName);
    std::list<std::string> listDirectoryFiles(const std::string& directoryPath = "");
    std::vector<std::string> getDirectoryFiles(const std::string& path, bool filenameOnly, bool recursive);

    bool isFileType(const std::string& fileName, const std::string& type);
    std::string guessFilePath(const std::string& fileName, const std::string& type);
    std::string resolvePath(const std::string& path);

    FileStreamPtr openFile(const std::string& fileName);
    FileStreamPtr createFile(const std::string& fileName);
    std::string readFileContents(const std::string& fileName);
    void readFileStream(const std::string& fileName, std::iostream& out);
    bool writeFileContents(const std::string& fileName, const std::string& data);
    bool writeFileContents(const std::string& fileName, const void* data, uint32_t size);
    bool makeDir(const std::string& directory);
    bool deleteFile(const std::string& fileName);

    const std::string& getWorkDir() const { return m_workDir; }
    const std::string& getWriteDir() const { return m_writeDir; }
    const std::deque<std::string>& getSearchPaths() const { return m_searchPaths; }

    void setScriptDirSource(ScriptDirSource source) { m_scriptDirSource = source; }

    // Every call that reaches the file system throws this between terminate and the next init.
    static void requireFileSystem();

    // PhysFS's text for its last error on this thread.
    static std::string lastError();

private:
    // Puts PhysFS's write directory back to the recorded one, or to none.
    void restoreWriteDir();

    std::string m_workDir;
    std::string m_writeDir;
    std::deque<std::string> m_searchPaths;
    ScriptDirSource m_scriptDirSource = nullptr;
};

extern ResourceManager g_resources;
