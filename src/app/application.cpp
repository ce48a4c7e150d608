// The application frame: start-up, polling, closing, script shutdown and final release.
#include "app/graphicalapplication.h"

#include "app/appapi.h"
#include "core/asyncdispatcher.h"
#include "core/configmanager.h"
#include "core/crypt.h"
#include "core/event.h"
#include "core/eventdispatcher.h"
#include "core/logger.h"
#include "core/modulemanager.h"
#include "core/resourcemanager.h"
#include "lua/luavaluecasts.h"
#include "net/connection.h"
#include "os/crashhandler.h"
#include "os/platform.h"
#include "scriptapi/frameworkapi.h"

#include <signal.h>

#include <iostream>
#include <locale>

namespace {

// The handler may run on any thread and only touches these lock-free flags.
std::atomic<bool> signalHandled{false};
// Carries the request from the signal handler to takeCloseRequest(), which clears it as it reads
// it.
std::atomic<bool> closeRequested{false};

void terminationSignal(int sig)
{
    if(sig != SIGINT && sig != SIGTERM)
        return;
    // The exchange comes last, so a signal ignored because the program is stopping does not use up
    // signalHandled.
    if(g_app.isStopping() || g_app.isTerminated() || signalHandled.exchange(true))
        return;
    closeRequested.store(true);
}

// Also takes SIG_DFL, with which release() gives both signals back their default action.
void setTerminationHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    // Lets system calls that a signal interrupts resume, where they support it, instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

void Application::start(std::vector<std::string>& args)
{
    setTerminationHandler(terminationSignal);
    installCrashHandler(m_name, m_version, [] { return g_logger.logFilePath(); });

    std::locale locale;
    std::cout.imbue(locale);
    std::cerr.imbue(locale);
    std::clog.imbue(locale);

    g_platform.processArgs(args);
    g_asyncDispatcher.spawnThread();

    std::string options;
    // Skips args[0], the program itself. Arguments "app", "-x", "-y" give " -x -y", with a leading
    // space.
    for(size_t i = 1; i < args.size(); ++i)
        options += " " + args[i];
    if(!options.empty())
        g_logger.info("Startup options: %s", options);
    m_startupOptions = options;

    g_configs.init();
    g_resources.init(args.empty() ? nullptr : args[0].c_str());
    g_crypt.setCompactName(m_compactName);
    g_lua.init();
    // Comes after g_lua.init(), since the tables need an open Lua state.
    registerFrameworkLuaApi({.application = registerAppApi, .panes = registerAppPanesApi});
}

// onTerminate runs while the modules are still loaded.
void Application::stopScripts()
{
    g_lua.callGlobalField("g_app", "onTerminate");
    g_modules.unloadModules();
    g_modules.clear();
    g_lua.collectGarbage();
    // Gives events queued during unloading a last turn. The workers are joined next, so no job is
    // still running when the dispatcher shuts down.
    poll();
    g_asyncDispatcher.stop();
    g_dispatcher.shutdown();
}

void Application::release()
{
    Connection::terminate();
    g_configs.terminate();
    g_resources.terminate();
    g_lua.terminate();
    // Set before the default handlers return, so a signal in between is ignored.
    // GraphicalApplication::release() clears it again until its devices are gone.
    m_terminated = true;
    setTerminationHandler(SIG_DFL);
}

// The network is polled on both sides of the dispatcher, so work that events hand to connections
// need not wait for the next round.
void Application::poll()
{
    takeCloseRequest();
    Connection::poll();
    g_dispatcher.poll();
    Connection::poll();
}

void Application::exit()
{
    g_lua.callGlobalField("g_app", "onExit");
    m_stopping = true;
}

void Application::close()
{
    g_lua.getGlobalField("g_app", "onClose");
    // Leaves its results on the Lua stack. Only a true value on top keeps the program running; a
    // handler that returns nothing gives 0 and leads to exit().
    int results = g_lua.callEventHandler(0, -1);
    bool keepRunning = results > 0 && g_lua.toBoolean(-1);
    g_lua.pop(results);
    if(!keepRunning)
        exit();
}

void Application::takeCloseRequest()
{
    // A signal that came after the loop ended is dropped: the scripts are being shut down.
    if(!closeRequested.exchange(false) || !isRunning() || isStopping())
        return;
    // Queued rather than called here, so the scripts' onClose runs as a dispatcher event. close()
    // is virtual and also marks the input-event state.
    g_dispatcher.addEvent([] { g_app.close(); });
}
