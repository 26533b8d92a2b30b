#pragma once
// The lenient number reader behind the editor's typed-value fields: it
// reads the first plain decimal number in a text and ignores everything
// around it, so "-3 dB" reads 3 and "A=440.5Hz" reads 440.5.

#include <optional>
#include <string_view>

namespace velmora_dsp {

// Trims Unicode white space (text is UTF-8), finds the first ASCII digit
// and reads the longest run of digits with at most one '.' from there.
// Signs, exponents and a '.' before the first digit are never part of the
// number. No digit gives no value. A run too large for a double reads as
// infinity, one too small as 0. Independent of the C locale.
// [any-thread]
std::optional<double> parse_leading_number(std::string_view text) noexcept;

}  // namespace velmora_dsp
