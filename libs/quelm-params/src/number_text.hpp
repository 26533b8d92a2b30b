#pragma once
// Number texts shared by the display and the messages. fmt spells NaN
// "nan" and keeps the sign of a value that rounds to zero; the system's
// texts say "NaN", "inf", "-inf", and never "-0".

#include <string>

namespace quelm_params::detail {

// Fixed-point with `digits` digits after the point ("{:.1f}").
std::string fixed_text(double v, int digits);

// Shortest round-trip form ("{}" of an f64: 2.5, 3, -1).
std::string number_text(double v);

}  // namespace quelm_params::detail
