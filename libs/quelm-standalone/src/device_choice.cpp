/*
 * Turns a device name plus ordinal into a listing index and back, so that equal names stay
 * distinguishable; entries without a name never match but still take up an index.
 */
#include <quelm-standalone/device_choice.hpp>

#include "text_rules.hpp"

namespace quelm_standalone {

std::optional<std::size_t> exact_device(DeviceListing listing, const DeviceChoice& choice) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (!listing[i] || *listing[i] != choice.name) continue;
        if (seen == choice.ordinal) return i;
        ++seen;
    }
    return std::nullopt;
}

std::optional<std::size_t> match_device(DeviceListing listing, std::string_view name,
                                        std::size_t ordinal) {
    // An exact hit wins over an earlier partial one. Failing that, the ordinal is ignored and the
    // first name containing the query counts.
    if (auto exact = exact_device(listing, DeviceChoice{std::string(name), ordinal})) return exact;
    const std::string query = text::unicode_lower(name);
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (listing[i] && text::unicode_lower(*listing[i]).find(query) != std::string::npos)
            return i;
    }
    return std::nullopt;
}

std::optional<DeviceChoice> choice_at(DeviceListing listing, std::size_t index) {
    if (index >= listing.size() || !listing[index]) return std::nullopt;
    DeviceChoice choice{*listing[index], 0};
    // In {A, B, A}, index 2 yields ordinal 1, which exact_device maps back to 2.
    for (std::size_t i = 0; i < index; ++i) {
        if (listing[i] && *listing[i] == choice.name) ++choice.ordinal;
    }
    return choice;
}

}  // namespace quelm_standalone
