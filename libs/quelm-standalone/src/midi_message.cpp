/*
 * Turns the bytes of one MIDI message into a queued event, or none when the message is not taken.
 * The status byte is checked first, then the channel filter; after that the data bytes the type
 * needs are gathered, and the event body is built and tagged with the port. Nothing is kept
 * between calls, so each call must bring its own status byte.
 */
#include <quelm-standalone/midi_message.hpp>

#include <array>
#include <cstddef>

namespace quelm_standalone {

namespace {

constexpr bool is_realtime(std::uint8_t byte) noexcept {
    return byte >= 0xF8;
}

}  // namespace

std::optional<QueuedEvent> decode_midi_message(std::span<const std::uint8_t> bytes,
                                               std::uint8_t filter_byte,
                                               std::uint8_t port) noexcept {
    if (bytes.empty()) return std::nullopt;
    const std::uint8_t status = bytes[0];
    // Running status (no status byte) and system messages are not taken.
    if (status < 0x80 || status >= 0xF0) return std::nullopt;
    if (!MidiChannelFilter::from_byte(filter_byte).passes(status)) return std::nullopt;

    const std::uint8_t type = status & 0xF0;
    const auto channel = static_cast<std::uint8_t>(status & 0x0F);
    std::size_t needed = 0;
    switch (type) {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xB0:
        case 0xE0:
            needed = 2;
            break;
        case 0xD0:
            needed = 1;
            break;
        default:
            return std::nullopt;  // 0xC0 program change
    }

    std::array<std::uint8_t, 2> data{};
    std::size_t have = 0;
    for (std::size_t i = 1; i < bytes.size() && have < needed; ++i) {
        const std::uint8_t b = bytes[i];
        // Realtime bytes may fall between the data bytes of another message: 90 3C F8 64 still
        // gives note 60 with velocity 100.
        if (is_realtime(b)) continue;
        if (b >= 0x80) return std::nullopt;  // cut short by another status
        data[have++] = b;
    }
    if (have < needed) return std::nullopt;

    QueuedEvent event;
    event.port = port;
    switch (type) {
        case 0x80:
            event.body = quelm_core::EventBody::note_off(channel, data[0], data[1]);
            break;
        case 0x90:
            // By MIDI convention a note-on with velocity 0 releases the note, so it is queued as a
            // note-off.
            event.body = data[1] == 0 ? quelm_core::EventBody::note_off(channel, data[0], 0)
                                      : quelm_core::EventBody::note_on(channel, data[0], data[1]);
            break;
        case 0xA0:
            event.body = quelm_core::EventBody::poly_pressure(channel, data[0], data[1]);
            break;
        case 0xB0:
            event.body = quelm_core::EventBody::control_change(channel, data[0], data[1]);
            break;
        case 0xD0:
            event.body = quelm_core::EventBody::channel_pressure(channel, data[0]);
            break;
        case 0xE0:
            // The low seven bits come first: data bytes 00 40 give 64 * 128 + 0 = 8192, the centre
            // of the range 0 to 16383.
            event.body = quelm_core::EventBody::pitch_bend(
                channel, static_cast<std::uint16_t>((data[1] & 0x7F) * 128 + (data[0] & 0x7F)));
            break;
        default:
            return std::nullopt;
    }
    return event;
}

}  // namespace quelm_standalone
