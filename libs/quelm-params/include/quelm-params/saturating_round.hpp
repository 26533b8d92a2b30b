#pragma once
// Rounding and saturating conversion from f64 to an integer type, the one
// rule the parameter model uses everywhere a value becomes an integer:
// halves round away from zero (2.5 -> 3, -2.5 -> -3), values beyond the
// type's range give its minimum or maximum, NaN gives 0. A plain
// static_cast would be undefined behaviour for NaN and out-of-range values.

#include <cmath>
#include <concepts>
#include <limits>

namespace quelm_params {

// Converts an already integral (or any) f64 to T with saturation; the
// fraction is truncated. NaN gives 0.
// [any-thread]
template <std::integral T>
inline T saturate_to(double x) noexcept {
    if (std::isnan(x)) {
        return T{0};
    }
    // 2^digits is exactly representable; the maximum itself may not be.
    // NOLINTNEXTLINE(bugprone-integer-division): exact halving of the maximum on purpose
    constexpr double k_upper = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    constexpr double k_lower = static_cast<double>(std::numeric_limits<T>::min());
    if (x >= k_upper) {
        return std::numeric_limits<T>::max();
    }
    if (x <= k_lower) {
        return std::numeric_limits<T>::min();
    }
    return static_cast<T>(x);
}

// round(x) half away from zero, then saturate_to<T>.
// [any-thread]
template <std::integral T>
inline T round_saturate(double x) noexcept {
    return saturate_to<T>(std::round(x));
}

}  // namespace quelm_params
