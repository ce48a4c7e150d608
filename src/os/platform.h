// Operating-system services: processes, real files, directories, web addresses and machine facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Stateless; every operation reports failure through its result and never throws.
// Paths and texts are UTF-8.
class Platform {
public:
    // Replaces the list with the process's own command line.
    void processArgs(std::vector<std::string>& args);
    // Starts the program directly with the given arguments (no shell involved).
    bool spawnProcess(const std::string& program, const std::vector<std::string>& args);
    int getProcessId();
    // Look a top-level window up by its window class through the X server.
    bool isProcessRunning(const std::string& windowClass);
    bool killProcess(const std::string& windowClass);
    std::string getTempPath();
    std::string getCurrentDir();
    bool copyFile(const std::string& from, const std::string& to);
    bool fileExists(const std::string& path);
    bool removeFile(const std::string& path);
    // 100-nanosecond intervals since 1601-01-01 UTC; 0 when the file cannot be examined.
    uint64_t getFileModificationTime(const std::string& path);
    void openUrl(std::string url);
    std::string getCPUName();
    double getTotalSystemMemory();
    std::string getOSName();
    // The native part of a log location.
    std::string traceback(const std::string& where, int level = 1, int maxDepth = 32);
};

extern Platform g_platform;
