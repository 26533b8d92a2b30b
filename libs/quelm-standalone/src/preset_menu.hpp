#pragma once
// The model behind the host window's Presets menu and its preset shortcuts
// (Ctrl+S, Ctrl+Shift+S): the listing as menu items, a load by label,
// previous and next, a save over the current user preset and a save through
// a save dialog. It remembers the preset last loaded or saved ("current"),
// so "Save Preset" can overwrite it and its label can show the file name.
//
// Nothing is cached: every operation lists the library again, so the menu
// always shows the disk as it is. Toolkit-free: the save dialog is a
// callback, so tests answer it with a path or a cancel, and the window
// passes the GTK file chooser (gtk_save_dialog in host_menus.hpp).
//
// All of it runs on the main thread.

#include <quelm-standalone/preset_actions.hpp>
#include <quelm-standalone/shared_plugin.hpp>

#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_library.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_standalone {

// Where the failure and notice lines of menu actions go besides the error
// stream: the host window's status line. May be empty.
using StatusSink = std::function<void(std::string_view line)>;

// One listed preset as the menu shows it.
struct PresetMenuItem {
    std::string label;  // "{category} / {name}", or the name without a category
    std::string uri;    // the preset's URI
    std::string name;
    std::optional<std::string> category;
    bool is_user = false;  // from the user folder (not factory, not a pack)
    // The listed file. A preset without a UUID has no URI of its own and is
    // known, loaded and made current by this path.
    std::filesystem::path path;
    std::string uuid;  // empty when the file has none
    quelm_utils::PresetSource source = quelm_utils::PresetSource::User;
};

// What a save dialog is asked to show.
struct SaveDialogRequest {
    std::string title;                            // "Save preset for Gyrastel"
    std::string filter_name;                      // "Velmora preset"
    std::string extension;                        // "velmorapreset", without the dot
    std::string default_name;                     // "Preset.velmorapreset"
    std::optional<std::filesystem::path> folder;  // the starting folder, when known
};

// Shows a save dialog modal to the window and waits for it; the chosen path,
// or none when cancelled. Overwriting an existing file is confirmed inside.
// [main-thread] & !realtime
using SaveDialog = std::function<std::optional<std::filesystem::path>(const SaveDialogRequest&)>;

class PresetMenu {
public:
    struct Callbacks {
        // The current listing.
        std::function<std::vector<PresetMenuItem>()> list;
        // Loads one listed preset into the plugin; true when applied.
        std::function<bool(const PresetMenuItem&)> load;
        // Saves the plugin's state as the user preset of the meta; its URI.
        std::function<std::optional<std::string>(const quelm_utils::PresetMeta&)> save;
        // Asks for a file and saves there; the URI of the new user preset.
        std::function<std::optional<std::string>()> save_as;
    };

    PresetMenu(Callbacks callbacks, std::string extension);

    // [main-thread] & !realtime
    std::vector<PresetMenuItem> list() const;
    // The name of the current preset when it is a listed user preset.
    // [main-thread] & !realtime
    std::optional<std::string> current() const;
    // [main-thread] & !realtime
    bool has_current() const;
    // "Save Preset", or "Save Preset ({file name}.{extension})" with a
    // current user preset.
    // [main-thread] & !realtime
    std::string save_label() const;
    // Loads the first listed item with exactly this label.
    // [main-thread] & !realtime
    void load_label(std::string_view label);
    // Loads the neighbour `delta` places from the last attempted entry
    // (wrapping); from nowhere: the first for delta >= 0, else the last.
    // [main-thread] & !realtime
    void step(std::int32_t delta);
    // Saves over the current user preset, or as save_as without one.
    // [main-thread] & !realtime
    void save();
    // [main-thread] & !realtime
    void save_as();

    // The key of the current preset (its URI, or its path without a UUID).
    const std::optional<std::string>& current_key() const noexcept { return current_; }
    const std::string& extension() const noexcept { return extension_; }

private:
    Callbacks callbacks_;
    std::string extension_;
    std::optional<std::string> current_;    // set by successful loads and saves
    std::optional<std::string> attempted_;  // the entry the last load tried
};

// The preset menu of the program: lists the library (--presets-dir as its
// factory folder), loads with the plugin lock held only while the state is
// applied, saves user presets and saves through `dialog`. Failure lines go
// to the error stream and to `status`.
// [main-thread] & !realtime
std::shared_ptr<PresetMenu> build_preset_menu(SharedPlugin plugin,
                                              std::optional<std::filesystem::path> presets_dir,
                                              PresetIdentity identity, SaveDialog dialog,
                                              StatusSink status = {});

// The load of the preset menu: the listed item read again from the library
// (no plugin lock held), then applied with the plugin lock held. False, with
// "failed to load preset {name}: {reason}\n" or "could not lock plugin to
// load preset\n" on the error stream and to `status`, when it did not load;
// the plugin keeps its state then.
// [main-thread] & !realtime
bool load_menu_item(const PresetIdentity& identity,
                    const std::optional<std::filesystem::path>& presets_dir,
                    const SharedPlugin& plugin, const PresetMenuItem& item,
                    const StatusSink& status);

// Writes a preset file of `state` (the encoded state blob) to `path` with a
// fresh UUID and the path's stem as its name, through a temporary file in
// the same folder, so a failed write leaves any old file as it was. The
// preset's name, or none (after "failed to write {path}: {reason}\n" on the
// error stream and to `status`).
// [main-thread] & !realtime
std::optional<std::string> write_preset_file(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> state,
                                             const StatusSink& status = {});

}  // namespace quelm_standalone
