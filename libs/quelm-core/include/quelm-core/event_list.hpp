#pragma once
// EventList: a block's events in offset order with their byte messages, fixed capacity.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <quelm-core/event.hpp>

namespace quelm_core {

// A block's events in non-decreasing offset order, together with the bytes
// of its byte messages. The byte buffer has a fixed capacity chosen at
// construction: nothing on the audio thread ever grows it, so whether a byte
// message fits depends on that exact number and not on what the allocator
// happened to reserve. Clearing keeps both capacities.
//
// A list belongs to one thread (the audio callback); other threads hand
// events over through the host's lock-free queue.
class EventList {
public:
    // Room for `event_capacity` events (the event array may still grow when
    // full) and exactly `byte_capacity` bytes of byte-message data.
    // [any-thread] & !realtime
    explicit EventList(std::size_t event_capacity = 0, std::size_t byte_capacity = 0);

    // Appends an event as given; the producer keeps offsets non-decreasing.
    // Grows the event array only when it is full.
    // [audio-thread]
    void push(const Event& event);

    // Appends a byte message at `offset` when `data` fits in the remaining
    // byte capacity; returns false and changes nothing otherwise.
    // [audio-thread]
    bool push_byte_message(std::uint32_t offset, std::uint8_t port,
                           std::span<const std::uint8_t> data);

    // Empties events and bytes; capacities stay.
    // [audio-thread]
    void clear() noexcept;

    std::span<const Event> events() const noexcept { return events_; }
    // Mutable view for re-timing events in place (the block driver shifts
    // output events by the sub-block start).
    std::span<Event> events_mut() noexcept { return events_; }
    std::size_t size() const noexcept { return events_.size(); }
    bool empty() const noexcept { return events_.empty(); }

    std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
    std::size_t byte_capacity() const noexcept { return byte_capacity_; }

    // Rebuilds `target` from the events of `source` whose offsets lie in
    // [start, end), re-timed so that `start` becomes offset 0. The walk stops
    // at the first event at or past `end` (the list is in time order). A byte
    // message is copied only when its bytes fit in the target's remaining
    // byte capacity, otherwise it is dropped; one whose range lies outside
    // the source's bytes is dropped without being read. Never allocates for
    // bytes; grows the target's event array only when it is full. `source`
    // and `target` are different lists.
    // [audio-thread]
    static void copy_range(const EventList& source, EventList& target, std::uint64_t start,
                           std::uint64_t end);

private:
    std::vector<Event> events_;
    std::vector<std::uint8_t> bytes_;
    std::size_t byte_capacity_;
};

}  // namespace quelm_core
