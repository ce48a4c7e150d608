// The application frame: start-up, polling, closing, script shutdown and final release.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// Holds the program's identity and life-cycle flags, and gives the base steps that a derived
// application extends. start() brings up the services and scripts, run() loops over poll(), then
// stopScripts() and release() take things down in that order. close() asks the scripts first and
// may lead to exit(), which only raises a flag that the loop checks.
class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    virtual void start(std::vector<std::string>& args);
    virtual void stopScripts();
    virtual void release();
    // An implementation must keep m_running true while it loops, because takeCloseRequest() drops
    // requests otherwise, and must return once isStopping() is true.
    virtual void run() = 0;
    virtual void poll();
    virtual void exit();
    virtual void close();

    void setName(const std::string& name) { m_name = name; }
    // Only stores the name; start() passes it on to g_crypt, so set it before then.
    void setCompactName(const std::string& compactName) { m_compactName = compactName; }
    void setVersion(const std::string& version) { m_version = version; }

    const std::string& getName() const { return m_name; }
    const std::string& getCompactName() const { return m_compactName; }
    const std::string& getVersion() const { return m_version; }
    const std::string& getStartupOptions() const { return m_startupOptions; }

    // Read from any thread, also by the termination-signal handler.
    bool isRunning() const { return m_running.load(std::memory_order_relaxed); }
    // Relaxed order is enough, as the flag publishes no other data.
    bool isStopping() const { return m_stopping.load(std::memory_order_relaxed); }
    bool isTerminated() const { return m_terminated.load(std::memory_order_relaxed); }

    std::string getBuildCompiler() const { return QV_BUILD_COMPILER; }
    std::string getBuildDate() const { return QV_BUILD_DATE; }
    std::string getBuildRevision() const { return QV_BUILD_REVISION; }
    std::string getBuildCommit() const { return QV_BUILD_COMMIT; }
    std::string getBuildType() const { return QV_BUILD_TYPE; }
    std::string getBuildArch() const { return QV_BUILD_ARCH; }
    // Called while the global objects are being built, to construct g_features, so it must not
    // depend on start().
    std::string getOs() const { return "linux"; }

protected:
    // Turns a termination signal caught since the last poll into the one close request.
    void takeCloseRequest();

    std::string m_name = "application";
    std::string m_compactName = "app";
    std::string m_version = "none";
    std::string m_startupOptions;
    std::atomic<bool> m_running{false};
    // Raised by exit() after onExit has run, and lowered again when the frame loop ends.
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_terminated{false};
};
