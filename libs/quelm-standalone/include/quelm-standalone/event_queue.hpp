#pragma once
// Notes and other MIDI messages on their way to the output callback, from the
// MIDI callback thread and the main thread's computer keyboard. A burst of
// more than 256 events between two blocks keeps the newest 256 in arrival
// order.

#include <quelm-standalone/bounded_queue.hpp>

#include <quelm-core/event.hpp>

#include <cstddef>
#include <cstdint>

namespace quelm_standalone {

// One queued event: kind and payload, and the input port it came from. The
// sample offset is given when the output callback takes it (always 0).
struct QueuedEvent {
    quelm_core::EventBody body;
    std::uint8_t port = 0;
};

inline constexpr std::size_t k_event_queue_capacity = 256;

class EventQueue : public BoundedQueue<QueuedEvent> {
public:
    EventQueue() : BoundedQueue(k_event_queue_capacity) {}

    // Force push; a displaced event is dropped. Lock-free, allocation-free.
    // [any-thread]
    void push(const QueuedEvent& event) { (void)force_push(event); }
};

}  // namespace quelm_standalone
