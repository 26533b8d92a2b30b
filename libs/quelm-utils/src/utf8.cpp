/*
 * Decodes, checks and writes UTF-8 one code point at a time. next_code_point holds the decoding
 * rules, and is_valid_utf8 steps through a text with it until the end or the first invalid result.
 */
#include <quelm-utils/utf8.hpp>

namespace quelm_utils::utf8 {

// `at` must be below `text.size()`, as the first byte is read unchecked. For E2 82 AC the lead
// byte gives 0x2, and the next two bytes extend it to 0x82 and then 0x20AC. A failure consumes one
// byte, so callers resume at the very next one.
CodePoint next_code_point(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t b0 = byte(at);
    const CodePoint bad{U'\uFFFD', 1, false};
    if (b0 < 0x80) return {b0, 1, true};
    std::size_t len;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out because they could only start overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
        min = 0x10000;
    } else {
        return bad;
    }
    // Subtracting avoids a sum that might overflow, and guards the reads below.
    if (text.size() - at < len) return bad;
    for (std::size_t i = 1; i < len; ++i) {
        const std::uint8_t b = byte(at + i);
        if ((b & 0xC0u) != 0x80u) return bad;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // `min` rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
    return {cp, len, true};
}

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint cp = next_code_point(text, at);
        if (!cp.valid) return false;
        at += cp.size;
    }
    return true;
}

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

void append_utf8(std::string& out, char32_t c) {
    const auto put = [&](std::uint32_t v) {
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(v)));
    };
    const auto v = static_cast<std::uint32_t>(c);
    if (v < 0x80) {
        put(v);
    } else if (v < 0x800) {
        put(0xC0 | (v >> 6));
        put(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        put(0xE0 | (v >> 12));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    } else {
        put(0xF0 | (v >> 18));
        put(0x80 | ((v >> 12) & 0x3F));
        put(0x80 | ((v >> 6) & 0x3F));
        put(0x80 | (v & 0x3F));
    }
}

}  // namespace quelm_utils::utf8
