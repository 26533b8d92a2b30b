#pragma once
// How plugin channels map onto device channels in one direction, and its
// packed 64-bit form for sharing between threads (0 Direct, 2*base+1
// Stereo, 2*base+2 Mono).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelm_standalone {

struct ChannelSpec {
    enum class Kind : std::uint8_t { Direct, Stereo, Mono };
    Kind kind = Kind::Direct;
    std::uint64_t base = 0;  // 0-based first device channel (Stereo, Mono)

    static constexpr ChannelSpec direct() noexcept { return {}; }
    static constexpr ChannelSpec stereo(std::uint64_t b) noexcept { return {Kind::Stereo, b}; }
    static constexpr ChannelSpec mono(std::uint64_t b) noexcept { return {Kind::Mono, b}; }

    // The packed value; a base too large to pack is never produced by
    // parse_channel_spec.
    constexpr std::uint64_t pack() const noexcept {
        switch (kind) {
            case Kind::Direct:
                return 0;
            case Kind::Stereo:
                return 2 * base + 1;
            case Kind::Mono:
                return 2 * base + 2;
        }
        return 0;
    }
    static constexpr ChannelSpec unpack(std::uint64_t v) noexcept {
        if (v == 0) {
            return direct();
        }
        if (v % 2 == 1) {
            return stereo((v - 1) / 2);
        }
        return mono((v - 2) / 2);
    }

    // "Direct", "Stereo { base: 2 }", "Mono { base: 2 }".
    std::string debug_name() const;

    friend constexpr bool operator==(const ChannelSpec&, const ChannelSpec&) = default;
};

// "direct"/"all", a channel "3" (Mono base 2) or a pair "3-4" (Stereo base
// 2); blanks around the text and the dash allowed, one optional '+' per
// number. Numbers whose packed spec would not fit 64 bits are invalid.
std::optional<ChannelSpec> parse_channel_spec(std::string_view text);

// The spec as the command line writes it: "direct", "3" or "3-4".
std::string spec_text(ChannelSpec spec);

// Whether every device channel the spec names is below `channels` (Direct
// always is).
constexpr bool spec_fits(ChannelSpec spec, std::uint64_t channels) noexcept {
    switch (spec.kind) {
        case ChannelSpec::Kind::Direct:
            return true;
        case ChannelSpec::Kind::Stereo:
            return spec.base < channels && channels - spec.base >= 2;
        case ChannelSpec::Kind::Mono:
            return spec.base < channels;
    }
    return true;
}

// A routing cell whose spec names channels that the device does not have
// (`channels` of them) would play or take silence without a word: it is
// set to Direct and "{flag}: ignoring '{spec}' (the device has {channels}
// channel(s)); routing direct\n" is printed. Of several threads checking
// the same cell at once only one prints. True when it changed the cell.
// [any-thread] & !realtime
bool drop_unreachable_spec(std::atomic<std::uint64_t>& cell, std::uint64_t channels,
                           std::string_view flag);

}  // namespace quelm_standalone
