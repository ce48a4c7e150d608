// The program's log: standard output, an optional log file, a history and a script callback.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "stdext/format.h"

namespace Fw {

enum LogLevel {
    LogDebug = 0,
    LogInfo,
    LogWarning,
    LogError,
    LogFatal
};

} // namespace Fw

struct LogMessage {
    Fw::LogLevel level;
    std::string message;
    uint32_t when;
};

class Logger {
public:
    using OnLogCallback = std::function<void(Fw::LogLevel, const std::string&, int64_t)>;
    // Filled by the Lua engine: the script traceback while a script is calling
    // into the program, an empty text otherwise.
    using ScriptTraceback = std::string (*)();

    Logger();

    // Callable from any thread.
    void log(Fw::LogLevel level, const std::string& text);
    // location is what the compiler names the calling function (__PRETTY_FUNCTION__).
    void logWithLocation(Fw::LogLevel level, const std::string& text, const std::string& location);
    void setLogFile(const std::string& path);
    // Hands the history to the log callback on the calling thread, outside the mutex; does
    // nothing when called from inside the callback.
    void fireOldMessages();
    // Tests that count messages in the process-wide history start from an empty one.
    void clearHistory();
    void setOnLog(OnLogCallback onLog);
    void setScriptTraceback(ScriptTraceback traceback);
    // Shows a fatal message to the user before the process ends; without one it goes to standard error.
    using FatalBox = void (*)(const std::string& text);
    void setFatalBox(FatalBox box) { m_fatalBox = box; }
    // The open log file's path, or an empty text; kept in plain memory so that
    // the crash handler can append its report from a signal handler.
    const char* logFilePath() const { return m_logFilePath; }

    void debug(const std::string& text) { log(Fw::LogDebug, text); }
    void info(const std::string& text) { log(Fw::LogInfo, text); }
    void warning(const std::string& text) { log(Fw::LogWarning, text); }
    void error(const std::string& text) { log(Fw::LogError, text); }
    void fatal(const std::string& text) { log(Fw::LogFatal, text); }

    // printf-style forms: the text is formatted first, then logged.
    template<class... Args>
    requires(sizeof...(Args) > 0) void debug(const char* fmt, const Args&... args)
    {
        log(Fw::LogDebug, stdext::format(fmt, args...));
    }
    template<class... Args>
    requires(sizeof...(Args) > 0) void info(const char* fmt, const Args&... args)
    {
        log(Fw::LogInfo, stdext::format(fmt, args...));
    }
    template<class... Args>
    requires(sizeof...(Args) > 0) void warning(const char* fmt, const Args&... args)
    {
        log(Fw::LogWarning, stdext::format(fmt, args...));
    }
    template<class... Args>
    requires(sizeof...(Args) > 0) void error(const char* fmt, const Args&... args)
    {
        log(Fw::LogError, stdext::format(fmt, args...));
    }
    template<class... Args>
    requires(sizeof...(Args) > 0) void fatal(const char* fmt, const Args&... args)
    {
        log(Fw::LogFatal, stdext::format(fmt, args...));
    }

private:
    // Counts how deep the owning thread holds the mutex, so a fatal message can
    // release it entirely before the process exits.
    class Lock {
    public:
        explicit Lock(Logger& logger) : m_logger(logger)
        {
            logger.m_mutex.lock();
            ++logger.m_lockDepth;
        }
        ~Lock()
        {
            --m_logger.m_lockDepth;
            m_logger.m_mutex.unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Logger& m_logger;
    };

    [[noreturn]] void exitFatal(const std::string& text);
    void runOnLog(Fw::LogLevel level, const std::string& message, int64_t when);

    std::recursive_mutex m_mutex;
    int m_lockDepth = 0;
    std::deque<LogMessage> m_history;
    std::size_t m_historyBytes = 0;
    OnLogCallback m_onLog;
    ScriptTraceback m_scriptTraceback = nullptr;
    FatalBox m_fatalBox = nullptr;
    std::ofstream m_logFile;
    char m_logFilePath[4096] = {};
    bool m_ignoreLogs = false;
    std::thread::id m_mainThread;
};

extern Logger g_logger;

// Log with the calling native function's name attached.
#define QV_TRACE_DEBUG(text) g_logger.logWithLocation(Fw::LogDebug, text, __PRETTY_FUNCTION__)
#define QV_TRACE_INFO(text) g_logger.logWithLocation(Fw::LogInfo, text, __PRETTY_FUNCTION__)
#define QV_TRACE_WARNING(text) g_logger.logWithLocation(Fw::LogWarning, text, __PRETTY_FUNCTION__)
#define QV_TRACE_ERROR(text) g_logger.logWithLocation(Fw::LogError, text, __PRETTY_FUNCTION__)
