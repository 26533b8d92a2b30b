#pragma once
// Display text of a float or int parameter's plain value, by its unit.
// Enum and bool parameters are shown by their own labels.
//
//   None          "0.75"        kind Int: "1"
//   Decibels      "-30.0 dB"    kind Int: "-30 dB"
//   Hertz         "20 Hz", "1.5 kHz" (from 1000 Hz up)
//   Milliseconds  "300.0 ms"    kind Int: "300 ms"
//   Seconds       "2.00 s", "500 ms" (below 1 s)
//   Percent       "75%" (the plain value is a fraction)
//   Semitones     "1.5 st"      kind Int: "2 st"
//   Pan           "50L", "C", "100R"
//   Degrees       "12.5°"       kind Int: "13°"
//
// Integer forms round halves away from zero. The Hz and s switch points
// compare the unrounded value (999.6 Hz shows "1000 Hz"). NaN shows "NaN"
// (taking the Hz and ms forms of those two rows), infinities "inf" and
// "-inf", and a negative value that prints as zero loses its sign.

#include <quelm-params/param_info.hpp>

#include <string>

namespace quelm_params {

// [main-thread] & !realtime
std::string format_param_value(const ParamInfo& info, double v);

}  // namespace quelm_params
