#include <quelm-standalone/midi_channel_filter.hpp>

#include <cstddef>
#include <string>

namespace quelm_standalone {

std::string_view MidiChannelFilter::debug_name() const noexcept {
    return kind() == Kind::Omni ? "Omni" : "Channel";
}

namespace {

bool is_trim_space(char c) {
    // ASCII white space; the texts come from a command line or environment.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<MidiChannelFilter> parse_midi_channel(std::string_view text) {
    while (!text.empty() && is_trim_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_trim_space(text.back())) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "omni" || lower == "all") return MidiChannelFilter::omni();

    std::string_view digits = lower;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // An unsigned 8-bit number: anything past 255 is an overflow, so it is
    // invalid rather than wrapping into range.
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    if (value < 1 || value > 16) return std::nullopt;
    return MidiChannelFilter::channel(static_cast<std::uint8_t>(value - 1));
}

}  // namespace quelm_standalone
