/*
 * Parses a user's text for a MIDI channel choice and gives the filter's kind a name for debug
 * output.
 */
#include <quelm-standalone/midi_channel_filter.hpp>

#include "text_rules.hpp"

#include <cstddef>
#include <string>

namespace quelm_standalone {

std::string_view MidiChannelFilter::debug_name() const noexcept {
    return kind() == Kind::Omni ? "Omni" : "Channel";
}

std::optional<MidiChannelFilter> parse_midi_channel(std::string_view text) {
    const std::string lower = text::ascii_lower(text::trim(text));
    if (lower == "omni" || lower == "all") return MidiChannelFilter::omni();

    std::string_view digits = lower;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // An unsigned 8-bit number: anything past 255 is an overflow, so it is
    // invalid rather than wrapping into range.
    unsigned value = 0;
    // The range test runs after each digit, so a long number is refused before the sum can
    // overflow, while leading zeros pass.
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    if (value < 1 || value > 16) return std::nullopt;
    // Text counts channels from 1 and the filter from 0: "+10" is stored as 9.
    return MidiChannelFilter::channel(static_cast<std::uint8_t>(value - 1));
}

}  // namespace quelm_standalone
