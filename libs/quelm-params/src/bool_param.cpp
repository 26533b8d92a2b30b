/*
 * Reduces plain and normalized doubles to one stored on/off state by a threshold of 0.5.
 */
#include <quelm-params/bool_param.hpp>

namespace quelm_params {

namespace {

constexpr ParamRange k_bool_range = ParamRange::int_range(0, 1);

}  // namespace

BoolParam::BoolParam(const ParamInfo& info) noexcept
    : info_(info), value_(info.default_value == 1.0 ? 1 : 0) {}

void BoolParam::set_plain(double v) noexcept {
    store(v > 0.5);
}

void BoolParam::set_normalized(double t) noexcept {
    // The Int range rounds halves up here, so t = 0.5 becomes 1 and turns on, while set_plain(0.5)
    // stays off.
    store(k_bool_range.denormalize(t) > 0.5);
}

}  // namespace quelm_params
