// Crash report for fatal processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL).
#pragma once

#include <string_view>

// Installs the report writer for the fatal signals on an alternate signal stack of the calling
// thread. The name and version go into the report's header, which is formatted here, ahead of any
// crash, because the writer may only use async-signal-safe calls. logFilePath, when given, names
// the open log file (or gives an empty text) and is called from the signal handler, so it must be
// async-signal-safe too; the report is appended there as well.
using CrashLogFilePath = const char* (*)();
void installCrashHandler(std::string_view appName, std::string_view appVersion, CrashLogFilePath logFilePath = nullptr);
