#pragma once
// The one writer of the runner's status and error lines on standard error.
// It never throws and never blocks the caller beyond the write itself: a
// line that cannot be written (a closed or full console) is dropped, so a
// console the user closed can never end the program. Text that a caller
// supplied (paths, device queries, option values) and names that come from
// the system go through console_safe first, so no control byte of theirs
// reaches the terminal.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace quelm_standalone {

// Writes `text` to standard error as it stands, in as few writes as the
// system allows; drops it on failure. Allocates nothing.
// [any-thread]
void write_console(std::string_view text) noexcept;

// Formats and writes one line; a format that fails (out of memory) drops the
// line.
// [any-thread] & !realtime
template <class... Args>
void eprint(fmt::format_string<Args...> format, Args&&... args) noexcept;

// `text` with control characters and non-printable characters escaped
// (the console escaping of preset names).
// [any-thread] & !realtime
std::string console_safe(std::string_view text);

// Points standard input, output and error at /dev/null when the program was
// started with them closed, so that no file or socket the program opens
// later (a JACK client's socket above all) takes their numbers and receives
// console text. Called first thing by the runner.
// [main-thread], before other threads exist
void guard_standard_streams() noexcept;

// ---------------------------------------------------------------------------
// implementation

template <class... Args>
void eprint(fmt::format_string<Args...> format, Args&&... args) noexcept {
    try {
        const std::string line = fmt::format(format, std::forward<Args>(args)...);
        write_console(line);
    } catch (...) {
        // Out of memory while formatting: the line is dropped.
    }
}

}  // namespace quelm_standalone
