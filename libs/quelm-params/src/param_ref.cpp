/*
 * Gives one interface over a float, enum or bool parameter by forwarding each call to the one it
 * refers to. Every method tests the pointers in the same order, float, enum, then bool. The last
 * branch has no test of its own, so bool_ must be non-null whenever the other two are null.
 */
#include <quelm-params/param_ref.hpp>

namespace quelm_params {

const ParamInfo& ParamRef::info() const noexcept {
    if (float_ != nullptr) {
        return float_->info();
    }
    if (enum_ != nullptr) {
        return enum_->info();
    }
    return bool_->info();
}

double ParamRef::get_plain() const noexcept {
    if (float_ != nullptr) {
        return float_->value();
    }
    if (enum_ != nullptr) {
        // The index travels as a double so that all three kinds share one plain-value type; bools
        // use 1.0 and 0.0.
        return static_cast<double>(enum_->index());
    }
    return bool_->value() ? 1.0 : 0.0;
}

// Being const protects the reference itself; the parameter it points to still changes.
void ParamRef::set_plain(double v) const noexcept {
    if (float_ != nullptr) {
        float_->set_plain(v);
    } else if (enum_ != nullptr) {
        enum_->set_plain(v);
    } else {
        bool_->set_plain(v);
    }
}

double ParamRef::get_normalized() const noexcept {
    if (float_ != nullptr) {
        return float_->get_normalized();
    }
    if (enum_ != nullptr) {
        return enum_->get_normalized();
    }
    return bool_->get_normalized();
}

void ParamRef::set_normalized(double t) const noexcept {
    if (float_ != nullptr) {
        float_->set_normalized(t);
    } else if (enum_ != nullptr) {
        enum_->set_normalized(t);
    } else {
        bool_->set_normalized(t);
    }
}

std::string ParamRef::format_value(double v) const {
    if (float_ != nullptr) {
        return float_->format_value(v);
    }
    if (enum_ != nullptr) {
        return enum_->label(v);
    }
    // The text depends on v alone, so bool_ is not read here; the view is copied into an owning
    // string.
    return std::string(BoolParam::label_view(v));
}

}  // namespace quelm_params
