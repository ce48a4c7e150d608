// Framework script API: the global helper functions, g_platform and g_app.
#include "scriptapi/frameworkgroups.h"

#include "app/graphicalapplication.h"
#include "lua/luabinder.h"
#include "os/platform.h"
#include "stdext/cast.h"
#include "stdext/color.h"
#include "stdext/net.h"
#include "stdext/point.h"
#include "stdext/rect.h"
#include "stdext/size.h"
#include "stdext/string.h"

// Registers the global helper functions and the tables for the platform and the application. The
// helpers are stateless lambdas over stdext that turn text into geometry, colors or addresses and
// back, while the two tables forward to the global objects g_platform and g_app. The g_app table
// is filled in two steps, the general functions first and the frame rate and input functions
// later, so the second step needs the first to have run.
void frameworkapi::registerGlobalFunctions()
{
    // Text to geometry never raises: a bad text reports "CAST ERROR: " and gives the default.
    addGlobalBinding("torect", [](const std::string& text) { return stdext::cast_or_default<Rect>(text, Rect()); });
    // The fallback is a default-constructed Point, so a script cannot tell a malformed text from
    // one that really describes that value by looking at the result alone.
    addGlobalBinding("topoint", [](const std::string& text) { return stdext::cast_or_default<Point>(text, Point()); });
    // The fallback here is white and not a default-constructed Color, so a mistyped color still
    // gives a defined, visible value.
    addGlobalBinding("tocolor",
                     [](const std::string& text) { return stdext::cast_or_default<Color>(text, Color::white); });
    addGlobalBinding("tosize", [](const std::string& text) { return stdext::cast_or_default<Size>(text, Size()); });
    // The four functions from here on go the other way and use the plain cast without a fallback,
    // since they start from a value that is already typed.
    addGlobalBinding("recttostring", [](const Rect& rect) { return stdext::cast<std::string>(rect); });
    addGlobalBinding("pointtostring", [](const Point& point) { return stdext::cast<std::string>(point); });
    addGlobalBinding("colortostring", [](const Color& color) { return stdext::cast<std::string>(color); });
    addGlobalBinding("sizetostring", [](const Size& size) { return stdext::cast<std::string>(size); });
    // Addresses travel through scripts as unsigned 32-bit numbers. This function and stringtoip
    // are the two directions of that conversion, and listSubnetAddresses takes its address in the
    // same numeric type.
    addGlobalBinding("iptostring", [](const uint32_t& ip) { return stdext::ip_to_string(ip); });
    addGlobalBinding("stringtoip", [](const std::string& text) { return stdext::string_to_ip(text); });
    // The prefix is an 8-bit unsigned value and is handed on together with the address as
    // received; the list that comes back is returned to the script.
    addGlobalBinding("listSubnetAddresses", [](const uint32_t& address, const uint8_t& prefix) {
        return stdext::list_subnet_addresses(address, prefix);
    });
    // The stdext function changes its argument in place, but the script's text arrives as a const
    // reference, so the work is done on a copy.
    addGlobalBinding("ucwords", [](const std::string& text) {
        std::string words = text;
        // Works on the copy, which is then returned; the caller's own string keeps its old
        // content.
        stdext::ucwords(words);
        return words;
    });
}

// Gives scripts process, file and system queries, each running on the one g_platform object.
void frameworkapi::registerPlatform()
{
    g_lua.registerSingletonClass("g_platform");
    addSingletonBinding("g_platform", "spawnProcess", &Platform::spawnProcess, &g_platform);
    addSingletonBinding("g_platform", "getProcessId", &Platform::getProcessId, &g_platform);
    addSingletonBinding("g_platform", "isProcessRunning", &Platform::isProcessRunning, &g_platform);
    addSingletonBinding("g_platform", "copyFile", &Platform::copyFile, &g_platform);
    // The g_resources table has a fileExists too, but that one calls ResourceManager and this one
    // calls Platform. They are separate lookups, so scripts must choose the table that fits the
    // path they hold.
    addSingletonBinding("g_platform", "fileExists", &Platform::fileExists, &g_platform);
    addSingletonBinding("g_platform", "removeFile", &Platform::removeFile, &g_platform);
    addSingletonBinding("g_platform", "killProcess", &Platform::killProcess, &g_platform);
    addSingletonBinding("g_platform", "getTempPath", &Platform::getTempPath, &g_platform);
    addSingletonBinding("g_platform", "openUrl", &Platform::openUrl, &g_platform);
    addSingletonBinding("g_platform", "getCPUName", &Platform::getCPUName, &g_platform);
    addSingletonBinding("g_platform", "getTotalSystemMemory", &Platform::getTotalSystemMemory, &g_platform);
    addSingletonBinding("g_platform", "getOSName", &Platform::getOSName, &g_platform);
    addSingletonBinding("g_platform", "getFileModificationTime", &Platform::getFileModificationTime, &g_platform);
}

// Creates the g_app table and gives it the functions that come from the Application base class. It
// must run before registerApplicationPanes, which adds to the same table.
void frameworkapi::registerApplication()
{
    g_lua.registerSingletonClass("g_app");
    // The member pointers name Application although g_app also serves GraphicalApplication methods
    // further down; the object's address converts to the base class, so both kinds can share one
    // table.
    addSingletonBinding("g_app", "setName", &Application::setName, &g_app);
    addSingletonBinding("g_app", "setCompactName", &Application::setCompactName, &g_app);
    addSingletonBinding("g_app", "setVersion", &Application::setVersion, &g_app);
    addSingletonBinding("g_app", "isRunning", &Application::isRunning, &g_app);
    addSingletonBinding("g_app", "isStopping", &Application::isStopping, &g_app);
    addSingletonBinding("g_app", "getName", &Application::getName, &g_app);
    addSingletonBinding("g_app", "getCompactName", &Application::getCompactName, &g_app);
    addSingletonBinding("g_app", "getVersion", &Application::getVersion, &g_app);
    addSingletonBinding("g_app", "getBuildCompiler", &Application::getBuildCompiler, &g_app);
    addSingletonBinding("g_app", "getBuildDate", &Application::getBuildDate, &g_app);
    addSingletonBinding("g_app", "getBuildRevision", &Application::getBuildRevision, &g_app);
    addSingletonBinding("g_app", "getBuildCommit", &Application::getBuildCommit, &g_app);
    addSingletonBinding("g_app", "getBuildType", &Application::getBuildType, &g_app);
    addSingletonBinding("g_app", "getBuildArch", &Application::getBuildArch, &g_app);
    addSingletonBinding("g_app", "getOs", &Application::getOs, &g_app);
    addSingletonBinding("g_app", "getStartupOptions", &Application::getStartupOptions, &g_app);
    addSingletonBinding("g_app", "exit", &Application::exit, &g_app);
}

// Adds the functions that exist only at the GraphicalApplication level.
void frameworkapi::registerApplicationPanes()
{
    // No registerSingletonClass call precedes this, because the table already exists from
    // registerApplication. The limits and the measured rates are kept apart for the foreground and
    // background panes, so a script that wants one cap for both has to set it twice.
    addSingletonBinding("g_app", "setForegroundPaneMaxFps", &GraphicalApplication::setForegroundPaneMaxFps, &g_app);
    addSingletonBinding("g_app", "setBackgroundPaneMaxFps", &GraphicalApplication::setBackgroundPaneMaxFps, &g_app);
    addSingletonBinding("g_app", "isOnInputEvent", &GraphicalApplication::isOnInputEvent, &g_app);
    addSingletonBinding("g_app", "getForegroundPaneFps", &GraphicalApplication::getForegroundPaneFps, &g_app);
    addSingletonBinding("g_app", "getBackgroundPaneFps", &GraphicalApplication::getBackgroundPaneFps, &g_app);
    addSingletonBinding("g_app", "getForegroundPaneMaxFps", &GraphicalApplication::getForegroundPaneMaxFps, &g_app);
    addSingletonBinding("g_app", "getBackgroundPaneMaxFps", &GraphicalApplication::getBackgroundPaneMaxFps, &g_app);
}
