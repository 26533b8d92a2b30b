#pragma once
// FloatParam: a continuous parameter (kinds Float and Int) with its
// smoother.
//
// The plain value is one atomic cell: the main thread writes it (editor
// edits, preset and state loads) while the audio thread reads it, each
// access one whole relaxed load or store, so a reader sees the old or the
// new value and never a mix. No ordering between parameters is implied.

#include <quelm-params/param_info.hpp>
#include <quelm-params/smoother.hpp>

#include <atomic>
#include <string>

namespace quelm_params {

class FloatParam {
public:
    // Builds the holder: the value is the descriptor's default clamped into
    // the range's bounds (a NaN or infinite default gives the lower bound);
    // the smoother starts at that value with the coefficient for
    // time_ms at 44100 Hz. A range whose bounds cannot clamp (both ends
    // NaN) stops the program with the bounds message of ParamRange::clamp.
    // [main-thread] & !realtime
    FloatParam(const ParamInfo& info, SmoothingStyle style, double time_ms);

    FloatParam(const FloatParam&) = delete;
    FloatParam& operator=(const FloatParam&) = delete;

    // The descriptor; never changes after construction.
    // [any-thread]
    const ParamInfo& info() const noexcept { return info_; }

    // The plain value, always inside the range.
    // [any-thread]
    double value() const noexcept { return value_.load(std::memory_order_relaxed); }

    // Stores v clamped into the range; a NaN or infinite v is ignored.
    // [any-thread]
    void set_plain(double v) noexcept;

    // normalize(range, value()).
    // [any-thread]
    double get_normalized() const noexcept;

    // Stores denormalize(range, t) clamped; a non-finite result is ignored.
    // [any-thread]
    void set_normalized(double t) noexcept;

    // format_param_value(info(), v).
    // [main-thread] & !realtime
    std::string format_value(double v) const;

    // The smoother; touch it only under the plugin lock.
    Smoother& smoother() noexcept { return smoother_; }
    const Smoother& smoother() const noexcept { return smoother_; }

    // smoother.current = value(), target cleared.
    // [audio-thread]
    void snap_smoother() noexcept;

    // One smoother step towards value() (see Smoother::advance).
    // [audio-thread]
    float next_smoothed() noexcept { return smoother_.advance(value()); }

private:
    ParamInfo info_;
    Smoother smoother_;
    std::atomic<double> value_;
    static_assert(std::atomic<double>::is_always_lock_free);
};

}  // namespace quelm_params
