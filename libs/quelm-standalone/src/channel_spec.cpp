/*
 * Translates channel routing between user text and ChannelSpec, and resets a stored spec that the
 * device cannot serve. Text counts channels from 1 while `base` counts from 0, so parsing
 * subtracts one and spec_text adds it back. Text that does not parse gives nullopt, never a
 * default routing.
 */
#include <quelm-standalone/channel_spec.hpp>

#include <quelm-standalone/console.hpp>

#include "text_rules.hpp"

#include <fmt/format.h>

#include <limits>

namespace quelm_standalone {
namespace {

// One optional '+', digits only, no overflow of the machine word.
std::optional<std::uint64_t> spec_number(std::string_view s) {
    const text::UnsignedParse p =
        text::parse_unsigned(s, std::numeric_limits<std::uint64_t>::max());
    return p.value;
}

// The largest base whose packed value (at most 2 * base + 2) fits 64 bits.
constexpr std::uint64_t k_max_base = (std::numeric_limits<std::uint64_t>::max() - 2) / 2;

}  // namespace

std::string ChannelSpec::debug_name() const {
    switch (kind) {
        case Kind::Direct:
            return "Direct";
        case Kind::Stereo:
            return fmt::format("Stereo {{ base: {} }}", base);
        case Kind::Mono:
            return fmt::format("Mono {{ base: {} }}", base);
    }
    return "Direct";
}

std::optional<ChannelSpec> parse_channel_spec(std::string_view raw) {
    const std::string s = text::ascii_lower(text::trim(raw));
    if (s == "direct" || s == "all") {
        return ChannelSpec::direct();
    }
    // The split is at the first dash, so "1-2-3" leaves "2-3" as the second part, which is not
    // digits only and is refused.
    const std::size_t dash = s.find('-');
    if (dash != std::string::npos) {
        const auto a = spec_number(text::trim(std::string_view(s).substr(0, dash)));
        const auto b = spec_number(text::trim(std::string_view(s).substr(dash + 1)));
        // Checked: A + 1 must not wrap and the base must pack.
        if (a && b && *a >= 1 && *a != std::numeric_limits<std::uint64_t>::max() && *b == *a + 1 &&
            *a - 1 <= k_max_base) {
            // "3-4" becomes base 2, while "3-5", "4-3" and "0-1" are all refused.
            return ChannelSpec::stereo(*a - 1);
        }
        return std::nullopt;
    }
    const auto n = spec_number(s);
    // Zero has to be ruled out before the subtraction, which would otherwise wrap to the largest
    // value.
    if (n && *n >= 1 && *n - 1 <= k_max_base) {
        return ChannelSpec::mono(*n - 1);
    }
    return std::nullopt;
}

std::string spec_text(ChannelSpec spec) {
    switch (spec.kind) {
        case ChannelSpec::Kind::Direct:
            return "direct";
        case ChannelSpec::Kind::Stereo:
            // Base 2 prints as "3-4", which parse_channel_spec reads back as the same spec.
            return fmt::format("{}-{}", spec.base + 1, spec.base + 2);
        case ChannelSpec::Kind::Mono:
            return fmt::format("{}", spec.base + 1);
    }
    return "direct";
}

bool drop_unreachable_spec(std::atomic<std::uint64_t>& cell, std::uint64_t channels,
                           std::string_view flag) {
    std::uint64_t packed = cell.load();
    const ChannelSpec spec = ChannelSpec::unpack(packed);
    // The swap succeeds only if the cell still holds the value judged here, so a spec stored
    // meanwhile by another thread survives and no message is printed. The strong form matters
    // because there is no retry: a spurious failure would leave the unreachable spec in place.
    if (spec_fits(spec, channels) || !cell.compare_exchange_strong(packed, 0)) {
        return false;
    }
    eprint("{}: ignoring '{}' (the device has {} channel(s)); routing direct\n", flag,
           spec_text(spec), channels);
    return true;
}

}  // namespace quelm_standalone
