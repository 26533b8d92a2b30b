#pragma once
// Which MIDI channels reach the plugin: every channel (Omni) or one. Shared
// between the main thread (the MIDI Channel menu writes it) and the MIDI
// backend's callback thread (reads it for every message) as one atomic byte:
// 255 means Omni, 0..15 the 0-based channel.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelm_standalone {

class MidiChannelFilter {
public:
    enum class Kind : std::uint8_t { Omni, Channel };

    static constexpr std::uint8_t k_omni_byte = 255;

    static constexpr MidiChannelFilter omni() noexcept { return MidiChannelFilter{k_omni_byte}; }
    // channel: 0-based, 0..15 (a larger value is taken modulo 16).
    static constexpr MidiChannelFilter channel(std::uint8_t index) noexcept {
        return MidiChannelFilter{static_cast<std::uint8_t>(index & 0x0F)};
    }
    // The shared cell's byte back into a filter: 255 is Omni; 0..15 a
    // channel; any other byte (never written by this program) counts as Omni.
    static constexpr MidiChannelFilter from_byte(std::uint8_t byte) noexcept {
        return byte < 16 ? MidiChannelFilter{byte} : omni();
    }

    constexpr Kind kind() const noexcept {
        return byte_ == k_omni_byte ? Kind::Omni : Kind::Channel;
    }
    // 0-based channel; meaningful only for Kind::Channel.
    constexpr std::uint8_t channel_index() const noexcept { return byte_; }
    constexpr std::uint8_t to_byte() const noexcept { return byte_; }
    // Does a message whose status byte is `status` pass the filter.
    constexpr bool passes(std::uint8_t status) const noexcept {
        return byte_ == k_omni_byte || byte_ == (status & 0x0F);
    }

    // "Omni" or "Channel".
    std::string_view debug_name() const noexcept;

    friend constexpr bool operator==(MidiChannelFilter, MidiChannelFilter) = default;

private:
    explicit constexpr MidiChannelFilter(std::uint8_t byte) noexcept : byte_(byte) {}
    std::uint8_t byte_;
};

// The --midi-channel grammar: surrounding white space trimmed, ASCII letters
// lower-cased; "omni" or "all" give Omni; a decimal 1..16 with at most one
// leading '+' gives that channel (0-based). Anything else gives nothing.
std::optional<MidiChannelFilter> parse_midi_channel(std::string_view text);

}  // namespace quelm_standalone
