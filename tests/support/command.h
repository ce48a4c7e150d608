// Runs a shell command for a test and reads its standard output.
#pragma once

#include <sys/wait.h>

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

} // namespace qvtest
