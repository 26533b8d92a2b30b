#include <quelm-standalone/log_status.hpp>

#include <quelm-standalone/console.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

namespace quelm_standalone {
namespace {
std::atomic<std::int64_t> g_last_second{0};

// The backend's text may carry line breaks or any byte a device name holds:
// C0 controls, DEL and the C1 controls (UTF-8 C2 80..9F) are written as
// \u{hex}, in place, so that nothing here allocates.
std::size_t escape_into(std::string_view text, char* out, std::size_t room) noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        unsigned code = 0x100;  // none
        if (c < 0x20 || c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                code = next;
                ++i;
            }
        }
        if (code == 0x100) {
            if (n + 1 > room) {
                break;
            }
            out[n++] = static_cast<char>(c);
            continue;
        }
        const auto r = fmt::format_to_n(out + n, room - n, "\\u{{{:x}}}", code);
        if (r.size > room - n) {
            break;
        }
        n += r.size;
    }
    return n;
}
}  // namespace

void log_status(std::string_view label, std::string_view error) noexcept {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::int64_t second = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    if (second < 0) {
        second = 0;
    }
    if (g_last_second.exchange(second) == second) {
        return;
    }
    // Formatted on the stack and written through the console writer: nothing
    // here allocates, takes a lock or throws.
    char line[512];
    constexpr std::size_t k_room = sizeof line - 1;
    std::size_t n = escape_into(label, line, k_room);
    if (n + 2 <= k_room) {
        line[n++] = ':';
        line[n++] = ' ';
    }
    n += escape_into(error, line + n, k_room - n);
    line[n++] = '\n';
    write_console(std::string_view(line, n));
}

}  // namespace quelm_standalone
