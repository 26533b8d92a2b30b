/*
 * Checks, trims, lower-cases, parses and quotes text, keeping no state between calls. Code points
 * are read through one small wrapper that reports invalid bytes as length zero; trimming stops at
 * that zero and list quoting escapes the byte. The parsers return either a value or a reason, and
 * the reasons are views of string literals, so they outlive the call. The float parser checks the
 * grammar by hand before converting, and uses the unsigned parser only to read the exponent of a
 * result that is out of range.
 */
#include "text_rules.hpp"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <quelm-utils/utf8.hpp>

namespace quelm_standalone::text {
namespace {

// Decodes one UTF-8 code point at s[i]; returns its length, 0 when invalid.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    // An invalid sequence becomes length 0, so callers test one number; cp is written even then
    // and must not be used.
    const quelm_utils::utf8::CodePoint c = quelm_utils::utf8::next_code_point(s, i);
    cp = c.value;
    return c.valid ? c.size : 0;
}

using quelm_utils::utf8::is_white_space;

}  // namespace

bool is_valid_utf8(std::string_view s) {
    return quelm_utils::utf8::is_valid_utf8(s);
}

// The result is a view into s and lives no longer than the caller's buffer. For blank input the
// first loop moves begin to s.size(), the second does not run and the view is empty.
std::string_view trim(std::string_view s) {
    // Leading: walk forward code point by code point.
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp = 0;
        const std::size_t n = decode(s, begin, cp);
        // Invalid bytes count as text and end the trimming; going on with n == 0 would loop for
        // ever.
        if (n == 0 || !is_white_space(cp)) {
            break;
        }
        begin += n;
    }
    // Trailing: find the start of the last code point and test it.
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte, but not past begin. For
        // a trailing U+00A0, bytes C2 A0, start moves from A0 to C2.
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
            --start;
        }
        char32_t cp = 0;
        const std::size_t n = decode(s, start, cp);
        // The code point must end exactly at end. With the bytes 20 80 at the tail, start lands on
        // 20 with n = 1, one short of end, so the stray 80 is kept instead of being cut off with
        // the blank.
        if (n == 0 || start + n != end || !is_white_space(cp)) {
            break;
        }
        end = start;
    }
    return s.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 sequences are 0x80 or above, outside this range, so they pass
        // unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string unicode_lower(std::string_view s) {
    // g_utf8_strdown expects valid UTF-8, so this check has to come first.
    if (!is_valid_utf8(s)) {
        return ascii_lower(s);
    }
    // The length is passed because a view need not end in a null byte. The returned string is
    // newly allocated and has to be released with g_free.
    gchar* lowered = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
    if (lowered == nullptr) {
        return ascii_lower(s);
    }
    std::string out(lowered);
    g_free(lowered);
    return out;
}

UnsignedParse parse_unsigned(std::string_view s, std::uint64_t max) {
    if (s.empty()) {
        return {std::nullopt, "cannot parse integer from empty string"};
    }
    std::string_view digits = s;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty()) {
            return {std::nullopt, "invalid digit found in string"};
        }
    }
    // Left to right: a bad digit reached before an overflow wins, and the
    // other way round.
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return {std::nullopt, "invalid digit found in string"};
        }
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so that for a max of 9 or more value cannot wrap. With max
        // 255 and value 25, digit 5 compares 25 > 25 and passes, while digit 6 compares 25 > 24
        // and is refused.
        if (value > (max - d) / 10) {
            return {std::nullopt, "number too large to fit in target type"};
        }
        value = value * 10 + d;
    }
    return {value, {}};
}

FloatParse parse_float(std::string_view s) {
    constexpr std::string_view k_invalid = "invalid float literal";
    if (s.empty()) {
        return {std::nullopt, "cannot parse float from empty string"};
    }
    bool negative = false;
    std::string_view body = s;
    // from_chars takes no leading plus, so the sign is removed here and applied again at the end.
    // A second sign, as in +-1, fails below for want of a digit.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const std::string word = ascii_lower(body);
    if (word == "inf" || word == "infinity") {
        const double inf = std::numeric_limits<double>::infinity();
        return {negative ? -inf : inf, {}};
    }
    if (word == "nan") {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {negative ? -nan : nan, {}};
    }
    // digits [. digits] [(e|E) [sign] digits], at least one mantissa digit.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
        ++i;
        ++int_digits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            ++i;
            ++frac_digits;
        }
    }
    // Lets 5. and .5 through and refuses a lone point or e5.
    if (int_digits + frac_digits == 0) {
        return {std::nullopt, k_invalid};
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) {
            return {std::nullopt, k_invalid};
        }
    }
    if (i != body.size()) {
        return {std::nullopt, k_invalid};
    }
    // The syntax is checked; from_chars converts correctly rounded and
    // without any locale.
    double value = 0.0;
    const auto result =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars leaves value unmodified in this case, so the result is made here.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero; tell them apart by the
        // decimal magnitude of the first significant digit.
        long long magnitude = 0;
        bool found = false;
        for (std::size_t k = 0; k < int_digits && !found; ++k) {
            if (body[k] != '0') {
                // Digits from the first nonzero one up to the point: 0012 gives 4 - 2 = 2.
                magnitude = static_cast<long long>(int_digits - k);
                found = true;
            }
        }
        for (std::size_t k = 0; k < frac_digits && !found; ++k) {
            // The extra 1 skips the point. For .001 the first nonzero digit is at k = 2, so
            // magnitude becomes -2.
            if (body[int_digits + 1 + k] != '0') {
                magnitude = -static_cast<long long>(k);
                found = true;
            }
        }
        const std::size_t e = body.find_first_of("eE");
        if (e != std::string_view::npos) {
            std::string_view digits = body.substr(e + 1);
            const bool minus = !digits.empty() && digits.front() == '-';
            if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
                digits.remove_prefix(1);
            }
            // The cap of 2^40 keeps the sum below within long long; an exponent too long for it
            // counts as 2^40. 1e999 gives 1 + 999 = 1000 and so infinity, 1e-999 gives 1 - 999 =
            // -998 and so zero.
            const auto ev = parse_unsigned(digits, std::uint64_t{1} << 40);
            const long long exponent = ev.value ? static_cast<long long>(*ev.value) : (1LL << 40);
            magnitude += minus ? -exponent : exponent;
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != body.data() + body.size()) {
        return {std::nullopt, k_invalid};
    }
    // Negating keeps the sign of zero, so -0 gives -0.0.
    return {negative ? -value : value, {}};
}

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t n = 0; n < items.size(); ++n) {
        if (n > 0) {
            out += ", ";
        }
        out += '"';
        const std::string& s = items[n];
        std::size_t i = 0;
        while (i < s.size()) {
            char32_t cp = 0;
            const std::size_t len = decode(s, i, cp);
            if (len == 0) {
                out += fmt::format("\\x{:02X}", static_cast<unsigned char>(s[i]));
                // Moves on by a single byte, so a valid character right after a bad byte is still
                // shown as itself.
                ++i;
                continue;
            }
            switch (cp) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case 0:
                    out += "\\0";
                    break;
                default:
                    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
                        out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
                    } else {
                        out.append(s, i, len);
                    }
            }
            i += len;
        }
        out += '"';
    }
    out += ']';
    return out;
}

}  // namespace quelm_standalone::text
