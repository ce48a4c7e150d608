// The framework registrar: every framework table, class and global function, in declaration order.
#include "scriptapi/frameworkapi.h"
#include "scriptapi/frameworkgroups.h"

void registerFrameworkLuaApi()
{
    frameworkapi::registerGlobalFunctions();
    frameworkapi::registerPlatform();
    frameworkapi::registerApplication();
    frameworkapi::registerCrypt();
    frameworkapi::registerClock();
    frameworkapi::registerConfigs();
    frameworkapi::registerLogger();
    frameworkapi::registerModules();
    frameworkapi::registerDispatcher();
    frameworkapi::registerResources();
    frameworkapi::registerCoreClasses();
    frameworkapi::registerApplicationPanes();
}
