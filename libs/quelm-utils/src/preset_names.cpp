/*
 * Turns free-form vendor, plugin and path text into file names, folders, extensions and preset
 * URIs, and splits such URIs again. Text is first cut into code points, so trimming and replacing
 * work on whole characters. The path and URI builders pass outside names through
 * sanitize_file_name, which keeps separators out of a single component. Failure is reported
 * through empty optionals or an ExtensionError. No state is kept between calls; only
 * user_preset_dir depends on the environment.
 */
#include <quelm-utils/preset_names.hpp>

#include <quelm-utils/utf8.hpp>

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace quelm_utils {

namespace {

// Covers the control ranges 0x00-0x1F and 0x7F-0x9F besides the listed punctuation. Both slashes
// are in the list, so a sanitized name stays one path component.
bool is_unsafe(char32_t c) noexcept {
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
        case U'"':
        case U'*':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'\\':
        case U'|':
            return true;
        default:
            return false;
    }
}

struct Span {
    std::size_t at;
    std::size_t size;
    char32_t value;
    bool valid;
};

// The spans cover the text without gaps: an undecodable byte gets its own span of size 1 with
// `valid` false. A size is at least 1, so the loop ends.
std::vector<Span> code_points(std::string_view text) {
    std::vector<Span> out;
    for (std::size_t at = 0; at < text.size();) {
        const auto cp = utf8::next_code_point(text, at);
        out.push_back({at, cp.size, cp.value, cp.valid});
        at += cp.size;
    }
    return out;
}

// `text` without leading and trailing characters for which `drop` holds.
template <class Drop>
std::string_view trim(std::string_view text, Drop&& drop) {
    const auto cps = code_points(text);
    std::size_t first = 0;
    std::size_t last = cps.size();
    while (first < last && cps[first].valid && drop(cps[first].value)) ++first;
    while (last > first && cps[last - 1].valid && drop(cps[last - 1].value)) --last;
    // Must come before the indexing below: with empty or fully dropped text there is no span at
    // `first`. Invalid bytes stop the trimming, because `drop` is only asked about decoded values.
    if (first == last) return {};
    return text.substr(cps[first].at, cps[last - 1].at + cps[last - 1].size - cps[first].at);
}

std::string_view trim_white_space(std::string_view text) {
    return trim(text, [](char32_t c) { return utf8::is_white_space(c); });
}

bool is_ascii_alnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Folds A-Z only and ignores the locale; bytes of other characters must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An absolute folder from the environment; empty or relative values count
// as unset, so a stray "HOME=" never makes presets land in the working
// folder.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

// A run of unsafe characters becomes a single '-', so "a/:b" gives "a-b". The result can be empty,
// as for "..." or "***", and callers have to expect that.
std::string sanitize_file_name(std::string_view text) {
    std::string replaced;
    replaced.reserve(text.size());
    bool in_unsafe_run = false;
    for (const Span& cp : code_points(text)) {
        // Bytes that are no UTF-8 cannot be part of a portable file name.
        if (!cp.valid || is_unsafe(cp.value)) {
            if (!in_unsafe_run) replaced.push_back('-');
            in_unsafe_run = true;
            continue;
        }
        in_unsafe_run = false;
        replaced.append(text.substr(cp.at, cp.size));
    }
    // Trimming comes last because the replacement can itself leave a '-' at an end: "..Lead*"
    // becomes "..Lead-" and then "Lead". The copy is needed since the trimmed view points into the
    // local `replaced`.
    return std::string(trim(
        replaced, [](char32_t c) { return c == U'-' || c == U'.' || utf8::is_white_space(c); }));
}

// Splits at either slash and keeps the usable pieces, so the result is relative even when the text
// starts with a slash: "/Foo//./Bar: One\" gives "Foo/Bar- One". Text without one usable piece
// gives nullopt.
std::optional<std::filesystem::path> normalize_relative_path(std::string_view text) {
    std::filesystem::path out;
    bool any = false;
    while (true) {
        const std::size_t cut = text.find_first_of("/\\");
        const std::string_view piece = trim_white_space(text.substr(0, cut));
        // Has to run before sanitizing, which would trim ".." to nothing and let the piece vanish
        // silently. One such piece rejects the whole path.
        if (piece == "..") return std::nullopt;
        if (!piece.empty() && piece != ".") {
            const std::string clean = sanitize_file_name(piece);
            if (!clean.empty()) {
                out /= clean;
                any = true;
            }
        }
        // Leave before computing `cut + 1`: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would not end.
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    if (!any) return std::nullopt;
    return out;
}

// Returns the extension without surrounding white space and leading dots, with its case kept: "
// .Foo" gives "Foo".
Result<std::string, ExtensionError> validate_preset_extension(std::string_view text) {
    std::string_view clean = trim_white_space(text);
    while (!clean.empty() && clean.front() == '.') clean.remove_prefix(1);
    if (clean.empty()) return ExtensionError{"preset extension must not be empty"};
    // The limit counts bytes after trimming; exactly 64 still passes.
    if (clean.size() > 64)
        return ExtensionError{
            fmt::format("preset extension \"{}\" is too long (max 64 chars)", text)};
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const char c = clean[i];
        // '-' and '_' are accepted from the second character on, so "a-b" passes and "-ab" does
        // not.
        const bool ok = is_ascii_alnum(c) || (i != 0 && (c == '-' || c == '_'));
        if (!ok) {
            return ExtensionError{fmt::format(
                "preset extension \"{}\" may only contain ASCII letters, digits, `-`, or `_`",
                text)};
        }
    }
    constexpr std::array<std::string_view, 5> k_reserved = {"zip", "ttl", "preset", "aupreset",
                                                            "vstpreset"};
    for (const auto reserved : k_reserved) {
        // Dots are already gone and case is ignored, so ".ZIP" is caught as well as "zip".
        if (equals_ignoring_ascii_case(clean, reserved)) {
            return ExtensionError{fmt::format(
                "preset extension \".{}\" is reserved by another preset/archive format", clean)};
        }
    }
    return std::string(clean);
}

std::optional<std::filesystem::path> user_preset_dir(std::string_view vendor,
                                                     std::string_view plugin,
                                                     std::optional<std::string_view> id_path) {
    std::optional<std::filesystem::path> relative;
    if (id_path) relative = normalize_relative_path(*id_path);
    // Reached both when no `id_path` is given and when normalize_relative_path refuses it, so a
    // path with ".." falls back to the vendor/plugin folder instead of failing.
    if (!relative) {
        relative = std::filesystem::path("quelm") / sanitize_file_name(vendor) /
                   sanitize_file_name(plugin) / "presets";
    }
    // XDG_DATA_HOME wins over HOME. The path is only put together here; no folder is created.
    if (auto data = absolute_env("XDG_DATA_HOME")) return *data / *relative;
    if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / *relative;
    return std::nullopt;
}

std::string preset_uri(std::string_view vendor, std::string_view plugin, std::string_view uuid) {
    return fmt::format("{}{}/{}/{}", k_preset_uri_scheme, sanitize_file_name(vendor),
                       sanitize_file_name(plugin), uuid);
}

// Splits at the first two slashes after the scheme; further slashes stay in the last part, so
// "a/b/c/d" gives "a", "b" and "c/d". An empty part makes the whole parse fail.
std::optional<PresetUriParts> parse_preset_uri(std::string_view text) {
    if (!text.starts_with(k_preset_uri_scheme)) return std::nullopt;
    text.remove_prefix(k_preset_uri_scheme.size());
    const std::size_t first = text.find('/');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find('/', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    PresetUriParts parts{text.substr(0, first), text.substr(first + 1, second - first - 1),
                         text.substr(second + 1)};
    if (parts.vendor.empty() || parts.plugin.empty() || parts.uuid.empty()) return std::nullopt;
    return parts;
}

}  // namespace quelm_utils
