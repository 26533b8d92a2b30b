#pragma once
// AudioConfig: the device rate and block bound a plugin is reset for.

#include <cstdint>

namespace quelm_core {

// The audio set-up a plugin is reset for: the device rate and the largest
// block the host will hand it.
struct AudioConfig {
    double sample_rate = 44100.0;
    std::uint32_t max_block_len = 0;
    std::uint32_t reserved = 0;  // 0 in this program
};

}  // namespace quelm_core
