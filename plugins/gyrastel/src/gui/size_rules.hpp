#pragma once
// The editor's size rules: one design canvas of 1521 x 975 points (1521 x
// 675 in the compact view) scaled by the UI zoom, 50 % to 200 %.

#include <quelm-core/editor_size.hpp>
#include <quelm-params/saturating_round.hpp>

#include <algorithm>
#include <cstdint>

namespace gyrastel {

inline constexpr float k_design_width = 1521.0f;
inline constexpr float k_design_height_full = 975.0f;
inline constexpr float k_design_height_compact = 675.0f;
inline constexpr std::uint32_t k_zoom_min_percent = 50;
inline constexpr std::uint32_t k_zoom_max_percent = 200;

// A stored zoom percent as it is used: 0 (never set) reads as 100, anything
// else is clamped to 50..200.
// [any-thread]
inline std::uint32_t effective_zoom_percent(std::uint32_t stored) {
    if (stored == 0) return 100;
    return std::clamp(stored, k_zoom_min_percent, k_zoom_max_percent);
}

inline float zoom_factor_of(std::uint32_t percent) {
    return static_cast<float>(percent) / 100.0f;
}

inline float design_height(bool compact) {
    return compact ? k_design_height_compact : k_design_height_full;
}

// One side of a scaled canvas: the f32 product rounded half away from zero
// and saturated into u32 (negative and NaN give 0).
// [any-thread]
inline std::uint32_t scaled_side(float design, float zoom) {
    const float v = design * zoom;
    if (!(v > 0.0f)) return 0;
    return quelm_params::round_saturate<std::uint32_t>(static_cast<double>(v));
}

// The window size in logical pixels at a zoom factor.
// [any-thread]
inline quelm_core::EditorSize editor_size_at(float zoom, bool compact) {
    return {scaled_side(k_design_width, zoom), scaled_side(design_height(compact), zoom)};
}

}  // namespace gyrastel
