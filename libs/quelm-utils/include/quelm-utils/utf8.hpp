#pragma once
// Strict UTF-8 decoding (no overlongs, no surrogates, nothing past
// U+10FFFF), shared by the codecs, the sanitiser, the console escaper and
// the standalone runner's option parsing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelm_utils::utf8 {

struct CodePoint {
    char32_t value;    // U+FFFD for an invalid sequence
    std::size_t size;  // bytes consumed, at least 1
    bool valid;
};

// The code point that starts at `at` (< text.size()).
CodePoint next_code_point(std::string_view text, std::size_t at) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// Unicode White_Space.
bool is_white_space(char32_t c) noexcept;

void append_utf8(std::string& out, char32_t c);

}  // namespace quelm_utils::utf8
