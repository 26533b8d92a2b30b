/*
 * Finds the first unsigned decimal number anywhere in a UTF-8 text and returns it as a double, or
 * nullopt when the text holds no ASCII digit. The text is first trimmed of Unicode white space at
 * both ends, by decoding characters forwards and then backwards. The rest is scanned for a run of
 * digits with at most one point, and that run alone goes to from_chars. All steps work on views
 * into the caller's text, so nothing is copied.
 */
#include <velmora-dsp/parse_leading_number.hpp>

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace velmora_dsp {

namespace {

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_continuation(unsigned char b) noexcept {
    return (b & 0xC0) == 0x80;
}

// Decodes the UTF-8 character starting at text[i] (any malformed byte
// counts as a one-byte character that is not white space).
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) noexcept {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // miss the ranges below.
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    char32_t c = b0;
    if (b0 >= 0xC0 && b0 < 0xE0) {
        n = 2;
        c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        n = 3;
        c = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 < 0xF8) {
        n = 4;
        c = b0 & 0x07u;
    } else if (b0 >= 0x80) {
        length = 1;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text must stop here, or the loop below would read past
    // it.
    if (i + n > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (!is_continuation(b)) {
            length = 1;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 80 83 gives 0x2, 0x80, then 0x2003, a white
        // space.
        c = (c << 6) | (b & 0x3Fu);
    }
    length = n;
    return c;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t n = 1;
        if (!is_white_space(decode_at(text, begin, n))) {
            break;
        }
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        // At most three steps back, as a UTF-8 character has at most four bytes.
        while (start > begin && end - start < 4 &&
               is_continuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        std::size_t n = 1;
        const char32_t c = decode_at(text, start, n);
        // The character must end exactly at end: in a space followed by a stray 0x80, the space
        // decodes with length 1, so the stray byte stays.
        if (start + n != end || !is_white_space(c)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> parse_leading_number(std::string_view text) noexcept {
    const std::string_view trimmed = trim_white_space(text);
    std::size_t first = 0;
    // Signs and points before the first digit are skipped too: "-12.5 dB" gives 12.5 and ".5"
    // gives 5.
    while (first < trimmed.size() && !is_digit(trimmed[first])) {
        ++first;
    }
    if (first == trimmed.size()) {
        return std::nullopt;
    }
    std::size_t end = first;
    bool seen_point = false;
    bool nonzero_integer_digit = false;
    while (end < trimmed.size()) {
        const char c = trimmed[end];
        if (c == '.') {
            if (seen_point) {
                break;
            }
            seen_point = true;
        } else if (is_digit(c)) {
            if (!seen_point && c != '0') {
                nonzero_integer_digit = true;
            }
        } else {
            break;
        }
        ++end;
    }
    // from_chars reads plain decimal text without looking at the C locale.
    double value = 0.0;
    const char* begin_ptr = trimmed.data() + first;
    const char* end_ptr = trimmed.data() + end;
    const auto [ptr, ec] = std::from_chars(begin_ptr, end_ptr, value, std::chars_format::fixed);
    // from_chars reports overflow and underflow with the same code, hence the flag: 400 nines give
    // infinity, "0." with 400 zeros and a 1 gives 0.
    if (ec == std::errc::result_out_of_range) {
        // Too many digits for a double: a run with a nonzero whole part is
        // too large, any other is too small.
        return nonzero_integer_digit ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (ec != std::errc{} || ptr == begin_ptr) {
        return std::nullopt;
    }
    return value;
}

}  // namespace velmora_dsp
