// The framework registrar: each subsystem's group in its fixed place of the order.
#include "scriptapi/frameworkapi.h"

#include "lua/luabinder.h"
#include "scriptapi/clockapi.h"
#include "scriptapi/configsapi.h"
#include "scriptapi/cryptapi.h"
#include "scriptapi/dispatcherapi.h"
#include "scriptapi/globalsapi.h"
#include "scriptapi/graphicsapi.h"
#include "scriptapi/loggerapi.h"
#include "scriptapi/modulesapi.h"
#include "scriptapi/platformapi.h"
#include "scriptapi/resourcesapi.h"
#include "scriptapi/soundsapi.h"
#include "scriptapi/texturesapi.h"
#include "scriptapi/uiwidgetapi.h"
#include "scriptapi/windowapi.h"
#include "ui/uianchorlayout.h"
#include "ui/uiwidget.h"

// A class's base must exist when the class is declared, so bases come first.
void registerFrameworkLuaApi(const AppLuaApi& app)
{
    registerGlobalsApi();

    registerPlatformApi();
    app.application();
    registerCryptApi();
    registerClockApi();
    registerConfigsApi();
    registerLoggerApi();
    registerModulesApi();
    registerDispatcherApi();
    registerResourcesApi();

    registerConfigClass();
    registerModuleClass();
    registerEventClasses();

    app.panes();

    registerWindowApi();
    registerMouseApi();
    registerGraphicsApi();
    registerTexturesApi();

    // To come here, in this order: g_ui; g_fonts, g_particles.
    registerUIWidgetClass();
    // Declared so that a widget's layout can reach scripts; their functions come with the layout API,
    // the other layouts and UITextEdit between them.
    declareLuaClass<UILayout, LuaObject>();
    declareLuaClass<UIAnchorLayout, UILayout>();
    registerShaderProgramClasses();
    // To come here: the particle classes; the network classes.
    registerSoundsApi();
}
