#pragma once
// One-slot hand-over of state bytes from the main thread (the host's
// set_state operation) to the output callback. A second hand-over before the
// next block replaces the first, whose bytes are freed by the pusher.

#include <quelm-standalone/bounded_queue.hpp>

#include <cstdint>
#include <vector>

namespace quelm_standalone {

class StateMailbox : public BoundedQueue<std::vector<std::uint8_t>> {
public:
    StateMailbox() : BoundedQueue(1) {}

    // Force push; a displaced byte array is freed here, on the caller's
    // thread.
    // [main-thread] & !realtime
    void push(std::vector<std::uint8_t> bytes) { (void)force_push(std::move(bytes)); }
};

}  // namespace quelm_standalone
