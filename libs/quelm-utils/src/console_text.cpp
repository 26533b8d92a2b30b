#include <quelm-utils/console_text.hpp>

#include <quelm-utils/utf8.hpp>

#include <fmt/format.h>

namespace quelm_utils {

namespace {

// Both ends are inclusive; a single character has first equal to last.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters that move the cursor, change the line's direction or print
// nothing: controls, line and paragraph separators and the bidirectional
// embedding, override and isolate controls.
// clang-format off
constexpr Range k_terminal_hazards[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x061C, 0x061C}, {0x200E, 0x200F},
    {0x2028, 0x202E}, {0x2066, 0x2069},
};
// clang-format on

// Further characters that Unicode does not count as printable: format
// characters, separators other than the blank, private use and
// noncharacters.
// clang-format off
constexpr Range k_not_printable[] = {
    {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x2000, 0x200D},   {0x202F, 0x202F},   {0x205F, 0x2065},
    {0x206A, 0x206F},   {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
};
// clang-format on

template <std::size_t N>
bool in(const Range (&table)[N], char32_t c) noexcept {
    for (const Range& r : table) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

bool is_noncharacter(char32_t c) noexcept {
    return (c & 0xFFFE) == 0xFFFE;
}

void append_escaped(std::string& out, char32_t c) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
}

template <class Special>
std::string escape(std::string_view text, bool printable_only, Special&& special) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t at = 0; at < text.size();) {
        const auto cp = utf8::next_code_point(text, at);
        const char32_t c = cp.value;  // U+FFFD for a broken sequence
        if (!special(out, c)) {
            const bool hidden = in(k_terminal_hazards, c) ||
                                (printable_only && (in(k_not_printable, c) || is_noncharacter(c)));
            if (hidden)
                append_escaped(out, c);
            else
                utf8::append_utf8(out, c);
        }
        at += cp.size;
    }
    return out;
}

}  // namespace

std::string escape_for_console(std::string_view text) {
    return escape(text, false, [](std::string&, char32_t) { return false; });
}

std::string quote_text(std::string_view text) {
    std::string body = escape(text, true, [](std::string& out, char32_t c) {
        switch (c) {
            case U'"':
                out += "\\\"";
                return true;
            case U'\\':
                out += "\\\\";
                return true;
            case U'\n':
                out += "\\n";
                return true;
            case U'\r':
                out += "\\r";
                return true;
            case U'\t':
                out += "\\t";
                return true;
            case U'\0':
                out += "\\0";
                return true;
            default:
                return false;
        }
    });
    return "\"" + body + "\"";
}

}  // namespace quelm_utils
