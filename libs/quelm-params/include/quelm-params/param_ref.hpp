#pragma once
// ParamRef: a non-owning reference to one value holder of any kind, with
// the per-parameter behaviour of the Params operations dispatched on the
// kind. A parameter set keeps one per parameter, in declaration order, to
// serve lookups by id without knowing its layout. Cheap to copy; the
// holder must outlive it.

#include <quelm-params/bool_param.hpp>
#include <quelm-params/enum_param.hpp>
#include <quelm-params/float_param.hpp>
#include <quelm-params/param_info.hpp>

#include <string>

namespace quelm_params {

class ParamRef {
public:
    ParamRef(FloatParam& p) noexcept : float_(&p) {}  // NOLINT(google-explicit-constructor)
    ParamRef(EnumParam& p) noexcept : enum_(&p) {}    // NOLINT(google-explicit-constructor)
    ParamRef(BoolParam& p) noexcept : bool_(&p) {}    // NOLINT(google-explicit-constructor)

    // [any-thread]
    const ParamInfo& info() const noexcept;
    FloatParam* as_float() const noexcept { return float_; }
    EnumParam* as_enum() const noexcept { return enum_; }
    BoolParam* as_bool() const noexcept { return bool_; }

    // The Params value operations for this one parameter; see params.hpp.
    // [any-thread]
    double get_plain() const noexcept;
    void set_plain(double v) const noexcept;
    double get_normalized() const noexcept;
    void set_normalized(double t) const noexcept;

    // [main-thread] & !realtime
    std::string format_value(double v) const;

private:
    FloatParam* float_ = nullptr;
    EnumParam* enum_ = nullptr;
    BoolParam* bool_ = nullptr;
};

}  // namespace quelm_params
