#pragma once
// The engine's per-sample curves and conversions, as small inline
// functions so that the sample loop and the tests share one definition.
//
// NaN rules: min and max ignore a NaN operand (`min_num`, `max_num`), the
// clipper and the overload curve pass NaN through, `round_count` maps NaN
// to 0. The functions never branch on the floating-point environment.

#include <gyrastel/gyrastel_modes.hpp>
#include <velmora-dsp/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gyrastel::kernels {

// ln 10 / 20: dB to natural-log units of amplitude.
inline constexpr double k_db_to_ln = 0.11512925464970229;
inline constexpr double k_two_pi = 6.283185307179586;
inline constexpr double k_min_positive = 2.2250738585072014e-308;
// exp(-k_dc_omega / R) is a one-pole DC tracker at 1.592 Hz.
inline constexpr double k_dc_omega = 10.002831009029903;
inline constexpr double k_ln_1000 = 6.907755278982137;
inline constexpr double k_ln_10000 = 9.210340371976184;
inline constexpr double k_ln_400 = 5.991464547107982;

// The larger of a and b; a NaN operand is ignored (NaN only when both are).
inline double max_num(double a, double b) noexcept {
    return (a >= b || b != b) ? a : b;
}
// The smaller of a and b; a NaN operand is ignored.
inline double min_num(double a, double b) noexcept {
    return (a <= b || b != b) ? a : b;
}
// Limits x to [lo, hi]; NaN stays NaN.
inline double clamp_nan(double x, double lo, double hi) noexcept {
    return x < lo ? lo : (x > hi ? hi : x);
}

inline double db_to_gain(double db) noexcept {
    return std::exp(db * k_db_to_ln);
}

// Rounds half away from zero into an unsigned 64-bit count: NaN and
// negative values give 0, values above the range the largest count. (A bare
// conversion of such values is undefined behaviour in C++.)
inline std::uint64_t round_count(double x) noexcept {
    // The counts the engine rounds (tap delays, line sizes) lie below 2^63,
    // where the rounding is written out: a call of the C library's round,
    // once per tap and oversampled sample, cost more than the rest of the
    // tap's update. x − trunc(x) is exact, so this is round() exactly.
    if (x > 0.0 && x < 9223372036854775808.0) {
        const auto whole = static_cast<std::int64_t>(x);
        const double fraction = x - static_cast<double>(whole);
        return static_cast<std::uint64_t>(whole) + (fraction >= 0.5 ? 1u : 0u);
    }
    const double r = std::round(x);
    if (!(r > 0.0)) return 0;
    if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(r);
}

// An enum parameter's plain value as an index: NaN and negative values
// give 0, huge values saturate (they then fall back by the callers' rules).
inline std::uint64_t enum_index(double plain) noexcept {
    if (!(plain > 0.0)) return 0;
    if (plain >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(plain);
}
// The three-valued enum rule: 1 and 2 stay, anything else becomes 0.
inline std::uint8_t three_valued(std::uint64_t index) noexcept {
    return (index == 1 || index == 2) ? static_cast<std::uint8_t>(index) : std::uint8_t{0};
}
// The six-valued mode rule: 6 or more becomes 0 (Off).
inline std::uint8_t six_valued(std::uint64_t index) noexcept {
    return index < 6 ? static_cast<std::uint8_t>(index) : std::uint8_t{0};
}

// Input clipper: slope 1 up to 1.15, a parabola to 1.45, then the line of
// slope 1/3 through 1.3. Sign kept; NaN stays NaN.
inline double input_clipper(double x) noexcept {
    const double m = std::fabs(x);
    double r;
    if (!(m > 1.15)) {
        return x;  // also NaN
    } else if (m < 1.45) {
        const double d = m - 1.15;
        r = m - d * d / 0.9;
    } else {
        r = (m - 1.3) / 3.0 + 1.3;
    }
    return std::copysign(r, x);
}

// Overload curve: identity up to magnitude 1, then 1 + tanh(|t| - 1),
// continuous with slope 1 and approaching 2. NaN stays NaN.
inline double overload_curve(double t) noexcept {
    const double m = std::fabs(t);
    if (!(m > 1.0)) return t;
    return std::copysign(1.0 + std::tanh(m - 1.0), t);
}

// Gain-computer slope from Ratio (0..1) and the polarity flag.
inline double ratio_slope(double ratio, bool negative) noexcept {
    double r = max_num(ratio, 0.001);
    if (negative) {
        constexpr double w = 0.020000000000000018;
        if (r > 0.95) r = 0.95 + w * std::tanh((r - 0.95) / w);
        return -1.0 / r;
    }
    return 1.0 / (1.001 - r);
}

// Makeup gain in dB (negated for an upward side) by Output Gain Mode.
inline double makeup_db(double output_gain_db, OutputGainMode mode, bool downward, bool compress,
                        bool negative, double threshold_db, double slope) noexcept {
    const double g = output_gain_db;
    const double j = g / 60.0;
    const double t = threshold_db;
    double m = 0.0;
    if (mode == OutputGainMode::Plus60dB) {
        m = g;
    } else if (mode == OutputGainMode::Minus60dB) {
        m = -g;
    } else if (downward && compress) {
        m = negative ? -t * j : -(t - t / slope) * j;
    } else if (!downward && !compress) {
        m = -(t - t / slope) * j;
    }
    return downward ? m : -m;
}

// Linear wet gain from Wet Gain (dB, -45..0) by the divider law.
inline double wet_gain_divider(double wet_db) noexcept {
    const double s = clamp_nan((wet_db + 45.0) / 45.0, 0.0, 1.0);
    const double u = max_num((1.0 - s) * 10000.0, 0.000001);
    const double sp = max_num(s * 10000.0, 0.000001);
    return 1.0 / (1.0 + u / 20000.0 + 2.0 * u / (sp + 113.42501815061514));
}

struct DiffWeights {
    double wet = 0.0;
    double rest = 0.0;
};
// Weights of wet and rest in the Mix output from Diff Mix (-1..1).
inline DiffWeights diff_weights(double x, bool sidechain_function) noexcept {
    if (sidechain_function) return {1.0 - std::fabs(x), x};
    return {clamp_nan(2.0 * (1.0 - std::fabs(x)), 0.0, 1.0), clamp_nan(2.0 * x, -1.0, 1.0)};
}

// Auto attack / release shape 0.5 a / (a + 0.5 - a^2): 0 -> 0, 0.5 -> 1/3, 1 -> 1.
inline double auto_shape(double a) noexcept {
    return 0.5 * a / (a + 0.5 - a * a);
}

// One-pole coefficient exp(-1 / (R * max(seconds, tiny))).
inline double time_coefficient(double seconds, double rate) noexcept {
    return std::exp(-1.0 / (rate * max_num(seconds, k_min_positive)));
}

// Warm blend per Warm Mode and Warm Blend.
inline double warm_blend(WarmMode warm_mode, WarmBlend blend) noexcept {
    if (warm_mode == WarmMode::Warm) return 1.0;
    if (warm_mode == WarmMode::Blend)
        return blend == WarmBlend::Quarter ? 0.25 : (blend == WarmBlend::Tenth ? 0.1 : 0.5);
    return 0.0;
}

// Knee width W in dB for Knee Mode.
inline double knee_width(KneeMode knee_mode, double threshold_db, double knee_fraction,
                         double auto_knee_state, bool downward) noexcept {
    if (knee_mode == KneeMode::Soft) return -2.0 * threshold_db * knee_fraction;
    if (knee_mode == KneeMode::Auto) {
        const double k = downward ? auto_knee_state : -auto_knee_state;
        return min_num(3.0 * k * knee_fraction, -2.0 * threshold_db);
    }
    return 0.0;
}

// Effective overshoot after the knee: zero below -W/2, the parabola
// (o + W/2)^2 / (2W) inside the knee, o above +W/2.
inline double knee_overshoot(double o, double w) noexcept {
    if (w > 0.0) {
        const double u = o - w * 0.5;
        const double v = max_num(u, 0.0);
        const double t = max_num(w + min_num(u, 0.0), 0.0);
        return v + t * t / (2.0 * w);
    }
    return max_num(o - w * 0.5, 0.0);
}

// 10 / ln 10: dB of a power through the natural logarithm.
inline constexpr double k_db_per_neper_power = 4.342944819032518;

// Detector level in dB of a power value (-120 dB at or below 1e-12).
inline double level_db(double power) noexcept {
    return power <= 1e-12 ? -120.0 : k_db_per_neper_power * std::log(power);
}

// Static gain reduction G (dB) of level L against threshold T.
inline double static_reduction(double level, double threshold, double width, double slope,
                               bool compress, bool downward) noexcept {
    const double o = (compress != downward) ? threshold - level : level - threshold;
    const double e = knee_overshoot(o, width);
    return e - e / slope;
}

// Two-lane forms of the per-sample curves, both sides at once (left in
// lane 0). Each lane gives exactly the scalar function's result, except
// that the logarithm and tanh are the vector library's (within an ulp or
// two of the C library's).
using velmora_dsp::vec2::F64x2;
using velmora_dsp::vec2::U64x2;

// The templates also serve the wide vector types, only ever inside
// always-inline functions, where the calling convention of vector
// arguments does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// m ? a : b per lane (a blend where the processor has one), for any of
// the vector library's types.
template <class V>
[[gnu::always_inline]] inline V select(velmora_dsp::vec2::MaskOf<V> m, V a, V b) noexcept {
    return (typename velmora_dsp::vec2::LaneTraits<V>::I)m < 0 ? a : b;
}

// The lanes the input clipper changes (magnitude above 1.15).
[[gnu::always_inline]] inline U64x2 clipping(F64x2 x) noexcept {
    return (U64x2)(velmora_dsp::vec2::abs(x) > 1.15);
}
[[gnu::always_inline]] inline F64x2 input_clipper(F64x2 x) noexcept {
    namespace v2 = velmora_dsp::vec2;
    const F64x2 m = v2::abs(x);
    const F64x2 d = m - 1.15;
    const F64x2 r = select((U64x2)(m < 1.45), m - d * d / 0.9, (m - 1.3) / 3.0 + 1.3);
    return select((U64x2)(m > 1.15), v2::copysign(r, x), x);
}

// The lanes the overload curve changes (magnitude above 1).
[[gnu::always_inline]] inline U64x2 overloading(F64x2 t) noexcept {
    return (U64x2)(velmora_dsp::vec2::abs(t) > 1.0);
}
[[gnu::always_inline]] inline F64x2 overload_curve(F64x2 t) noexcept {
    namespace v2 = velmora_dsp::vec2;
    return select(overloading(t), v2::copysign(1.0 + v2::tanh(v2::abs(t) - 1.0), t), t);
}

[[gnu::always_inline]] inline F64x2 knee_overshoot(F64x2 o, F64x2 w) noexcept {
    namespace v2 = velmora_dsp::vec2;
    const F64x2 zero = {0.0, 0.0};
    const F64x2 u = o - w * 0.5;
    const F64x2 v = v2::max_num(u, zero);
    const F64x2 t = v2::max_num(w + v2::min_num(u, zero), zero);
    return select((U64x2)(w > 0.0), v + t * t / (2.0 * w), v);
}

// min(round_count(x), limit) per lane, as a double (exact: the counts
// below 2^52 that it computes itself are, and the others come from the
// scalar function).
[[gnu::always_inline]] inline F64x2 round_counts(F64x2 x, std::uint64_t limit) noexcept {
    namespace v2 = velmora_dsp::vec2;
    constexpr double k_two52 = 4503599627370496.0;
    const F64x2 zero = {0.0, 0.0};
    if (v2::any((U64x2)(x >= k_two52))) [[unlikely]] {
        return F64x2{static_cast<double>(std::min(round_count(x[0]), limit)),
                     static_cast<double>(std::min(round_count(x[1]), limit))};
    }
    // Below 2^52, adding and taking away 2^52 rounds to a whole number,
    // one less where that lies above x gives the floor, and the fraction
    // x - floor (exact) rounds halves away from zero. NaN and x <= 0 give
    // 0. A limit at or above 2^52 cannot bind, one below is exact.
    const F64x2 nearest = (x + k_two52) - k_two52;
    const F64x2 below = select((U64x2)(nearest > x), nearest - 1.0, nearest);
    const F64x2 rounded = below + select((U64x2)(x - below >= 0.5), v2::splat(1.0), zero);
    const F64x2 count = select((U64x2)(x > 0.0), rounded, zero);
    const F64x2 lim = v2::splat(static_cast<double>(limit));
    return select((U64x2)(count > lim), lim, count);
}

// (The floor lanes take the logarithm of 1, not of a zero.) For any of the
// vector library's types: a block of levels runs in the widest vectors.
template <class V>
[[gnu::always_inline]] inline V level_db(V power) noexcept {
    namespace v2 = velmora_dsp::vec2;
    const v2::MaskOf<V> floor = (v2::MaskOf<V>)(power <= 1e-12);
    return select(floor, v2::splat_as<V>(-120.0),
                  k_db_per_neper_power * v2::log(select(floor, v2::splat_as<V>(1.0), power)));
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace gyrastel::kernels
