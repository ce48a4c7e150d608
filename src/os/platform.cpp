// OS services on POSIX: /proc, sysinfo, posix_spawn, std::filesystem and xdg-open.
#include "os/platform.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

// Answers questions about the process, its files and the machine through system calls, /proc and
// std::filesystem, and starts other programs. spawnProcess and openUrl share one helper, which
// builds the argument array and leaves the child to a detached waiting thread, so neither learns
// how the child ended. No state is kept between calls. Failures come back as false, zero, an empty
// text or a fallback path, or leave the caller's list untouched.
extern char** environ;

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ULL;

// True means the program was started, not that it succeeded. With searchPath a bare name is looked
// up in PATH; without it, program must be a path.
bool spawn(const std::string& program, const std::vector<std::string>& args, bool searchPath)
{
    std::vector<char*> argv;
    // Two extra slots: the program itself as argv[0] and the closing null pointer. The entries
    // borrow the text of program and args, which stay alive through the call.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for(const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if(rc != 0)
        return false;
    // Collect the child when it ends, so that it leaves no zombie behind.
    std::thread([pid] {
        int status;
        // EINTR means a signal cut the wait short and the child is still uncollected, so the wait
        // is repeated.
        while(waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

void Platform::processArgs(std::vector<std::string>& args)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if(!in)
        return;
    std::vector<std::string> parsed;
    std::string arg;
    // Each argument ends in a zero byte, so an empty argument is kept as an empty entry.
    while(std::getline(in, arg, '\0'))
        parsed.push_back(arg);
    if(parsed.empty())
        return;
    args = std::move(parsed);
}

bool Platform::spawnProcess(const std::string& program, const std::vector<std::string>& args)
{
    return spawn(program, args, false);
}

int Platform::getProcessId()
{
    return static_cast<int>(getpid());
}

std::string Platform::getTempPath()
{
    std::error_code ec;
    std::string path = std::filesystem::temp_directory_path(ec).string();
    if(ec)
        path = "/tmp";
    if(path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Platform::getCurrentDir()
{
    std::error_code ec;
    std::string path = std::filesystem::current_path(ec).string();
    // A failed lookup leaves the path empty, so the result is then "/".
    if(path.empty() || path.back() != '/')
        path += '/';
    return path;
}

bool Platform::copyFile(const std::string& from, const std::string& to)
{
    std::error_code ec;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
}

bool Platform::fileExists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a dangling link or a link to a directory gives false.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Platform::removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

uint64_t Platform::getFileModificationTime(const std::string& path)
{
    struct stat st;
    if(::stat(path.c_str(), &st) != 0)
        return 0;
    // Signed, so that times before 1970 work; those before 1601 give 0.
    const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + static_cast<int64_t>(kFileTimeEpochOffset);
    if(seconds < 0)
        return 0;
    // A second holds 10,000,000 intervals of 100 ns: 1 s and 500 ns after 1970-01-01 gives
    // 11644473601 * 10000000 + 5 = 116444736010000005.
    return static_cast<uint64_t>(seconds) * 10000000ULL + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

void Platform::openUrl(std::string url)
{
    // A text that already names its scheme is opened as it is.
    if(url.find("http://") == std::string::npos && url.find("https://") == std::string::npos)
        url.insert(0, "http://");
    // The opener would read a leading "-" as one of its own options.
    if(url.front() == '-')
        return;
    spawn("xdg-open", {url}, true);
}

std::string Platform::getCPUName()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while(std::getline(in, line)) {
        if(line.compare(0, 10, "model name") != 0)
            continue;
        const std::size_t colon = line.find(':');
        if(colon == std::string::npos)
            return std::string();
        const std::size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::string();
}

double Platform::getTotalSystemMemory()
{
    struct sysinfo info;
    if(sysinfo(&info) != 0)
        return 0;
    // totalram counts units of mem_unit bytes; multiplying as doubles avoids integer overflow.
    return static_cast<double>(info.totalram) * static_cast<double>(info.mem_unit);
}

// Not a description for display: the machine identity takes this value as one of its inputs.
std::string Platform::getOSName()
{
    return std::string();
}

std::string Platform::traceback(const std::string& where, int, int)
{
    return "\nat:\n\t[C++]: " + where;
}
