// The framework registrar: each subsystem's group in its fixed place of the order.
#include "scriptapi/frameworkapi.h"

#include "scriptapi/clockapi.h"
#include "scriptapi/configsapi.h"
#include "scriptapi/cryptapi.h"
#include "scriptapi/dispatcherapi.h"
#include "scriptapi/fontsapi.h"
#include "scriptapi/globalsapi.h"
#include "scriptapi/graphicsapi.h"
#include "scriptapi/layoutsapi.h"
#include "scriptapi/loggerapi.h"
#include "scriptapi/modulesapi.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/particlesapi.h"
#include "scriptapi/platformapi.h"
#include "scriptapi/resourcesapi.h"
#include "scriptapi/soundsapi.h"
#include "scriptapi/texturesapi.h"
#include "scriptapi/uiapi.h"
#include "scriptapi/uitexteditapi.h"
#include "scriptapi/uiwidgetapi.h"
#include "scriptapi/windowapi.h"

// A class's base must exist when the class is declared, so bases come first.
void registerFrameworkLuaApi(const AppLuaApi& app)
{
    registerGlobalsApi();

    // The singleton tables of the core come first, then the core classes, then the window,
    // graphics and widget groups.
    registerPlatformApi();
    // Called through the pointer with no null check, so the caller must fill both fields of
    // AppLuaApi.
    app.application();
    registerCryptApi();
    registerClockApi();
    registerConfigsApi();
    registerLoggerApi();
    registerModulesApi();
    registerDispatcherApi();
    registerResourcesApi();

    // This call and the next two declare the classes whose managers got their tables above, namely
    // g_configs, g_modules and g_dispatcher.
    registerConfigClass();
    registerModuleClass();
    registerEventClasses();

    // Adds to the g_app table, so it depends on app.application() having run earlier in this
    // function.
    app.panes();

    registerWindowApi();
    registerMouseApi();
    registerGraphicsApi();
    registerTexturesApi();
    registerUIApi();
    registerFontsApi();
    registerParticlesApi();
    registerUIWidgetClass();
    registerLayoutClasses();
    registerUITextEditClass();
    registerShaderProgramClasses();
    registerParticleClasses();
    registerNetworkClasses();
    registerSoundsApi();
}
