// The program entry: names the application, starts it and the client, runs "init.lua" and the frame loop.
#include "app/client.h"
#include "app/graphicalapplication.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv, argv + argc);

    g_app.setName("Tavirn");
    g_app.setCompactName("qvclient");
    g_app.setVersion("0.6.3");

    g_app.start(args);
    Client::init(args);

    if(!g_resources.discoverWorkDir("init.lua", g_app.getCompactName()))
        g_logger.fatal("Unable to find work directory, the application cannot be initialized.");
    if(!g_lua.runScript("init.lua"))
        g_logger.fatal("Unable to run script init.lua!");

    g_app.run();
    g_app.stopScripts();
    Client::terminate();
    g_app.release();
    return 0;
}
