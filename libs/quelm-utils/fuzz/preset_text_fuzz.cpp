// libFuzzer target: the text helpers that take names, references and
// extensions from users and files.

#include <quelm-utils/console_text.hpp>
#include <quelm-utils/preset_names.hpp>

#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool has_raw_control(std::string_view text) {
    for (const char c : text) {
        // Plain char may be signed, so a UTF-8 byte such as 0xC3 would be negative and pass for a
        // control in the < 0x20 test.
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0x9F are not flagged, because they also occur as continuation bytes of
        // valid UTF-8 characters.
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string clean = quelm_utils::sanitize_file_name(text);
    check(clean.find_first_of("/\\\"*:<>?|") == std::string::npos && !has_raw_control(clean));
    // Cleaning must be idempotent: a name that was already sanitised comes back unchanged.
    check(quelm_utils::sanitize_file_name(clean) == clean);
    if (const auto rel = quelm_utils::normalize_relative_path(text)) {
        check(rel->is_relative());
        // Iterating a path yields its components, so this checks whole pieces; a name like "a..b"
        // is allowed.
        for (const auto& part : *rel) check(part != ".." && part != ".");
    }
    (void)quelm_utils::validate_preset_extension(text);
    if (const auto parts = quelm_utils::parse_preset_uri(text)) {
        check(!parts->vendor.empty() && !parts->plugin.empty() && !parts->uuid.empty());
    }
    check(!has_raw_control(quelm_utils::escape_for_console(text)));
    check(!has_raw_control(quelm_utils::quote_text(text)));
    return 0;
}
