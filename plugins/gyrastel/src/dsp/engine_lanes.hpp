#pragma once
// The engine's two-lane view of both sides: the left side in lane 0 and
// the right in lane 1 of every vector. Each lane does exactly the scalar
// chain's IEEE operations (no contraction), so each gives the scalar
// result, on SSE2, AVX and NEON alike.

#include <gyrastel/engine_coefficients.hpp>
#include <gyrastel/engine_kernels.hpp>
#include <velmora-dsp/vec2.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace gyrastel::engine_detail {

using namespace kernels;

using velmora_dsp::vec2::F64x2;
using velmora_dsp::vec2::U64x2;
namespace v2 = velmora_dsp::vec2;

// Lane helpers beyond the vector library's.
constexpr F64x2 k_zero2 = {0.0, 0.0};

inline U64x2 lane_mask(bool left, bool right) noexcept {
    return U64x2{left ? ~std::uint64_t{0} : 0, right ? ~std::uint64_t{0} : 0};
}
// {right, left}
inline F64x2 swap_lanes(F64x2 v) noexcept {
#if defined(__clang__)
    // For the lint, which parses with clang; the build uses GCC's form.
    return __builtin_shufflevector(v, v, 1, 0);
#else
    return __builtin_shuffle(v, U64x2{1, 0});
#endif
}

// The block maxima of a curve's residue x - curved and of its negation,
// in the lanes the curve changed. The maxima start at +0 and never become
// NaN, so the zero residue of the other lanes cannot change them.
[[gnu::always_inline]] inline void track_residue(U64x2 changed, F64x2 x, F64x2 curved, F64x2& pos,
                                                 F64x2& neg) noexcept {
    const F64x2 residue = select(changed, x - curved, k_zero2);
    pos = v2::max_num(pos, residue);
    neg = v2::max_num(neg, -residue);
}

// The fifteen values of persistent state of both sides, left in lane 0
// and right in lane 1.
struct LaneState {
    F64x2 input_dc = k_zero2;
    F64x2 feed_dc = k_zero2;
    F64x2 lp = k_zero2;
    F64x2 bp = k_zero2;
    F64x2 peak = k_zero2;
    F64x2 rms = k_zero2;
    F64x2 auto_knee = k_zero2;
    F64x2 attack = k_zero2;
    F64x2 release = k_zero2;
    F64x2 output_dc = k_zero2;
    F64x2 feedback = k_zero2;
    F64x2 feedback_dc = k_zero2;
    F64x2 rest_dc = k_zero2;
    F64x2 mix_dc = k_zero2;
    F64x2 wet_dc = k_zero2;
};

// The squared crest factor of a side's detector state (at least 1).
inline double crest_squared(double peak, double rms) noexcept {
    return max_num(peak / max_num(rms, k_min_positive), 1.0);
}

// Modulation source `which` (0 crest, 1 peak, 2 RMS, 3 envelope) of a
// side from its detector state and last ballistic gain reduction.
inline void mod_source(double peak, double rms, double gain, double (&mod)[4],
                       std::size_t which) noexcept {
    switch (which) {
        case 0:
            mod[0] = clamp_nan(std::log(crest_squared(peak, rms)) / k_ln_400, 0.0, 1.0);
            break;
        case 1:
            mod[1] = clamp_nan((10.0 * std::log10(max_num(peak, 1e-12)) + 60.0) / 60.0, 0.0, 1.0);
            break;
        case 2:
            mod[2] = clamp_nan((10.0 * std::log10(max_num(rms, 1e-12)) + 60.0) / 60.0, 0.0, 1.0);
            break;
        default:
            mod[3] = min_num(std::fabs(gain) / 24.0, 1.0);
            break;
    }
}

// Per side: the ballistic coefficients of the set attack and release
// times and the logarithms of the times (for the auto times), recomputed
// only when a time or the rate changes.
struct BallisticCache {
    double attack_ms = std::numeric_limits<double>::quiet_NaN();
    double release_ms = std::numeric_limits<double>::quiet_NaN();
    double rate = std::numeric_limits<double>::quiet_NaN();
    double attack_coefficient = 0.0;
    double release_coefficient = 0.0;
    double ln_attack = 0.0;
    double ln_release = 0.0;

    void update(const ChannelCoefficients& C, double r) noexcept {
        if (!(C.attack_ms == attack_ms) || !(r == rate)) {
            attack_ms = C.attack_ms;
            attack_coefficient = time_coefficient(C.attack_ms * 0.001, r);
            ln_attack = std::log(C.attack_ms);
        }
        if (!(C.release_ms == release_ms) || !(r == rate)) {
            release_ms = C.release_ms;
            release_coefficient = time_coefficient(C.release_ms * 0.001, r);
            ln_release = std::log(C.release_ms);
        }
        rate = r;
    }
};

// Both sides' coefficients side by side for the sample loop: the values
// of their ChannelCoefficients and BallisticCache records, the modes as
// lane masks, and the products the scalar chain would form per sample
// (the same operands in the same order, so the same bits).
struct LaneCoefficients {
    F64x2 input_gain, feed_mix, feed_rest, filter, rms;
    U64x2 band_hp, band_bp;             // else lowpass
    U64x2 proc_band, rest_split;        // Multiband or DynEq; Multiband
    U64x2 power_magnitude, power_peak;  // else RMS
    U64x2 knee_auto;
    bool any_auto_knee = false;
    bool hard_knees = false;  // both sides
    F64x2 threshold, knee_fraction, auto_width_cap, slope;
    F64x2 fixed_width;                 // the hard and soft knees' widths (0 for the auto knee)
    U64x2 below;                       // the overshoot is T - L
    U64x2 downward_sign, upward_sign;  // the sign bit in the lanes to negate
    F64x2 auto_knee;
    F64x2 release_ms, attack_ms, release_coefficient, attack_coefficient;
    U64x2 release_instant, attack_instant;  // the set times that are 0 (or less)
    F64x2 ln_release, ln_attack, release_shape, attack_shape;
    U64x2 release_auto, attack_auto;
    bool any_release_auto = false, any_attack_auto = false;
    U64x2 release_bypass, attack_bypass;
    F64x2 makeup, blend, keep, warm_gain, wet_gain, rest_weight, wet_weight;
    U64x2 warm;
    bool any_warm = false;
    U64x2 out_dry, out_mix;   // else wet
    bool input_only = false;  // feed mix 1 on both sides

    void load(const ChannelCoefficients& l, const ChannelCoefficients& r, const BallisticCache& bl,
              const BallisticCache& br) noexcept {
        input_gain = v2::make(l.input_gain, r.input_gain);
        feed_mix = v2::make(l.feed_mix, r.feed_mix);
        feed_rest = v2::make(1.0 - l.feed_mix, 1.0 - r.feed_mix);
        filter = v2::make(l.filter_coefficient, r.filter_coefficient);
        rms = v2::make(l.rms_coefficient, r.rms_coefficient);
        band_hp = lane_mask(l.modes.filter_response == FilterResponse::Highpass,
                            r.modes.filter_response == FilterResponse::Highpass);
        band_bp = lane_mask(l.modes.filter_response == FilterResponse::Bandpass,
                            r.modes.filter_response == FilterResponse::Bandpass);
        proc_band = lane_mask(l.modes.filter_function != FilterFunction::Sidechain,
                              r.modes.filter_function != FilterFunction::Sidechain);
        rest_split = lane_mask(l.modes.filter_function == FilterFunction::Multiband,
                               r.modes.filter_function == FilterFunction::Multiband);
        power_magnitude = lane_mask(l.modes.detector_input == DetectorInput::Magnitude,
                                    r.modes.detector_input == DetectorInput::Magnitude);
        power_peak = lane_mask(l.modes.detector_input == DetectorInput::Peak,
                               r.modes.detector_input == DetectorInput::Peak);
        const U64x2 knee_soft =
            lane_mask(l.modes.knee_mode == KneeMode::Soft, r.modes.knee_mode == KneeMode::Soft);
        knee_auto =
            lane_mask(l.modes.knee_mode == KneeMode::Auto, r.modes.knee_mode == KneeMode::Auto);
        any_auto_knee = v2::any(knee_auto);
        hard_knees = l.modes.knee_mode == KneeMode::Hard && r.modes.knee_mode == KneeMode::Hard;
        threshold = v2::make(l.threshold_db, r.threshold_db);
        knee_fraction = v2::make(l.knee_fraction, r.knee_fraction);
        fixed_width = select(knee_soft,
                             v2::make(-2.0 * l.threshold_db * l.knee_fraction,
                                      -2.0 * r.threshold_db * r.knee_fraction),
                             k_zero2);
        auto_width_cap = v2::make(-2.0 * l.threshold_db, -2.0 * r.threshold_db);
        slope = v2::make(l.slope, r.slope);
        const U64x2 downward = lane_mask(l.modes.downward, r.modes.downward);
        downward_sign = downward & v2::k_sign_bit;
        upward_sign = ~downward & v2::k_sign_bit;
        below =
            lane_mask(l.modes.compress != l.modes.downward, r.modes.compress != r.modes.downward);
        auto_knee = v2::make(l.auto_knee_coefficient, r.auto_knee_coefficient);
        release_ms = v2::make(l.release_ms, r.release_ms);
        attack_ms = v2::make(l.attack_ms, r.attack_ms);
        release_instant = (U64x2)(release_ms <= 0.0);
        attack_instant = (U64x2)(attack_ms <= 0.0);
        release_coefficient = v2::make(bl.release_coefficient, br.release_coefficient);
        attack_coefficient = v2::make(bl.attack_coefficient, br.attack_coefficient);
        ln_release = v2::make(bl.ln_release, br.ln_release);
        ln_attack = v2::make(bl.ln_attack, br.ln_attack);
        release_shape = v2::make(l.auto_release_shape, r.auto_release_shape);
        attack_shape = v2::make(l.auto_attack_shape, r.auto_attack_shape);
        release_auto = lane_mask(l.auto_release_shape != 0.0, r.auto_release_shape != 0.0);
        attack_auto = lane_mask(l.auto_attack_shape != 0.0, r.auto_attack_shape != 0.0);
        any_release_auto = v2::any(release_auto);
        any_attack_auto = v2::any(attack_auto);
        release_bypass = lane_mask(l.modes.release_mode == TimeMode::Bypass,
                                   r.modes.release_mode == TimeMode::Bypass);
        attack_bypass = lane_mask(l.modes.attack_mode == TimeMode::Bypass,
                                  r.modes.attack_mode == TimeMode::Bypass);
        makeup = v2::make(l.makeup_db, r.makeup_db);
        blend = v2::make(l.warm_blend, r.warm_blend);
        keep = v2::make(1.0 - l.warm_blend, 1.0 - r.warm_blend);
        warm_gain = v2::make(l.warm_gain, r.warm_gain);
        wet_gain = v2::make(l.wet_gain, r.wet_gain);
        rest_weight = v2::make(l.diff_rest_weight, r.diff_rest_weight);
        wet_weight = v2::make(l.diff_wet_weight, r.diff_wet_weight);
        warm = lane_mask(l.warm_blend > 0.0, r.warm_blend > 0.0);
        any_warm = v2::any(warm);
        out_dry = lane_mask(l.modes.diff_mix_mode == DiffMixMode::Dry,
                            r.modes.diff_mix_mode == DiffMixMode::Dry);
        out_mix = lane_mask(l.modes.diff_mix_mode == DiffMixMode::Mix,
                            r.modes.diff_mix_mode == DiffMixMode::Mix);
        input_only = l.feed_mix == 1.0 && r.feed_mix == 1.0;
    }
};

// What the front of the chain gives the later steps for one sample.
struct FrontOut {
    F64x2 proc, rest, band, power, peak, rms;
};

// A sample's release and attack times (ms) and their coefficients.
struct Times {
    F64x2 release, attack, release_coefficient, attack_coefficient;
    U64x2 release_instant, attack_instant;  // the times that are 0 (or less)
};

}  // namespace gyrastel::engine_detail
