// Logging: prefixes, outputs, history, the deferred script callback and the fatal exit.
#include "core/logger.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/eventdispatcher.h"
#include "os/platform.h"
#include "stdext/time.h"

namespace {

constexpr std::size_t kMaxHistory = 1000;

const char* const kPrefixes[] = {"", "", "WARNING: ", "ERROR: ", "FATAL ERROR: "};

} // namespace

// Built during static initialisation, so on the main thread.
Logger::Logger() : m_mainThread(std::this_thread::get_id()) {}

void Logger::log(Fw::LogLevel level, const std::string& text)
{
    Lock lock(*this);
    if(level <= Fw::LogDebug || level > Fw::LogFatal || m_ignoreLogs)
        return;

    std::string message = kPrefixes[level];
    message += text;

    std::cout << message << std::endl;
    if(m_logFile.good())
        m_logFile << message << std::endl;

    const uint32_t when = static_cast<uint32_t>(stdext::time());
    m_history.push_back(LogMessage{level, message, when});
    if(m_history.size() > kMaxHistory)
        m_history.pop_front();

    if(m_onLog) {
        // The callback runs from the main thread's dispatcher, never inside the log call.
        g_dispatcher.postEvent([this, level, message, when] { runOnLog(level, message, when); });
    }

    if(level == Fw::LogFatal)
        exitFatal(text);
}

void Logger::runOnLog(Fw::LogLevel level, const std::string& message, int64_t when)
{
    OnLogCallback onLog;
    {
        Lock lock(*this);
        onLog = m_onLog;
    }
    // Called outside the mutex: a callback that waits for the worker thread must not
    // hold up the worker's own log calls.
    if(onLog)
        onLog(level, message, when);
}

void Logger::exitFatal(const std::string& text)
{
    if(m_fatalBox) {
        m_fatalBox(text);
    } else {
        std::fprintf(stderr, "FATAL ERROR\n%s\n", text.c_str());
        std::fflush(stderr);
    }
    m_ignoreLogs = true;
    std::cout.flush();
    if(m_logFile.is_open())
        m_logFile.flush();

    // Other threads that wait for the logger see the ignore flag and return.
    const int depth = m_lockDepth;
    m_lockDepth = 0;
    for(int i = 0; i < depth; ++i)
        m_mutex.unlock();

    // Global destructors run only from the main thread: from a worker they would run
    // while the main thread goes on, and the worker dispatcher would join the very
    // thread that is exiting.
    if(std::this_thread::get_id() == m_mainThread)
        std::exit(-1);
    std::_Exit(-1);
}

void Logger::logWithLocation(Fw::LogLevel level, const std::string& text, const std::string& location)
{
    Lock lock(*this);

    std::string name = location.substr(0, location.find('('));
    const std::size_t blank = name.rfind(' ');
    if(blank != std::string::npos)
        name.erase(0, blank + 1);

    std::string line = text;
    if(!name.empty()) {
        // The Lua state belongs to the main thread.
        if(m_scriptTraceback && std::this_thread::get_id() == m_mainThread)
            line += m_scriptTraceback();
        line += g_platform.traceback(name, 1, 32);
    }
    log(level, line);
}

void Logger::setLogFile(const std::string& path)
{
    Lock lock(*this);
    // A new file replaces the one that is open.
    if(m_logFile.is_open())
        m_logFile.close();
    m_logFilePath[0] = '\0';
    m_logFile.clear();
    m_logFile.open(path, std::ios::out | std::ios::app);
    if(!m_logFile.is_open() || !m_logFile.good()) {
        m_logFile.close();
        m_logFile.setstate(std::ios::failbit);
        log(Fw::LogError, stdext::format("Unable to save log to '%s'", path));
        return;
    }
    if(path.size() < sizeof(m_logFilePath)) {
        path.copy(m_logFilePath, path.size());
        m_logFilePath[path.size()] = '\0';
    }
    m_logFile.flush();
}

void Logger::fireOldMessages()
{
    Lock lock(*this);
    if(!m_onLog)
        return;
    // Copies: the callback may log, which changes the history, or replace itself.
    const OnLogCallback onLog = m_onLog;
    const std::deque<LogMessage> history = m_history;
    for(const LogMessage& message : history)
        onLog(message.level, message.message, message.when);
}

void Logger::setOnLog(OnLogCallback onLog)
{
    Lock lock(*this);
    m_onLog = std::move(onLog);
}

void Logger::setScriptTraceback(ScriptTraceback traceback)
{
    Lock lock(*this);
    m_scriptTraceback = traceback;
}
