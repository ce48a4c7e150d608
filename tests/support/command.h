// Runs a shell command for a test and reads its standard output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace qvtest {

// The command's standard output; its exit status (or -1 when it did not exit) goes to status.
inline std::string readCommand(const std::string& command, int* status = nullptr)
{
    FILE* pipe = popen(command.c_str(), "r");
    if(!pipe)
        throw std::runtime_error("popen failed: " + command);
    std::string out;
    char buffer[65536];
    size_t n;
    while((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    const int rc = pclose(pipe);
    if(status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Runs this test program again with the environment settings in front and only the named disabled
// test; answers the "report ..." line it printed, or all it printed when there is none.
inline std::string childReport(const std::string& environment, const std::string& disabledTest)
{
    const std::string out = readCommand(environment + " /proc/" + std::to_string(getpid()) +
                                        "/exe --gtest_also_run_disabled_tests --gtest_filter=" + disabledTest);
    const size_t at = out.find("report ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
}

} // namespace qvtest
