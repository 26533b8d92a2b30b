#pragma once
// BoolParam: an on/off switch (range Int 0..1, kind Bool, unit None).
//
// The value is one atomic byte, 0 or 1 (see FloatParam for the threading
// contract).

#include <quelm-params/param_info.hpp>

#include <atomic>
#include <cstdint>
#include <string_view>

namespace quelm_params {

class BoolParam {
public:
    // On exactly when the descriptor's default is 1.0.
    // [main-thread]
    explicit BoolParam(const ParamInfo& info) noexcept;

    BoolParam(const BoolParam&) = delete;
    BoolParam& operator=(const BoolParam&) = delete;

    // [any-thread]
    const ParamInfo& info() const noexcept { return info_; }

    // [any-thread]
    bool value() const noexcept { return value_.load(std::memory_order_relaxed) != 0; }

    // On when v > 0.5 (so 0.5 and NaN give off).
    // [any-thread]
    void set_plain(double v) noexcept;

    // 1.0 when on, else 0.0.
    // [any-thread]
    double get_normalized() const noexcept { return value() ? 1.0 : 0.0; }

    // On when denormalize(Int 0..1, t) > 0.5, so t = 0.5 turns it on.
    // [any-thread]
    void set_normalized(double t) noexcept;

    // "On" when v > 0.5, else "Off".
    // [any-thread]
    static std::string_view label_view(double v) noexcept { return v > 0.5 ? "On" : "Off"; }

private:
    void store(bool on) noexcept { value_.store(on ? 1 : 0, std::memory_order_relaxed); }

    ParamInfo info_;
    std::atomic<std::uint8_t> value_;
    static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
};

}  // namespace quelm_params
