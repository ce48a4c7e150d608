// The framework registrar's groups, each in its own translation unit so that the bindings build in parallel.
#pragma once

namespace frameworkapi {

void registerGlobalFunctions();
void registerPlatform();
void registerApplication();
void registerCrypt();
void registerClock();
void registerConfigs();
void registerLogger();
void registerModules();
void registerDispatcher();
void registerResources();
void registerCoreClasses();
void registerApplicationPanes();

} // namespace frameworkapi
