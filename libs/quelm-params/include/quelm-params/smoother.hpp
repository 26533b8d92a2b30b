#pragma once
// Smoother: the per-parameter glide from the last value the engine used to
// the parameter's current plain value. One per FloatParam.
//
// Unlike the value cells, a smoother is plain memory: it is only touched
// under the plugin lock (by the engine during a block, and by
// snap_smoothers / set_sample_rate, which the host calls holding that lock).

#include <cstdint>
#include <limits>

namespace quelm_params {

enum class SmoothingStyle : std::uint64_t {
    None = 0,
    Linear = 1,
    Exponential = 2,
    ExponentialAlt = 3,  // glides in the log domain; same coefficient rule as Exponential
};

struct Smoother {
    SmoothingStyle style = SmoothingStyle::None;
    double time_ms = 0.0;      // smoothing time
    double current = 0.0;      // the smoothed value
    double coefficient = 1.0;  // per-step factor, from style, time and rate
    double sample_rate = 44100.0;
    double step = 0.0;  // the Linear style's per-step increment
    double target = std::numeric_limits<double>::quiet_NaN();  // NaN: no target

    // The coefficient for a smoothing length of len steps: Exponential and
    // ExponentialAlt 1 - exp(-1/len) when len > 0, Linear 1/len when
    // len > 1, otherwise (and for None) 1.
    // [any-thread]
    static double coefficient_for(SmoothingStyle style, double len) noexcept;

    // Rate change: sample_rate = rate, the coefficient recomputed with
    // len = rate * time_ms / 1000, target cleared; current is kept.
    // [audio-thread]
    void set_sample_rate(double rate) noexcept;

    // Jump to v: current = v, target cleared.
    // [audio-thread]
    void snap(double v) noexcept;

    // One step towards the plain value v; returns the new current value
    // rounded to 32-bit float. A non-finite v leaves everything as it was
    // (the result is current); a non-finite current jumps to v.
    // [audio-thread]
    float advance(double v) noexcept;
};

}  // namespace quelm_params
