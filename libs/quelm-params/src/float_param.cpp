#include <quelm-params/float_param.hpp>

#include <quelm-params/format_param_value.hpp>

#include <cmath>

namespace quelm_params {

namespace {

// The default clamped into the range. The bounds are checked even for a
// non-finite default, so a range that cannot clamp is caught here, at
// construction, rather than at the first edit.
double initial_value(const ParamInfo& info) noexcept {
    if (!std::isfinite(info.default_value)) {
        const double lo = info.range.value_bounds().lo;
        (void)info.range.clamp(lo);  // stops when the bounds are both NaN
        return lo;
    }
    return info.range.clamp(info.default_value);
}

}  // namespace

FloatParam::FloatParam(const ParamInfo& info, SmoothingStyle style, double time_ms)
    : info_(info), value_(initial_value(info)) {
    const double v = value_.load(std::memory_order_relaxed);
    smoother_.style = style;
    smoother_.time_ms = time_ms;
    smoother_.current = v;
    smoother_.coefficient = Smoother::coefficient_for(style, time_ms / 1000.0 * 44100.0);
    smoother_.sample_rate = 44100.0;
    smoother_.step = 0.0;
    smoother_.target = std::numeric_limits<double>::quiet_NaN();
}

void FloatParam::set_plain(double v) noexcept {
    if (!std::isfinite(v)) {
        return;
    }
    value_.store(info_.range.clamp(v), std::memory_order_relaxed);
}

double FloatParam::get_normalized() const noexcept {
    return info_.range.normalize(value());
}

void FloatParam::set_normalized(double t) noexcept {
    set_plain(info_.range.denormalize(t));
}

std::string FloatParam::format_value(double v) const {
    return format_param_value(info_, v);
}

void FloatParam::snap_smoother() noexcept {
    smoother_.snap(value());
}

}  // namespace quelm_params
