#pragma once
// Decoding one incoming MIDI message into the event the plugin receives.
// This is the whole of what the MIDI backend's callback does besides the
// push, kept apart so that it can be checked byte for byte.
//
// Taken: note off (0x8n), note on (0x9n; velocity 0 becomes note off), poly
// pressure (0xAn), control change (0xBn), channel pressure (0xDn), pitch bend
// (0xEn). Dropped: program change, every system message (SysEx included),
// running status (no status byte), messages shorter than their kind needs,
// and channels the filter does not pass. Real-time bytes (0xF8..0xFF) that a
// sender interleaves between the bytes of a message are not part of it and
// are skipped; any other byte with its top bit set where a data byte belongs
// means the message was cut short by a new status, and it is dropped, so no
// data value above 127 ever reaches the plugin. Bytes after the message's
// last data byte are ignored.

#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/midi_channel_filter.hpp>

#include <cstdint>
#include <optional>
#include <span>

namespace quelm_standalone {

// filter_byte: the shared channel-filter cell's value (255 = Omni).
// Allocation-free and lock-free.
// [any-thread]
std::optional<QueuedEvent> decode_midi_message(std::span<const std::uint8_t> bytes,
                                               std::uint8_t filter_byte,
                                               std::uint8_t port) noexcept;

}  // namespace quelm_standalone
