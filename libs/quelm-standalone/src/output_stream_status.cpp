/*
 * Holds the reason an output stream stopped behind a mutex and announces each stop through an
 * eventfd. set_stopped stores the reason before it signals, so the text is in place when a waiter
 * wakes. acknowledge drains the signal, while set_running clears the reason and leaves the
 * descriptor alone.
 */
#include <quelm-standalone/output_stream_status.hpp>

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace quelm_standalone {

// A failed eventfd gives -1; the reason still works then, without wake-ups.
OutputStreamStatus::OutputStreamStatus() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

OutputStreamStatus::~OutputStreamStatus() {
    if (wake_fd_ >= 0) {
        ::close(wake_fd_);
    }
}

std::optional<std::string> OutputStreamStatus::stopped_reason() const {
    auto guard = mutex_.lock();
    if (guard.was_poisoned()) {
        return std::nullopt;
    }
    return reason_;
}

void OutputStreamStatus::acknowledge() noexcept {
    if (wake_fd_ < 0) {
        return;
    }
    // One read resets the counter, so three stops need one acknowledge.
    std::uint64_t count = 0;
    const ssize_t n = ::read(wake_fd_, &count, sizeof count);
    (void)n;  // nothing pending reads as EAGAIN
}

void OutputStreamStatus::set_stopped(std::string reason) {
    {
        auto guard = mutex_.lock();
        reason_ = std::move(reason);
    }
    if (wake_fd_ >= 0) {
        const std::uint64_t one = 1;
        const ssize_t n = ::write(wake_fd_, &one, sizeof one);
        (void)n;  // a counter at its limit is readable already
    }
}

void OutputStreamStatus::set_running() {
    auto guard = mutex_.lock();
    reason_.reset();
}

}  // namespace quelm_standalone
