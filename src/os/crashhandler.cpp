// Crash report for fatal processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL).
#include "os/crashhandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Defined by the linker at the first byte of the executable.
extern "C" char __executable_start;

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int maxFrames = 128;
constexpr size_t symbolRoom = 254;

// Everything the writer touches is static: the heap of a crashed process may be what broke.
char headerText[4096];
size_t headerLength = 0;
char reportText[64 * 1024];
char exePath[PATH_MAX];
void* executableBase = nullptr;
char savePath[PATH_MAX + 32];
char lineText[PATH_MAX + 512];
char* demangleBuffer = nullptr;
size_t demangleCapacity = 0;
alignas(16) char alternateStack[256 * 1024];
CrashLogFilePath logFilePathSource = nullptr;

// Appends text into a fixed buffer, silently truncating what does not fit.
struct Text {
    char* data;
    size_t capacity;
    size_t length = 0;

    void put(char c)
    {
        if(length + 1 < capacity)
            data[length++] = c;
    }
    void put(const char* s)
    {
        while(*s)
            put(*s++);
    }
    void put(const char* s, size_t n)
    {
        for(size_t i = 0; i < n && s[i]; ++i)
            put(s[i]);
    }
    void dec(long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while(v);
        if(value < 0)
            put('-');
        for(int i = n; i < width; ++i)
            put('0');
        while(n)
            put(digits[--n]);
    }
    void hex(unsigned long value, int width, bool upper)
    {
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[16];
        int n = 0;
        do {
            digits[n++] = set[value & 0xF];
            value >>= 4;
        } while(value);
        for(int i = n; i < width; ++i)
            put('0');
        while(n)
            put(digits[--n]);
    }
    const char* c_str()
    {
        data[length] = '\0';
        return data;
    }
};

void writeAll(int fd, const char* data, size_t length)
{
    while(length > 0) {
        ssize_t n = ::write(fd, data, length);
        if(n < 0) {
            if(errno == EINTR)
                continue;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// An info line of the log: standard output, and the log file when one is open.
void logText(const char* data, size_t length)
{
    writeAll(STDOUT_FILENO, data, length);
    const char* logPath = logFilePathSource ? logFilePathSource() : nullptr;
    if(!logPath || !logPath[0])
        return;
    int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if(fd < 0)
        return;
    writeAll(fd, data, length);
    ::close(fd);
}

struct ExceptionName {
    unsigned long code;
    const char* name;
};

constexpr ExceptionName exceptionNames[] = {
    {0x80000001, "Guard page"},
    {0x80000002, "Datatype misalignment"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0xC0000005, "Access violation"},
    {0xC0000006, "In page error"},
    {0xC0000008, "Invalid handle"},
    {0xC000001D, "Illegal instruction"},
    {0xC0000025, "Noncontinuable exception"},
    {0xC0000026, "Invalid disposition"},
    {0xC000008C, "Array bounds exceeded"},
    {0xC000008D, "Float denormal operand"},
    {0xC000008E, "Float divide by zero"},
    {0xC000008F, "Float inexact result"},
    {0xC0000090, "Float invalid operation"},
    {0xC0000091, "Float overflow"},
    {0xC0000092, "Float stack check"},
    {0xC0000093, "Float underflow"},
    {0xC0000094, "Integer divide by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Privileged instruction"},
    {0xC00000FD, "Stack overflow"},
};

const char* exceptionName(unsigned long code)
{
    for(const ExceptionName& entry : exceptionNames)
        if(entry.code == code)
            return entry.name;
    return "Unknown exception";
}

// A fault this close to the stack pointer can only be the stack running into its guard.
bool isStackOverflow(uintptr_t faultAddress, uintptr_t stackPointer)
{
    return faultAddress + 64 * 1024 >= stackPointer && faultAddress < stackPointer + 1024 * 1024;
}

// A signal sent by a process (kill, raise) is no processor fault: it has no exception code of its
// own, so the signal number stands in for it.
unsigned long exceptionCode(int sig, const siginfo_t* info, uintptr_t stackPointer)
{
    if(info->si_code <= 0)
        return static_cast<unsigned long>(sig);
    switch(sig) {
    case SIGSEGV:
        if(isStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr), stackPointer))
            return 0xC00000FD;
        return 0xC0000005;
    case SIGBUS:
        return info->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
        switch(info->si_code) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return static_cast<unsigned long>(sig);
        }
    default:
        return static_cast<unsigned long>(sig);
    }
}

// "%b %d %Y %H:%M:%S" of the local time, with the English month names whatever the locale.
// localtime_r only takes the time-zone lock (the zone was loaded at installation); strftime would
// consult the locale.
void putDate(Text& out)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm local{};
    if(!localtime_r(&now, &local))
        gmtime_r(&now, &local);
    out.put(months[local.tm_mon % 12]);
    out.put(' ');
    out.dec(local.tm_mday, 2);
    out.put(' ');
    out.dec(local.tm_year + 1900L);
    out.put(' ');
    out.dec(local.tm_hour, 2);
    out.put(':');
    out.dec(local.tm_min, 2);
    out.put(':');
    out.dec(local.tm_sec, 2);
}

void putFrame(Text& out, int index, void* address)
{
    Dl_info info{};
    const char* module = "Unknown";
    const char* symbol = nullptr;
    uintptr_t symbolStart = 0;
    if(dladdr(address, &info) != 0) {
        if(info.dli_fname && info.dli_fname[0])
            module = info.dli_fname;
        // The executable is reported by the name it was started with; its full path is better.
        if(exePath[0] && info.dli_fbase == executableBase)
            module = exePath;
        if(info.dli_sname && info.dli_saddr) {
            symbol = info.dli_sname;
            symbolStart = reinterpret_cast<uintptr_t>(info.dli_saddr);
        }
    }
    uintptr_t addr = reinterpret_cast<uintptr_t>(address);

    out.put("    ");
    out.dec(index);
    out.put(": ");
    out.put(module);
    if(symbol) {
        int status = -1;
        size_t length = demangleCapacity;
        char* demangled = demangleBuffer ? abi::__cxa_demangle(symbol, demangleBuffer, &length, &status) : nullptr;
        if(status == 0 && demangled) {
            demangleBuffer = demangled;
            demangleCapacity = length > demangleCapacity ? length : demangleCapacity;
            symbol = demangled;
        }
        out.put('(');
        out.put(symbol, symbolRoom);
        out.put('+');
        // "%#0lx": zero stays a bare 0, as printf writes it.
        uintptr_t offset = addr - symbolStart;
        if(offset != 0)
            out.put("0x");
        out.hex(offset, 0, false);
        out.put(')');
    }
    out.put(" [0x");
    out.hex(addr, 16, true);
    out.put("]\n");
}

void writeReport(int sig, siginfo_t* info, void* context)
{
    int savedErrno = errno;
    const auto* uc = static_cast<const ucontext_t*>(context);
    uintptr_t pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    unsigned long code = exceptionCode(sig, info, sp);

    Text report{reportText, sizeof(reportText)};
    report.put(headerText, headerLength);
    report.put("crash date: ");
    putDate(report);
    report.put("\nexception: ");
    report.put(exceptionName(code));
    report.put(" (0x");
    report.hex(code, 8, false);
    report.put(")\nexception address: 0x");
    report.hex(pc, 8, false);
    report.put("\n  backtrace:\n");

    // The walk starts inside this handler; the faulting frame is the one at the faulting address.
    void* frames[maxFrames];
    int count = backtrace(frames, maxFrames);
    int first = 0;
    for(int i = 0; i < count; ++i) {
        if(reinterpret_cast<uintptr_t>(frames[i]) == pc) {
            first = i;
            break;
        }
    }
    for(int i = first; i < count; ++i)
        putFrame(report, i - first, frames[i]);
    report.put('\n');
    logText(report.data, report.length);

    // Without a current directory (it was removed) the plain name fails to open, as it should.
    Text path{savePath, sizeof(savePath)};
    char cwd[PATH_MAX];
    if(getcwd(cwd, sizeof(cwd))) {
        path.put(cwd);
        path.put('/');
    }
    path.put("crashreport.log");
    path.c_str();

    Text line{lineText, sizeof(lineText)};
    // A link put in the report's place must not turn the append into a write somewhere else.
    int fd = ::open(savePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if(fd < 0) {
        line.put("ERROR: Failed to save crash report!\n");
    } else {
        writeAll(fd, report.data, report.length);
        ::close(fd);
        line.put("Crash report saved to file ");
        line.put(savePath);
        line.put('\n');
    }
    logText(line.data, line.length);

    Text box{lineText, sizeof(lineText)};
    box.put("Application crashed\nThe application has crashed.\n\nA crash report has been written to:\n");
    box.put(savePath);
    box.put('\n');
    writeAll(STDERR_FILENO, box.data, box.length);

    // The handler was reset to the default action on entry; a fault raised again by returning to
    // the faulting instruction, or the pending raise below, now ends the process by this signal.
    errno = savedErrno;
    raise(sig);
}

} // namespace

void installCrashHandler(std::string_view appName, std::string_view appVersion, CrashLogFilePath logFilePath)
{
    logFilePathSource = logFilePath;
    int n = std::snprintf(headerText, sizeof(headerText),
                          "== application crashed\n"
                          "app name: %.*s\n"
                          "app version: %.*s\n"
                          "build compiler: %s\n"
                          "build date: %s\n"
                          "build type: %s\n"
                          "build revision: %s (%s)\n",
                          static_cast<int>(appName.size()), appName.data(), static_cast<int>(appVersion.size()),
                          appVersion.data(), QV_BUILD_COMPILER, QV_BUILD_DATE, QV_BUILD_TYPE, QV_BUILD_REVISION,
                          QV_BUILD_COMMIT);
    headerLength = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof(headerText) - 1);

    ssize_t len = readlink("/proc/self/exe", exePath, sizeof(exePath) - 1);
    exePath[len > 0 ? len : 0] = '\0';
    Dl_info self{};
    if(dladdr(&__executable_start, &self) != 0)
        executableBase = self.dli_fbase;

    // Loads the time zone now, so the crash-time conversion reads no files.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);

    // The first walk loads the unwinder, which allocates; do it now rather than in a crash.
    void* warmup[4];
    backtrace(warmup, 4);
    if(!demangleBuffer) {
        demangleCapacity = 1024;
        demangleBuffer = static_cast<char*>(std::malloc(demangleCapacity));
    }

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = writeReport;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for(int sig : fatalSignals)
        sigaction(sig, &action, nullptr);
}
