/*
 * Turns a sample rate into a ring capacity of one tenth of it, at least 1: 48000 gives 4800, and 9
 * gives 1.
 */
#include <quelm-standalone/capture_ring.hpp>

#include <cmath>
#include <cstdint>

namespace quelm_standalone {

std::size_t input_ring_capacity(double sample_rate) {
    // Written negated so that NaN also returns here.
    if (!(sample_rate > 0.0)) {
        return 1;
    }
    // Rates beyond any device saturate instead of wrapping.
    const double whole = std::floor(sample_rate);
    const double limit = static_cast<double>(UINT32_MAX);
    const auto rate = static_cast<std::size_t>(whole > limit ? limit : whole);
    const std::size_t capacity = rate / 10;
    return capacity < 1 ? 1 : capacity;
}

}  // namespace quelm_standalone
