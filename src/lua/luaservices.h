// What the script engine needs from the program above it: a log and the script files.
#pragma once

#include <list>
#include <string>

// Handed to the engine at start-up (LuaInterface::setServices); the engine includes nothing
// of the layers that provide them. A missing entry fails clearly where it is needed.
struct LuaServices {
    void (*logError)(const std::string& message) = nullptr;
    // Must not return: the program ends.
    void (*logFatal)(const std::string& message) = nullptr;

    // Script files are virtual paths.
    std::string (*guessFilePath)(const std::string& fileName, const std::string& type) = nullptr;
    std::string (*readFileContents)(const std::string& fileName) = nullptr;
    std::list<std::string> (*listDirectoryFiles)(const std::string& directory) = nullptr;
    bool (*directoryExists)(const std::string& directory) = nullptr;
    bool (*isFileType)(const std::string& fileName, const std::string& type) = nullptr;
};
