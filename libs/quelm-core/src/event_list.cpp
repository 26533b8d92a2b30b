/*
 * Stores events in one array and the payloads of byte messages in a second buffer, which those
 * events refer to by offset and length. Copying a time range therefore has to move the payloads
 * and rewrite the references as well as shift the event offsets.
 */
#include <quelm-core/event_list.hpp>

#include <limits>

namespace quelm_core {

EventList::EventList(std::size_t event_capacity, std::size_t byte_capacity)
    : byte_capacity_(byte_capacity) {
    events_.reserve(event_capacity);
    // The byte buffer is reserved once; every append checks against
    // byte_capacity_, so it never reallocates afterwards.
    bytes_.reserve(byte_capacity);
}

// The event capacity is a reservation, not a limit checked here. A byte message passed in must
// already refer to this list's own bytes, since the event is stored unchanged.
void EventList::push(const Event& event) {
    events_.push_back(event);
}

bool EventList::push_byte_message(std::uint32_t offset, std::uint8_t port,
                                  std::span<const std::uint8_t> data) {
    // Cannot wrap, because each append first checks that the bytes fit. A message that does not
    // fit leaves the list unchanged.
    const std::size_t room = byte_capacity_ - bytes_.size();
    if (data.size() > room || data.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    const auto byte_offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    events_.push_back(
        Event{EventBody::byte_message(byte_offset, static_cast<std::uint32_t>(data.size())), offset,
              port});
    return true;
}

void EventList::clear() noexcept {
    events_.clear();
    bytes_.clear();
}

void EventList::copy_range(const EventList& source, EventList& target, std::uint64_t start,
                           std::uint64_t end) {
    // The target must be a different list from the source, whose events would otherwise be lost
    // here.
    target.clear();
    for (const Event& event : source.events_) {
        if (event.offset < start) continue;
        // Stopping early relies on source events being in ascending offset order. The range is
        // half-open: with start 64 and end 128, offset 100 becomes 36 and offset 128 is left out.
        if (event.offset >= end) break;
        Event copy = event;
        copy.offset = static_cast<std::uint32_t>(event.offset - start);
        if (event.kind() == EventKind::ByteMessage) {
            const ByteMessageData message = event.body.byte_message();
            // A message whose bytes are not all inside the source buffer is
            // dropped unread (64-bit sum: offset + length cannot wrap).
            const std::uint64_t message_end =
                std::uint64_t{message.byte_offset} + std::uint64_t{message.byte_len};
            if (message_end > source.bytes_.size()) continue;
            const std::size_t room = target.byte_capacity_ - target.bytes_.size();
            if (message.byte_len > room) continue;
            // The payload lands at a new place, so the copied body must point there: source bytes
            // 10 to 12 become 0 to 2 in an empty target.
            const auto new_offset = static_cast<std::uint32_t>(target.bytes_.size());
            const auto first = source.bytes_.begin() + message.byte_offset;
            target.bytes_.insert(target.bytes_.end(), first, first + message.byte_len);
            copy.body = EventBody::byte_message(new_offset, message.byte_len);
        }
        target.events_.push_back(copy);
    }
}

}  // namespace quelm_core
