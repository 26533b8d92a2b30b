#pragma once
// Text rules shared by the command line, the channel specs and device
// matching: UTF-8 checks, Unicode white-space trimming, lower-casing and the
// number grammars with their exact error texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelm_standalone::text {

bool is_valid_utf8(std::string_view s);

// Trims Unicode white space (the White_Space property) from both ends.
std::string_view trim(std::string_view s);

// Lower-cases ASCII letters only.
std::string ascii_lower(std::string_view s);

// Full Unicode lower-casing of valid UTF-8; invalid input is lower-cased as
// ASCII.
std::string unicode_lower(std::string_view s);

// Outcome of an unsigned parse: the value, or the parser's reason text
// ("cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type").
struct UnsignedParse {
    std::optional<std::uint64_t> value;
    std::string_view reason;
};

// Decimal digits with at most one leading '+', no larger than `max`.
UnsignedParse parse_unsigned(std::string_view s, std::uint64_t max);

// Outcome of a float parse; the reason is "cannot parse float from empty
// string" or "invalid float literal".
struct FloatParse {
    std::optional<double> value;
    std::string_view reason;
};

// Standard decimal floating-point syntax: optional sign, digits with an
// optional fraction and exponent, or inf/infinity/nan (any case). No blanks.
FloatParse parse_float(std::string_view s);

// A list shown as ["a", "b"], each entry quoted with the usual escapes;
// bytes that are not valid UTF-8 show as \xNN.
std::string debug_list(const std::vector<std::string>& items);

}  // namespace quelm_standalone::text
