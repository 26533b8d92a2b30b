#pragma once
// Lowers the file-size limit of this process while it lives: every write
// past `bytes` then fails with EFBIG, as on a full disk; root ignores
// permissions, not this limit. SIGXFSZ is ignored meanwhile so the write
// reports the error instead of ending the process.

#include <sys/resource.h>

#include <csignal>

namespace quelm_utils_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace quelm_utils_test
