#pragma once

#include <csignal>
#include <sys/resource.h>

namespace mivolk::test {

// While it lives, every file write past maxBytes is cut short as on a full disk (EFBIG), for root too, whom
// permissions do not stop. Process-wide: every thread's writes are limited.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes = 8)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        limited.rlim_cur = maxBytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
};

} // namespace mivolk::test
