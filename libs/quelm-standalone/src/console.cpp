/*
 * Writes to standard error and fills closed standard descriptors through direct POSIX calls,
 * reporting no failure to the caller.
 */
#include <quelm-standalone/console.hpp>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <quelm-utils/console_text.hpp>

namespace quelm_standalone {

void write_console(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may accept only part of the text, so the loop resumes after the bytes taken.
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // closed, full or broken: the rest is dropped
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string console_safe(std::string_view text) {
    return quelm_utils::escape_for_console(text);
}

void guard_standard_streams() noexcept {
    // Ascending order matters: with 0 and 2 closed, 0 is filled first, so the later open can
    // return 2.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is taken, which is `fd` itself.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace quelm_standalone
