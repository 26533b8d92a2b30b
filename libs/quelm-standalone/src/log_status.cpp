#include <quelm-standalone/log_status.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>
#include <unistd.h>

namespace quelm_standalone {
namespace {
std::atomic<std::int64_t> g_last_second{0};
}

// NOLINTNEXTLINE(bugprone-exception-escape): a print that cannot allocate ends the program
void log_status(std::string_view label, std::string_view error) noexcept {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t second = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    if (second < 0) {
        second = 0;
    }
    if (g_last_second.exchange(second) == second) {
        return;
    }
    // Formatted on the stack and written with one system call: nothing here
    // allocates or takes a lock.
    char line[512];
    const auto r = fmt::format_to_n(line, sizeof line - 1, "{}: {}", label, error);
    std::size_t n = r.size < sizeof line - 1 ? r.size : sizeof line - 1;
    line[n++] = '\n';
    const ssize_t written = ::write(STDERR_FILENO, line, n);
    (void)written;
}

}  // namespace quelm_standalone
