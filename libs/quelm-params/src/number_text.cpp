#include "number_text.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quelm_params::detail {

namespace {

// Texts of non-finite values, or nullptr for a finite one.
const char* non_finite_text(double v) noexcept {
    if (std::isnan(v)) {
        return "NaN";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    return nullptr;
}

// "-0", "-0.0", "-0.00" lose the sign: a value that shows as zero is zero.
void drop_negative_zero(std::string& text) {
    if (text.empty() || text.front() != '-') {
        return;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '0' && text[i] != '.') {
            return;
        }
    }
    text.erase(0, 1);
}

}  // namespace

std::string fixed_text(double v, int digits) {
    if (const char* text = non_finite_text(v)) {
        return text;
    }
    std::string text = fmt::format("{:.{}f}", v, digits);
    drop_negative_zero(text);
    return text;
}

std::string number_text(double v) {
    if (const char* text = non_finite_text(v)) {
        return text;
    }
    std::string text = fmt::format("{}", v);
    drop_negative_zero(text);
    return text;
}

}  // namespace quelm_params::detail
