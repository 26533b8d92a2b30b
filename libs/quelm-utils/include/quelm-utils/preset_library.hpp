#pragma once
// PresetLibrary: one plugin's presets on disk.
//
// Two folders: a read-only factory folder shipped with the program, and
// the user's folder, whose "packs" sub-folder holds installed packs. There
// is no index or cache: every listing walks both folders and reads and
// checks every preset file again, so the disk is the only truth. A library
// is a plain value without open handles, used by one thread at a time.

#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/result.hpp>
#include <quelm-utils/state_blob.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace quelm_utils {

// Where a listed preset comes from; the numeric order is the sort order.
enum class PresetSource : std::uint8_t { Factory = 0, User = 1, Pack = 2 };

// "factory", "user" or "pack".
std::string_view label(PresetSource source) noexcept;

struct PresetEntry {
    std::string uuid{};  // header "uuid"; may be empty
    std::string uri{};   // preset_uri(vendor, plugin, uuid)
    std::string name{};  // header "name"; empty when missing
    std::vector<std::string> tags{};
    std::filesystem::path path{};           // where the file was found
    std::optional<std::string> category{};  // header, else the holding folder's name (not the root)
    std::optional<std::string> author{};    // absent when empty
    std::optional<std::string> comment{};   // absent when empty
    bool is_default = false;
    PresetSource source = PresetSource::User;
};

enum class PresetErrorKind : std::uint8_t { NotFound, NoUserDir, BadState, EmptyName, Io };

struct PresetError {
    PresetError() = default;
    explicit PresetError(PresetErrorKind k, std::error_code os_error = {})
        : kind(k), io(os_error) {}

    PresetErrorKind kind = PresetErrorKind::NotFound;
    std::error_code io;  // Io only: the operating system's error

    // "preset not found", "user preset directory could not be resolved",
    // "preset state is malformed or from another plugin", "preset name is
    // empty", "preset io: {os text}".
    std::string message() const;
};

inline std::string message(const PresetError& error) {
    return error.message();
}

class PresetLibrary {
public:
    // Extension "quelmpreset", no factory folder, the user folder of
    // user_preset_dir(vendor, plugin, id_path). Reads the environment.
    // [main-thread]
    PresetLibrary(std::string vendor, std::string plugin, std::uint64_t id_hash,
                  std::optional<std::string_view> id_path = std::nullopt);

    // The library with its extension replaced by the cleaned `extension`
    // when validate_preset_extension accepts it; unchanged otherwise.
    [[nodiscard]] PresetLibrary with_extension(std::string_view extension) &&;
    [[nodiscard]] PresetLibrary with_extension(std::string_view extension) const&;

    const std::string& vendor() const noexcept { return vendor_; }
    const std::string& plugin() const noexcept { return plugin_; }
    const std::string& extension() const noexcept { return extension_; }
    std::uint64_t id_hash() const noexcept { return id_hash_; }
    const std::optional<std::filesystem::path>& factory_dir() const noexcept {
        return factory_dir_;
    }
    const std::optional<std::filesystem::path>& user_dir() const noexcept { return user_dir_; }
    void set_factory_dir(std::optional<std::filesystem::path> dir) {
        factory_dir_ = std::move(dir);
    }
    void set_user_dir(std::optional<std::filesystem::path> dir) { user_dir_ = std::move(dir); }

    // Every preset of the user folder, its packs and the factory folder,
    // without repeated UUIDs (user over pack over factory), sorted by
    // source, category (absent first) and name in byte order. User and pack
    // files without a UUID are given one on the way (only that header line
    // is added; failures leave the entry without UUID).
    // [main-thread] & !realtime
    std::vector<PresetEntry> list() const;

    // The first listed entry whose UUID is the key (the UUID of a preset
    // URI of this vendor and plugin, or the whole reference), else the
    // first whose name is the whole reference.
    // [main-thread] & !realtime
    std::optional<PresetEntry> find(std::string_view reference) const;

    // The state of the preset file at `path`, for this plugin; nothing on
    // any failure.
    // [main-thread] & !realtime
    std::optional<StateBlob> read_preset_state(const std::filesystem::path& path) const;

    // Saves the values and extra bytes as the user preset of `meta`: over
    // the listed user preset of the same name and category (keeping its
    // UUID and file), else as user_dir/[category/]name.<extension>.
    // [main-thread] & !realtime
    Result<PresetEntry, PresetError> save_user_preset(
        PresetMeta meta, std::span<const std::pair<std::uint32_t, double>> values,
        std::span<const std::uint8_t> extra) const;

private:
    std::string vendor_;
    std::string plugin_;
    std::string extension_;
    std::optional<std::filesystem::path> factory_dir_;
    std::optional<std::filesystem::path> user_dir_;
    std::uint64_t id_hash_ = 0;
};

// The entries found below `root`, in scan order: depth first, at most six
// folder levels below it, names in byte order, folders already visited
// (through links) skipped; files with the library's extension or
// "quelmpreset" (ASCII case ignored) that read as presets of the plugin.
// [main-thread] & !realtime
std::vector<PresetEntry> scan_preset_dir(const std::filesystem::path& root, PresetSource source,
                                         const PresetLibrary& library);

// The entry for the file at `path`, found below `root`; nothing when it is
// no preset file of `id_hash`.
// [main-thread] & !realtime
std::optional<PresetEntry> load_preset_entry(const std::filesystem::path& root,
                                             const std::filesystem::path& path, PresetSource source,
                                             std::string_view vendor, std::string_view plugin,
                                             std::uint64_t id_hash);

// The first User entry of `listing` with exactly this name and category
// (an absent category counting as "").
const PresetEntry* find_user_preset(std::span<const PresetEntry> listing, std::string_view name,
                                    std::string_view category);

}  // namespace quelm_utils
