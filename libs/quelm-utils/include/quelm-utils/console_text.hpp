#pragma once
// Text from files and command lines made safe for a terminal.

#include <string>
#include <string_view>

namespace quelm_utils {

// `text` with every control character (C0, DEL, C1), every character that
// is not printable (format, separator other than the blank, private use,
// noncharacter) written as \u{hex}; all else unchanged. Invalid UTF-8
// bytes become U+FFFD. Used for preset names and categories in listing and
// status lines, so a crafted file cannot send terminal escape sequences.
std::string escape_for_console(std::string_view text);

// The quoted form: `text` in double quotes, with " and \ preceded by a
// backslash, line feed, carriage return, tab and NUL as \n \r \t \0, and
// the characters escape_for_console escapes as \u{hex}. The apostrophe is
// unchanged.
std::string quote_text(std::string_view text);

}  // namespace quelm_utils
