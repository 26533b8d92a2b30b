/*
 * Moves a smoothed value towards a parameter's plain value, one step per advance call. The style
 * picks the rule, and coefficient_for turns the smoothing length into the factor that rule uses.
 * Linear also keeps a step and a target between calls; snap and set_sample_rate clear the target
 * so that the next call works out a fresh step.
 */
#include <quelm-params/smoother.hpp>

#include <algorithm>
#include <cmath>

namespace quelm_params {

double Smoother::coefficient_for(SmoothingStyle style, double len) noexcept {
    switch (style) {
        case SmoothingStyle::Exponential:
        case SmoothingStyle::ExponentialAlt:
            // Each step closes this share of the remaining gap: len = 100 gives about 0.00995, and
            // after 100 steps about 37 % of the gap is left.
            return len > 0.0 ? 1.0 - std::exp(-1.0 / len) : 1.0;
        case SmoothingStyle::Linear:
            // A length of one step or less gives 1, so the glide arrives at once; NaN fails the
            // comparison and also gives 1.
            return len > 1.0 ? 1.0 / len : 1.0;
        case SmoothingStyle::None:
            break;
    }
    return 1.0;
}

void Smoother::set_sample_rate(double rate) noexcept {
    sample_rate = rate;
    coefficient = coefficient_for(style, rate * time_ms / 1000.0);
    // Without this, a Linear glide under way would keep the step computed for the old rate.
    target = std::numeric_limits<double>::quiet_NaN();
}

void Smoother::snap(double v) noexcept {
    current = v;
    target = std::numeric_limits<double>::quiet_NaN();
}

float Smoother::advance(double v) noexcept {
    if (!std::isfinite(v)) {
        return static_cast<float>(current);
    }
    // The arithmetic below could not bring a NaN or infinite current back to a finite value, hence
    // the jump.
    if (!std::isfinite(current)) {
        current = v;
        target = std::numeric_limits<double>::quiet_NaN();
        return static_cast<float>(v);
    }
    switch (style) {
        case SmoothingStyle::None:
            current = v;
            break;
        case SmoothingStyle::Exponential:
            current = current + (v - current) * coefficient;
            break;
        case SmoothingStyle::ExponentialAlt:
            // Logarithms need both ends positive; a glide from or to zero or a negative value
            // jumps instead.
            if (v > 0.0 && current > 0.0) {
                current =
                    std::exp(std::log(current) + (std::log(v) - std::log(current)) * coefficient);
            } else {
                current = v;
            }
            break;
        case SmoothingStyle::Linear: {
            // A new target (or none yet) fixes the step for the whole glide.
            if (std::isnan(target) || v != target) {
                // From 0 to 1 with coefficient 0.01 the step is 0.01. Recomputing it on each call
                // would shrink it with the distance and make the glide exponential.
                step = (v - current) * coefficient;
                target = v;
            }
            const double distance = std::abs(v - current);
            // The glide ends exactly on v once it is within tolerance or one more step would reach
            // or pass it, so it never overshoots. The absolute floor of 0.00000001 covers targets
            // at or near zero.
            if (distance < std::max(std::abs(v) * 0.000001, 0.00000001) ||
                distance <= std::abs(step)) {
                current = v;
            } else {
                current = current + step;
            }
            break;
        }
    }
    return static_cast<float>(current);
}

}  // namespace quelm_params
