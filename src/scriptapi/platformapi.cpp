// Script API of the OS services: the g_platform table.
#include "scriptapi/platformapi.h"

#include "os/platform.h"
#include "scriptapi/bindingtable.h"

// Gives scripts process control, file operations, URL opening and machine facts by pairing script
// names with Platform members that run on the g_platform object. Registering calls none of those
// members; they run when a script calls a row.
void registerPlatformApi()
{
    // Names the global itself as a template argument, so it needs static storage.
    bindSingleton<"g_platform", g_platform>({
        {"spawnProcess", &Platform::spawnProcess},
        {"getProcessId", &Platform::getProcessId},
        {"isProcessRunning", &Platform::isProcessRunning},
        {"copyFile", &Platform::copyFile},
        {"fileExists", &Platform::fileExists},
        {"removeFile", &Platform::removeFile},
        {"killProcess", &Platform::killProcess},
        {"getTempPath", &Platform::getTempPath},
        {"openUrl", &Platform::openUrl},
        {"getCPUName", &Platform::getCPUName},
        {"getTotalSystemMemory", &Platform::getTotalSystemMemory},
        {"getOSName", &Platform::getOSName},
        {"getFileModificationTime", &Platform::getFileModificationTime},
    });
}
