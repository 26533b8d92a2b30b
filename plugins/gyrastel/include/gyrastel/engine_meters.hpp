#pragma once
// The ids of the engine's 90 meters (0x1000000..0x1000059). Each pair is
// left then right (the right one is the left id + 1). The level meters
// 0x1000000..0x1000037 come in seven blocks of eight: for a pair of
// groups (first, second) the ids are first peak, second peak,
// first sqrt(peak hold), second sqrt(peak hold), first sqrt(rms), second
// sqrt(rms), first sqrt(rms hold), second sqrt(rms hold); the pairs are
// input L/R, input mid/side, dry L/R, sidechain L/R, wet L/R, output
// mid/side, output L/R.

#include <cstdint>

namespace gyrastel::meters {

inline constexpr std::uint32_t k_first = 0x1000000;
inline constexpr std::uint32_t k_count = 90;

inline constexpr std::uint32_t k_input = 0x1000000;     // input L/R
inline constexpr std::uint32_t k_input_ms = 0x1000008;  // input mid/side
inline constexpr std::uint32_t k_dry = 0x1000010;
inline constexpr std::uint32_t k_sidechain = 0x1000018;
inline constexpr std::uint32_t k_wet = 0x1000020;
inline constexpr std::uint32_t k_output_ms = 0x1000028;
inline constexpr std::uint32_t k_output = 0x1000030;
// Offsets within a block of eight.
inline constexpr std::uint32_t k_peak = 0;
inline constexpr std::uint32_t k_peak_hold = 2;
inline constexpr std::uint32_t k_rms = 4;
inline constexpr std::uint32_t k_rms_hold = 6;

inline constexpr std::uint32_t k_clip_pos_l = 0x1000038;
inline constexpr std::uint32_t k_clip_neg_l = 0x100003A;
inline constexpr std::uint32_t k_detector_level_l = 0x100003C;  // dB, last
inline constexpr std::uint32_t k_auto_knee_l = 0x100003E;       // dB
inline constexpr std::uint32_t k_slope_l = 0x1000040;
inline constexpr std::uint32_t k_knee_width_l = 0x1000042;    // dB, last
inline constexpr std::uint32_t k_static_gain_l = 0x1000044;   // signed dB, last
inline constexpr std::uint32_t k_attack_time_l = 0x1000046;   // ms, last
inline constexpr std::uint32_t k_release_time_l = 0x1000048;  // ms, last
inline constexpr std::uint32_t k_attack_shape_l = 0x100004A;
inline constexpr std::uint32_t k_release_shape_l = 0x100004C;
inline constexpr std::uint32_t k_makeup_l = 0x100004E;       // dB
inline constexpr std::uint32_t k_linked_gain_l = 0x1000050;  // dB incl. makeup, last
inline constexpr std::uint32_t k_overload_pos_l = 0x1000052;
inline constexpr std::uint32_t k_overload_neg_l = 0x1000054;
inline constexpr std::uint32_t k_wet_gain_l = 0x1000056;     // dB
inline constexpr std::uint32_t k_feedback_ms_l = 0x1000058;  // ms after modulation, last

}  // namespace gyrastel::meters
