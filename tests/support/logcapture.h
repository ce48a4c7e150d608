// What the logger gave out: its history as the script callback sees it, and a call's standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/logger.h"

namespace qvtest {

struct LoggedLine {
    Fw::LogLevel level;
    std::string message;
    int64_t when;
};

// The logger's history, oldest first, through a callback set for the walk; no callback is left set.
inline std::vector<LoggedLine> logHistory()
{
    std::vector<LoggedLine> lines;
    g_logger.setOnLog([&](Fw::LogLevel level, const std::string& message, int64_t when) {
        lines.push_back({level, message, when});
    });
    g_logger.fireOldMessages();
    g_logger.setOnLog(nullptr);
    return lines;
}

// The message of the last line logged, "" when there is none.
inline std::string lastLogged()
{
    const std::vector<LoggedLine> lines = logHistory();
    return lines.empty() ? std::string() : lines.back().message;
}

// The lines logged from the mark on (an index into the history) that contain the fragment.
inline int loggedSince(std::size_t mark, const std::string& fragment)
{
    const std::vector<LoggedLine> lines = logHistory();
    int count = 0;
    for(std::size_t i = mark; i < lines.size(); ++i)
        count += lines[i].message.find(fragment) != std::string::npos;
    return count;
}

// Runs f with standard output captured and returns what it printed.
template<class F>
std::string capturedStdout(F&& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

} // namespace qvtest
