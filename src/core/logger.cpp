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
// Large messages must not pin much memory; the newest message is kept whatever its size.
constexpr std::size_t kMaxHistoryBytes = 1 << 20;

const char* const kPrefixes[] = {"", "", "WARNING: ", "ERROR: ", "FATAL ERROR: "};

// How deep this thread is inside the script log callback. Messages it logs meanwhile are not
// handed to the callback, so a failing callback, whose failure is logged, cannot feed itself.
thread_local int t_onLogDepth = 0;

struct InOnLog {
    InOnLog() { ++t_onLogDepth; }
    ~InOnLog() { --t_onLogDepth; }
    InOnLog(const InOnLog&) = delete;
    InOnLog& operator=(const InOnLog&) = delete;
};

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
    m_historyBytes += message.size();
    while(m_history.size() > kMaxHistory || (m_historyBytes > kMaxHistoryBytes && m_history.size() > 1)) {
        m_historyBytes -= m_history.front().message.size();
        m_history.pop_front();
    }

    if(m_onLog && t_onLogDepth == 0) {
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
    if(onLog) {
        InOnLog inOnLog;
        onLog(level, message, when);
    }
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
    // From inside the callback this would call it again for every message, at every level.
    if(t_onLogDepth > 0)
        return;
    OnLogCallback onLog;
    std::deque<LogMessage> history;
    {
        Lock lock(*this);
        if(!m_onLog)
            return;
        // Copies, called outside the mutex: the callback may log, replace itself or wait for
        // a worker thread that logs.
        onLog = m_onLog;
        history = m_history;
    }
    InOnLog inOnLog;
    for(const LogMessage& message : history)
        onLog(message.level, message.message, message.when);
}

void Logger::clearHistory()
{
    Lock lock(*this);
    m_history.clear();
    m_historyBytes = 0;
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
