#pragma once
// Names, folders and URIs of presets: the one file-name sanitiser, the
// plugin's relative id path, the preset extension check, the user preset
// folder and the preset URI "quelm-preset://{vendor}/{plugin}/{uuid}".
// Plain functions without shared state.

#include <quelm-utils/result.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelm_utils {

inline constexpr std::string_view k_preset_uri_scheme = "quelm-preset://";
inline constexpr std::string_view k_default_preset_extension = "quelmpreset";

// Every maximal run of unsafe characters (C0 and C1 controls, DEL and
// " * / : < > ? \ |) becomes one "-"; then white space, "-" and "." are
// trimmed from both ends. May give the empty text. Invalid UTF-8 bytes
// count as unsafe.
std::string sanitize_file_name(std::string_view text);

// "velmora/gyrastel" -> velmora/gyrastel. Pieces are cut at "/" and "\",
// trimmed, "" and "." skipped, each sanitised; any ".." piece, or nothing
// left, gives no result. The result is always relative.
std::optional<std::filesystem::path> normalize_relative_path(std::string_view text);

// The cleaned extension (no dot, letter case kept), or the message why
// `text` cannot be one.
struct ExtensionError {
    std::string message;
};
Result<std::string, ExtensionError> validate_preset_extension(std::string_view text);

// The user's preset folder: $XDG_DATA_HOME, else $HOME/.local/share, joined
// with the normalised `id_path`, or with quelm/<vendor>/<plugin>/presets
// (sanitised) when there is none. A variable that is empty or not an
// absolute path counts as unset; with neither set there is no folder.
// Reads the environment.
// [main-thread]
std::optional<std::filesystem::path> user_preset_dir(std::string_view vendor,
                                                     std::string_view plugin,
                                                     std::optional<std::string_view> id_path);

// "quelm-preset://" + sanitised vendor + "/" + sanitised plugin + "/" + uuid.
std::string preset_uri(std::string_view vendor, std::string_view plugin, std::string_view uuid);

// The three parts of a preset URI, as views into the parsed text.
struct PresetUriParts {
    std::string_view vendor;
    std::string_view plugin;
    std::string_view uuid;  // everything after the second "/", "/" included
};
// Parts when `text` starts with the scheme exactly and all three parts are
// non-empty; no sanitising or decoding is applied.
std::optional<PresetUriParts> parse_preset_uri(std::string_view text);

}  // namespace quelm_utils
