/*
 * Turns a plain value into display text, with the unit choosing the scale, the number of digits
 * and the suffix. Units that go through fixed_or_int drop the digits for Int parameters. Hertz,
 * Seconds, Percent and Pan ignore the kind and format the value by their own rule.
 */
#include <quelm-params/format_param_value.hpp>

#include <quelm-params/saturating_round.hpp>

#include "number_text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace quelm_params {

namespace {

// "{:.N} suffix" of v, or "{} suffix" of the rounded value for kind Int.
std::string fixed_or_int(const ParamInfo& info, double v, int digits, std::string_view suffix) {
    // Halves round away from zero, so 2.5 shows as 3. NaN shows as 0 here but as "NaN" in the
    // fixed-point form.
    if (info.kind == ParamKind::Int) {
        return fmt::format("{}{}", round_saturate<std::int64_t>(v), suffix);
    }
    return fmt::format("{}{}", detail::fixed_text(v, digits), suffix);
}

std::string pan_text(double v) {
    // Rounding comes before the sign test, so a tiny offset such as -0.004 gives 0 and shows as
    // "C" rather than "0L". NaN also gives "C".
    const std::int32_t p = round_saturate<std::int32_t>(v * 100.0);
    if (p == 0) {
        return "C";
    }
    if (p < 0) {
        // Negated in 64 bits: -INT32_MIN does not fit 32.
        return fmt::format("{}L", -static_cast<std::int64_t>(p));
    }
    return fmt::format("{}R", p);
}

}  // namespace

std::string format_param_value(const ParamInfo& info, double v) {
    switch (info.unit) {
        case ParamUnit::None:
            return fixed_or_int(info, v, 2, "");
        case ParamUnit::Decibels:
            return fixed_or_int(info, v, 1, " dB");
        case ParamUnit::Hertz:
            // The unrounded value picks the unit: 1500 shows as "1.5 kHz", but 999.9 stays below
            // the limit and shows as "1000 Hz". NaN fails the comparison and takes the Hz form.
            if (v >= 1000.0) {
                return detail::fixed_text(v / 1000.0, 1) + " kHz";
            }
            return detail::fixed_text(v, 0) + " Hz";
        case ParamUnit::Milliseconds:
            return fixed_or_int(info, v, 1, " ms");
        case ParamUnit::Seconds:
            // As with Hertz, the choice precedes rounding: 0.25 shows as "250 ms" and 0.9999 as
            // "1000 ms".
            if (v >= 1.0) {
                return detail::fixed_text(v, 2) + " s";
            }
            return detail::fixed_text(v * 1000.0, 0) + " ms";
        case ParamUnit::Percent:
            return detail::fixed_text(v * 100.0, 0) + "%";
        case ParamUnit::Semitones:
            return fixed_or_int(info, v, 1, " st");
        case ParamUnit::Pan:
            return pan_text(v);
        case ParamUnit::Degrees:
            return fixed_or_int(info, v, 1, "\u00B0");
    }
    // A unit byte outside the enumeration: the unit-less form.
    return fixed_or_int(info, v, 2, "");
}

}  // namespace quelm_params
