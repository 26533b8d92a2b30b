#pragma once
// 64-bit FNV-1a, the hash of plugin ids in saved states and presets.

#include <cstdint>
#include <string_view>

namespace quelm_core {

// 64-bit FNV-1a of the bytes of `text` (the plugin id hash of saved states
// and presets is this of the maker's reverse-domain plugin id).
constexpr std::uint64_t fnv1a_64(std::string_view text) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace quelm_core
