/*
 * Maps between a parameter's plain values and the normalized 0..1 scale, and limits plain values
 * to the range. denormalize undoes any reversal first and then applies the curve of the range's
 * kind; normalize applies the inverse curve first and the reversal last, so the two mirror each
 * other. clamp takes its limits from value_bounds, which puts the ends in ascending order and
 * repairs a single NaN end. Nested reversals are a depth count on the range, not separate range
 * objects.
 */
#include <quelm-params/param_range.hpp>

#include "fatal_stop.hpp"
#include "number_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quelm_params {

namespace {

// NaN gives 0, everything else is clamped to 0..1.
double clamp_unit(double t) noexcept {
    // std::clamp would hand NaN back, since its comparisons with NaN are all false.
    if (std::isnan(t)) {
        return 0.0;
    }
    return std::clamp(t, 0.0, 1.0);
}

}  // namespace

double ParamRange::denormalize(double t) const noexcept {
    t = clamp_unit(t);
    // Each level mirrors t, so 0.2 becomes 0.8 at depth 1 and returns to 0.2 at depth 2, up to
    // floating-point rounding.
    for (std::uint32_t level = 0; level < reversed_depth_; ++level) {
        t = clamp_unit(1.0 - t);
    }
    const double span = max_ - min_;
    switch (kind_) {
        case RangeKind::Linear:
            return min_ + span * t;
        case RangeKind::Log:
            // The logarithm needs positive ends, so a range without them collapses to min_.
            if (min_ <= 0.0 || max_ <= 0.0 || min_ == max_) {
                return min_;
            }
            // Interpolating the logarithms makes equal steps of t equal ratios: for 20..20000, t =
            // 0.5 gives about 632.5, the geometric mean.
            return std::exp(std::log(min_) + t * (std::log(max_) - std::log(min_)));
        case RangeKind::Skewed:
            if (min_ == max_) {
                return min_;
            }
            // A factor below 1 gives more of the t scale to the low end: for 0..100 with factor
            // 0.5, t = 0.5 gives 100 * 0.5^2 = 25. normalize raises to the factor itself, and
            // 0.25^0.5 leads back to 0.5.
            return min_ + span * std::pow(t, 1.0 / factor_);
        case RangeKind::SymmetricSkewed: {
            if (min_ == max_) {
                return min_;
            }
            // c is the centre's position as a fraction of the span, and t = 0.5 always lands on
            // it. For -20..60 with centre 0 and factor 0.5, c is 0.25; t = 0.75 gives u = 0.25 +
            // 0.75 * 0.5^2 = 0.4375, which is the value 15.
            const double c = std::clamp((centre_ - min_) / span, 0.0, 1.0);
            // A centre on or beyond an end leaves one half empty, so the mapping turns linear.
            // normalize makes the same choice, where it also avoids dividing by c or 1 - c when
            // either is zero.
            if (c <= 0.0 || c >= 1.0) {
                return min_ + span * t;
            }
            const double e = 1.0 / factor_;
            const double u = t <= 0.5 ? c * (1.0 - std::pow(1.0 - 2.0 * t, e))
                                      : c + (1.0 - c) * std::pow(2.0 * t - 1.0, e);
            return min_ + span * u;
        }
        case RangeKind::Int: {
            const double lo = static_cast<double>(int_min_);
            const double hi = static_cast<double>(int_max_);
            // The ends are converted to double before subtracting, so a wide range cannot overflow
            // the integer type. For 0..3, t = 0.5 gives 1.5 and rounds to 2.
            return std::round(lo + (hi - lo) * t);
        }
        case RangeKind::Enum:
            if (count_ < 2) {
                return 0.0;
            }
            return std::round(static_cast<double>(count_ - 1) * t);
        case RangeKind::Reversed:
            break;  // never stored as the innermost kind
    }
    return min_;
}

double ParamRange::normalize(double v) const noexcept {
    // NaN gives 0 even on a reversed range, because this return comes before the mirroring. A
    // value at or below min_ gives 1 after one reversal.
    if (std::isnan(v)) {
        return 0.0;
    }
    double x = 0.0;
    const double span = max_ - min_;
    switch (kind_) {
        case RangeKind::Linear:
            x = min_ == max_ ? 0.0 : clamp_unit((v - min_) / span);
            break;
        case RangeKind::Log:
            // Testing v against min_ first keeps zero and negative values away from the logarithm
            // below.
            if (v <= min_ || min_ <= 0.0 || max_ <= 0.0 || min_ == max_) {
                x = 0.0;
            } else if (v >= max_) {
                x = 1.0;
            } else {
                x = clamp_unit((std::log(v) - std::log(min_)) / (std::log(max_) - std::log(min_)));
            }
            break;
        case RangeKind::Skewed:
            x = min_ == max_ ? 0.0 : std::pow(clamp_unit((v - min_) / span), factor_);
            break;
        case RangeKind::SymmetricSkewed: {
            if (min_ == max_) {
                x = 0.0;
                break;
            }
            const double p = clamp_unit((v - min_) / span);
            const double c = clamp_unit((centre_ - min_) / span);
            if (c <= 0.0 || c >= 1.0) {
                x = p;
            } else if (p <= c) {
                // Below the centre the distance is measured down from c and bent by the factor,
                // filling 0..0.5; the other branch fills 0.5..1 upwards. Both give 0.5 at p = c.
                x = 0.5 * (1.0 - std::pow((c - p) / c, factor_));
            } else {
                x = 0.5 + 0.5 * std::pow((p - c) / (1.0 - c), factor_);
            }
            break;
        }
        case RangeKind::Int: {
            const double lo = static_cast<double>(int_min_);
            const double hi = static_cast<double>(int_max_);
            x = int_min_ == int_max_ ? 0.0 : clamp_unit((v - lo) / (hi - lo));
            break;
        }
        case RangeKind::Enum:
            // With fewer than two variants the divisor would be zero or meaningless, so the result
            // is 0.
            x = count_ < 2 ? 0.0 : clamp_unit(v / static_cast<double>(count_ - 1));
            break;
        case RangeKind::Reversed:
            break;
    }
    // A range with NaN ends or a strange skew factor must still answer
    // inside 0..1.
    x = clamp_unit(x);
    for (std::uint32_t level = 0; level < reversed_depth_; ++level) {
        x = 1.0 - x;
    }
    return x;
}

ValueBounds ParamRange::value_bounds() const noexcept {
    double a = 0.0;
    double b = 0.0;
    switch (kind_) {
        case RangeKind::Linear:
        case RangeKind::Log:
        case RangeKind::Skewed:
        case RangeKind::SymmetricSkewed:
        case RangeKind::Reversed:
            a = min_;
            b = max_;
            break;
        case RangeKind::Int:
            a = static_cast<double>(int_min_);
            b = static_cast<double>(int_max_);
            break;
        case RangeKind::Enum:
            a = 0.0;
            b = count_ > 0 ? static_cast<double>(count_ - 1) : 0.0;
            break;
    }
    // One NaN end takes the other's value, leaving a single-point range. When both are NaN they
    // stay NaN, and clamp detects that.
    if (std::isnan(a)) {
        a = b;
    }
    if (std::isnan(b)) {
        b = a;
    }
    // Ends declared in descending order are swapped, so 10..0 gives lo = 0 and hi = 10, the order
    // std::clamp requires.
    return a <= b ? ValueBounds{a, b} : ValueBounds{b, a};
}

double ParamRange::clamp(double v) const noexcept {
    const ValueBounds bounds = value_bounds();
    // The negated comparison is deliberate in effect: lo > hi would be false for NaN bounds and
    // let them through.
    if (!(bounds.lo <= bounds.hi)) {
        detail::fatal_stop(fmt::format("min > max, or either was NaN. min = {}, max = {}",
                                       detail::number_text(bounds.lo),
                                       detail::number_text(bounds.hi)));
    }
    if (std::isnan(v)) {
        // A NaN value becomes the lower bound, while infinities go to the nearer end through
        // std::clamp.
        return bounds.lo;
    }
    return std::clamp(v, bounds.lo, bounds.hi);
}

}  // namespace quelm_params
