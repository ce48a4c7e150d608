// A scoped file size limit that makes writes fail as on a full disk.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace qvtest {

// Writes past this many bytes fail; SIGXFSZ is ignored meanwhile so they fail instead of killing.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous;
    sighandler_t m_handler;
};

} // namespace qvtest
