// Script API of the resource file system: the g_resources table.
#include "scriptapi/resourcesapi.h"

#include "core/resourcemanager.h"
#include "scriptapi/bindingtable.h"

// Opens the g_resources file system to scripts: rows that set up search paths and the write
// directory, rows that resolve and list paths, and rows that read, write and delete files. They
// share one global ResourceManager, so a write directory set by one script is in force for the
// next caller too.
void registerResourcesApi()
{
    // A row takes a bare member pointer where the name has one form. writeFileContents has two, so
    // its address alone would be ambiguous and a lambda makes the choice; another member that
    // gains an overload will need a choice made in its row too.
    bindSingleton<"g_resources", g_resources>({
        {"addSearchPath", &ResourceManager::addSearchPath},
        {"setupUserWriteDir", &ResourceManager::setupUserWriteDir},
        {"setWriteDir", &ResourceManager::setWriteDir},
        {"searchAndAddPackages", &ResourceManager::searchAndAddPackages},
        {"removeSearchPath", &ResourceManager::removeSearchPath},
        {"fileExists", &ResourceManager::fileExists},
        {"directoryExists", &ResourceManager::directoryExists},
        {"getRealDir", &ResourceManager::getRealDir},
        {"getWorkDir", &ResourceManager::getWorkDir},
        {"getUserDir", &ResourceManager::getUserDir},
        {"getWriteDir", &ResourceManager::getWriteDir},
        {"getSearchPaths", &ResourceManager::getSearchPaths},
        {"getRealPath", &ResourceManager::getRealPath},
        {"listDirectoryFiles", &ResourceManager::listDirectoryFiles},
        {"getDirectoryFiles", &ResourceManager::getDirectoryFiles},
        {"readFileContents", &ResourceManager::readFileContents},
        // The overload for texts; the one for raw memory is native only.
        {"writeFileContents", [](const std::string& fileName,
                                 const std::string& data) { return g_resources.writeFileContents(fileName, data); }},
        {"guessFilePath", &ResourceManager::guessFilePath},
        {"isFileType", &ResourceManager::isFileType},
        {"getFileTime", &ResourceManager::getFileTime},
        {"makeDir", &ResourceManager::makeDir},
        {"deleteFile", &ResourceManager::deleteFile},
        {"resolvePath", &ResourceManager::resolvePath},
    });
}
