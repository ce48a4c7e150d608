// Script API of the application frame: the g_app table, bound here because the frame sits above scriptapi.
#include "app/appapi.h"

#include "app/graphicalapplication.h"
#include "scriptapi/bindingtable.h"

// Fills the script table g_app with methods of the one application object, so scripts can name the
// program, read its state and build data, and ask it to exit. Application::start() hands both
// functions to registerFrameworkLuaApi() as callbacks. This one creates the table and the other
// adds the pane calls to it, so this one must run first.
void registerAppApi()
{
    // exit is virtual, so a call through its pointer still reaches an override in a derived class.
    bindSingleton<"g_app", g_app>({
        {"setName", &Application::setName},
        {"setCompactName", &Application::setCompactName},
        {"setVersion", &Application::setVersion},
        {"isRunning", &Application::isRunning},
        {"isStopping", &Application::isStopping},
        {"getName", &Application::getName},
        {"getCompactName", &Application::getCompactName},
        {"getVersion", &Application::getVersion},
        {"getBuildCompiler", &Application::getBuildCompiler},
        {"getBuildDate", &Application::getBuildDate},
        {"getBuildRevision", &Application::getBuildRevision},
        {"getBuildCommit", &Application::getBuildCommit},
        {"getBuildType", &Application::getBuildType},
        {"getBuildArch", &Application::getBuildArch},
        {"getOs", &Application::getOs},
        {"getStartupOptions", &Application::getStartupOptions},
        {"exit", &Application::exit},
    });
}

// Filed into the same table later, after the core classes.
void registerAppPanesApi()
{
    // A foreground maximum of 0 makes canCacheForeground() false, so both panes are then drawn in
    // one pass.
    extendSingleton<"g_app", g_app>({
        {"setForegroundPaneMaxFps", &GraphicalApplication::setForegroundPaneMaxFps},
        {"setBackgroundPaneMaxFps", &GraphicalApplication::setBackgroundPaneMaxFps},
        {"isOnInputEvent", &GraphicalApplication::isOnInputEvent},
        {"getForegroundPaneFps", &GraphicalApplication::getForegroundPaneFps},
        {"getBackgroundPaneFps", &GraphicalApplication::getBackgroundPaneFps},
        {"getForegroundPaneMaxFps", &GraphicalApplication::getForegroundPaneMaxFps},
        {"getBackgroundPaneMaxFps", &GraphicalApplication::getBackgroundPaneMaxFps},
    });
}
