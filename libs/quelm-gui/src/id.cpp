/*
 * Derives 64-bit ids by hashing: text goes through byte-wise FNV-1a and then a mixer, and a child
 * id folds in its parent's value, so equal paths give equal ids.
 */
#include <quelm-gui/id.hpp>

namespace quelm_gui {

namespace {

constexpr std::uint64_t k_fnv_offset = 0xcbf29ce484222325ull;
constexpr std::uint64_t k_fnv_prime = 0x100000001b3ull;

std::uint64_t fnv(std::uint64_t h, std::string_view text) {
    for (const char c : text) {
        h ^= static_cast<std::uint8_t>(c);
        h *= k_fnv_prime;
    }
    return h;
}

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

Id Id::from_text(std::string_view text) {
    return {mix(fnv(k_fnv_offset, text))};
}

Id Id::with(std::string_view salt) const {
    return {mix(fnv(value ^ k_fnv_offset, salt))};
}

// Mixing the salt first spreads neighbouring counters apart before they meet the parent value.
Id Id::with(std::uint64_t salt) const {
    return {mix(value ^ mix(salt + 0x9e3779b97f4a7c15ull))};
}

}  // namespace quelm_gui
