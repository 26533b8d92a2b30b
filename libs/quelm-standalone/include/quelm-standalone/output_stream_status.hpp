#pragma once
// What the output worker knows of its stream, for the main thread: whether
// the stream it runs has stopped on its own (the JACK server went away, the
// device failed) and why. The headless run ends on it; the windowed run
// shows it and rebuilds the stream when the user picks a device from the
// Settings menu (request_device), which clears it once the new stream runs.

#include <atomic>
#include <optional>
#include <string>

#include <quelm-core/poison_mutex.hpp>

namespace quelm_standalone {

class OutputStreamStatus {
public:
    OutputStreamStatus();
    ~OutputStreamStatus();
    OutputStreamStatus(const OutputStreamStatus&) = delete;
    OutputStreamStatus& operator=(const OutputStreamStatus&) = delete;

    // The reason the output stream stopped, none while a stream runs (and
    // after a failed switch, which prints its own lines).
    // [any-thread] & !realtime
    std::optional<std::string> stopped_reason() const;

    // A descriptor that polls readable from the moment the stream stops
    // until acknowledge(), for a main loop that waits on descriptors (an fd
    // watch of the window, the headless run's poll); -1 when none could be
    // made (then poll stopped_reason()).
    // [any-thread]
    int wake_fd() const noexcept { return wake_fd_; }
    // Makes wake_fd() quiet again until the next stop.
    // [main-thread]
    void acknowledge() noexcept;

    // The output worker's side: the stream stopped with `reason`; a new
    // stream runs.
    // [any-thread] & !realtime
    void set_stopped(std::string reason);
    // [any-thread] & !realtime
    void set_running();

private:
    mutable quelm_core::PoisonMutex mutex_;
    std::optional<std::string> reason_;
    int wake_fd_ = -1;
};

}  // namespace quelm_standalone
