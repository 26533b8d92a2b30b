/*
 * Pins the exact text format_param_value gives for a unit, a kind and a plain value. Two tables of
 * FormatCase rows drive it: info_of turns a row's unit and kind into a ParamInfo, and the
 * formatter gets that together with the value. The first table holds finite values around the
 * places where the form changes, the second NaN, infinities and negatives that round to zero. The
 * checks are non-fatal, so a failing row is reported and the loop goes on.
 */
#include <quelm-params/format_param_value.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace quelm_params {
namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

// The range does not limit the text: infinity in decibels is expected as "inf dB", although
// clamping to this range would give 1e9 first.
ParamInfo info_of(ParamUnit unit, ParamKind kind = ParamKind::Float) {
    ParamInfo info;
    info.range = ParamRange::linear(-1e9, 1e9);
    info.name = "p";
    info.short_name = "p";
    info.unit = unit;
    info.kind = kind;
    return info;
}

struct FormatCase {
    ParamUnit unit;
    ParamKind kind;
    double v;
    std::string text;
};

TEST(FormatParamValue, EveryUnitAndItsSwitchPoints) {
    using K = ParamKind;
    using U = ParamUnit;
    // The unit switch comes before rounding and uses the raw value. 0.9996 s is below 1, so it is
    // scaled to 999.6 ms and then rounded to "1000 ms", not shown as "1.00 s". Int rows round
    // halves away from zero (2.5 gives 3, -2.5 gives -3), and Pan rounds the value times 100.
    const std::vector<FormatCase> cases = {
        {U::None, K::Float, 0.75, "0.75"},
        {U::None, K::Float, -3.14159, "-3.14"},
        {U::None, K::Int, 2.5, "3"},
        {U::None, K::Int, -2.5, "-3"},
        {U::None, K::Int, 2.49, "2"},
        {U::Decibels, K::Float, -30.0, "-30.0 dB"},
        {U::Decibels, K::Float, 6.04, "6.0 dB"},
        {U::Decibels, K::Int, 2.5, "3 dB"},
        {U::Decibels, K::Int, -0.4, "0 dB"},
        {U::Hertz, K::Float, 20.0, "20 Hz"},
        {U::Hertz, K::Float, 632.4555, "632 Hz"},
        {U::Hertz, K::Float, 999.6, "1000 Hz"},  // the switch compares the unrounded value
        {U::Hertz, K::Float, 1000.0, "1.0 kHz"},
        {U::Hertz, K::Float, 1500.0, "1.5 kHz"},
        {U::Hertz, K::Float, 20000.0, "20.0 kHz"},
        {U::Hertz, K::Int, 440.4, "440 Hz"},  // no integer form
        {U::Milliseconds, K::Float, 300.0, "300.0 ms"},
        {U::Milliseconds, K::Float, 0.2, "0.2 ms"},
        {U::Milliseconds, K::Int, 20.5, "21 ms"},
        {U::Seconds, K::Float, 2.0, "2.00 s"},
        {U::Seconds, K::Float, 1.0, "1.00 s"},
        {U::Seconds, K::Float, 0.9996, "1000 ms"},
        {U::Seconds, K::Float, 0.5, "500 ms"},
        {U::Seconds, K::Float, 0.2, "200 ms"},
        {U::Seconds, K::Int, 0.5, "500 ms"},  // no integer form
        {U::Percent, K::Float, 0.75, "75%"},
        {U::Percent, K::Float, 1.0, "100%"},
        {U::Percent, K::Float, 0.0, "0%"},
        {U::Percent, K::Float, -0.5, "-50%"},
        {U::Percent, K::Float, 100.0, "10000%"},
        {U::Semitones, K::Float, 1.5, "1.5 st"},
        {U::Semitones, K::Float, -12.0, "-12.0 st"},
        {U::Semitones, K::Int, 1.5, "2 st"},
        {U::Pan, K::Float, -0.5, "50L"},
        {U::Pan, K::Float, 0.004, "C"},
        {U::Pan, K::Float, -0.004, "C"},
        {U::Pan, K::Float, 0.005, "1R"},  // 0.5 rounds away from zero
        {U::Pan, K::Float, 1.0, "100R"},
        {U::Pan, K::Float, -1.0, "100L"},
        {U::Pan, K::Int, 0.25, "25R"},
        {U::Pan, K::Float, -1e300, "2147483648L"},  // saturated, negated without overflow
        {U::Pan, K::Float, 1e300, "2147483647R"},
        {U::Degrees, K::Float, 12.5, "12.5\u00B0"},
        {U::Degrees, K::Int, 12.5, "13\u00B0"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(format_param_value(info_of(c.unit, c.kind), c.v), c.text)
            << "unit " << static_cast<int>(c.unit) << " kind " << static_cast<int>(c.kind) << " v "
            << c.v;
    }
}

TEST(FormatParamValue, NonFiniteAndNegativeZeroTexts) {
    using K = ParamKind;
    using U = ParamUnit;
    // The sign is dropped when the rounded number is zero: -0.04 dB has one decimal and shows "0.0
    // dB", and -0.001 as a percentage is -0.1, shown as "0%". Int forms go through a 64-bit
    // integer, so NaN becomes 0 and infinities stop at the limits of that type.
    const std::vector<FormatCase> cases = {
        {U::None, K::Float, k_nan, "NaN"},
        {U::Decibels, K::Float, k_inf, "inf dB"},
        {U::Decibels, K::Float, -k_inf, "-inf dB"},
        {U::Hertz, K::Float, k_nan, "NaN Hz"},  // NaN takes the below-switch forms
        {U::Hertz, K::Float, k_inf, "inf kHz"},
        {U::Seconds, K::Float, k_nan, "NaN ms"},
        {U::Percent, K::Float, k_nan, "NaN%"},
        {U::Pan, K::Float, k_nan, "C"},
        {U::None, K::Int, k_nan, "0"},
        {U::Decibels, K::Int, k_inf, "9223372036854775807 dB"},
        {U::Decibels, K::Int, -k_inf, "-9223372036854775808 dB"},
        {U::Decibels, K::Float, -0.04, "0.0 dB"},
        {U::Decibels, K::Float, -0.0, "0.0 dB"},
        {U::None, K::Float, -0.001, "0.00"},
        {U::Percent, K::Float, -0.001, "0%"},
        {U::Hertz, K::Float, -0.2, "0 Hz"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(format_param_value(info_of(c.unit, c.kind), c.v), c.text)
            << "unit " << static_cast<int>(c.unit) << " kind " << static_cast<int>(c.kind);
    }
}

// An unlisted unit falls back to the unit-less form with two decimals, so 1.234 gives "1.23".
TEST(FormatParamValue, UnitByteOutsideTheListUsesThePlainForm) {
    EXPECT_EQ(format_param_value(info_of(static_cast<ParamUnit>(42)), 1.234), "1.23");
}

}  // namespace
}  // namespace quelm_params
