/*
 * Drives the Presets menu: menu actions pick an item from a fresh listing, and callbacks built
 * here do the library, plugin and dialog work. PresetMenu itself keeps two keys, the preset last
 * loaded or saved and the one last tried, and changes the first when a callback reports success.
 * Loads read the file first and take the plugin lock for the apply. Saves go the other way: they
 * copy the plugin's values under the lock, release it, and then encode and write. Errors travel
 * back as an empty optional or false, after a line to the error stream and the status sink in most
 * cases.
 */
#include "preset_menu.hpp"

#include <quelm-standalone/verbose.hpp>

#include <cstdio>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <quelm-params/params.hpp>
#include <quelm-utils/console_text.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_io.hpp>
#include <quelm-utils/preset_library.hpp>
#include <quelm-utils/preset_names.hpp>
#include <quelm-utils/state_blob.hpp>
#include <quelm-utils/uuid.hpp>

namespace quelm_standalone {

namespace fs = std::filesystem;

namespace {

// The identity a preset is known by: its URI, or its file without a UUID
// (every UUID-less preset shares one URI).
std::string key_of(const PresetMenuItem& item) {
    // The prefix marks a path key, as in "file:/home/me/Pad.quelmpreset". Keys are compared as
    // whole strings, so a moved file without a UUID no longer matches its old key.
    return item.uuid.empty() ? "file:" + item.path.string() : item.uri;
}

PresetMenuItem item_of(const quelm_utils::PresetEntry& entry) {
    PresetMenuItem item;
    // Category "Bass" and name "Deep" give "Bass / Deep". Two presets may share a label, so
    // identity is checked through key_of instead.
    item.label = entry.category ? fmt::format("{} / {}", *entry.category, entry.name) : entry.name;
    item.uri = entry.uri;
    item.name = entry.name;
    item.category = entry.category;
    item.is_user = entry.source == quelm_utils::PresetSource::User;
    item.path = entry.path;
    item.uuid = entry.uuid;
    item.source = entry.source;
    return item;
}

// Always on the error stream, and in the window's status line.
void report(const StatusSink& status, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (status) {
        // One trailing newline is dropped for the status line. The view points into line, so a
        // sink that keeps the text has to copy it.
        std::string_view text(line);
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        status(text);
    }
}

// Success notes pass through here and not through report, so they don't reach the status line.
void verbose_line(const std::string& line) {
    if (!verbose()) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The ids, plain values and published bytes of the plugin, taken under its
// lock; none when a previous holder failed while holding it.
struct PluginSnapshot {
    // ids and values inside are parallel: values[i] belongs to ids[i].
    quelm_params::CollectedValues values;
    std::vector<std::uint8_t> extra;
};

std::optional<PluginSnapshot> snapshot(const SharedPlugin& plugin) {
    // The guard is held until the return, so the parameter values and the extra bytes are both
    // copied under a single hold of the lock.
    auto guard = plugin->mutex.lock();
    if (guard.was_poisoned()) return std::nullopt;
    PluginSnapshot snap;
    snap.values = plugin->instance->params()->collect_values();
    // With no published bytes, extra stays an empty vector and the save goes on.
    if (auto bytes = plugin->instance->shared_state()->published_copy())
        snap.extra = std::move(*bytes);
    return snap;
}

// Applies the state with the plugin lock held; false when a previous holder
// failed while holding it.
bool apply_under_lock(const SharedPlugin& plugin, const quelm_utils::StateBlob& state) {
    auto guard = plugin->mutex.lock();
    if (guard.was_poisoned()) return false;
    PluginInstance& instance = *plugin->instance;
    // The hook refers to instance by reference, which is enough because apply_preset_state calls
    // it before this function returns, with the lock still held.
    const PresetTarget target{*instance.params(), [&instance](std::span<const std::uint8_t> extra) {
                                  return instance.apply_extra_state(extra);
                              }};
    apply_preset_state(target, state);
    return true;
}

// Compares the tail of the file name with the extension and its dot, ignoring ASCII case:
// "Lead.QuelmPreset" matches "quelmpreset".
bool ends_with_extension(const fs::path& path, std::string_view extension) {
    const std::string name = path.filename().string();
    const std::string suffix = fmt::format(".{}", extension);
    // A name that is nothing but the suffix doesn't count. ".quelmpreset" returns false here, and
    // the save then appends the extension once more. The test also keeps the index below from
    // wrapping.
    if (name.size() <= suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto a = static_cast<unsigned char>(name[name.size() - suffix.size() + i]);
        const auto b = static_cast<unsigned char>(suffix[i]);
        // Folds A to Z by hand, so the result doesn't depend on the locale. Bytes of non-ASCII
        // characters must match exactly.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a) != lower(b)) return false;
    }
    return true;
}

}  // namespace

PresetMenu::PresetMenu(Callbacks callbacks, std::string extension)
    : callbacks_(std::move(callbacks)), extension_(std::move(extension)) {}

std::vector<PresetMenuItem> PresetMenu::list() const {
    return callbacks_.list ? callbacks_.list() : std::vector<PresetMenuItem>{};
}

std::optional<std::string> PresetMenu::current() const {
    if (!current_) return std::nullopt;
    for (const PresetMenuItem& item : list()) {
        // Loading a factory preset sets current_ too, but it is not a user preset, so this yields
        // no name and save turns into save_as. A preset deleted from disk drops out the same way.
        if (item.is_user && key_of(item) == *current_) return item.name;
    }
    return std::nullopt;
}

bool PresetMenu::has_current() const {
    return current().has_value();
}

std::string PresetMenu::save_label() const {
    const std::optional<std::string> name = current();
    if (!name) return "Save Preset";
    return fmt::format("Save Preset ({}.{})", quelm_utils::sanitize_file_name(*name), extension_);
}

void PresetMenu::load_label(std::string_view label) {
    for (const PresetMenuItem& item : list()) {
        if (item.label != label) continue;
        // Noted before the load, so step moves on from this entry even when the load fails.
        attempted_ = key_of(item);
        // current_ changes on success alone. After a failed load, Save Preset still refers to the
        // preset that was current before.
        if (callbacks_.load && callbacks_.load(item)) current_ = key_of(item);
        return;
    }
}

void PresetMenu::step(std::int32_t delta) {
    const std::vector<PresetMenuItem> items = list();
    if (items.empty()) return;
    const auto n = static_cast<std::int64_t>(items.size());
    // From the entry the last load tried, so a preset that fails to load
    // cannot hold Next and Previous on itself.
    const std::optional<std::string>& from = attempted_ ? attempted_ : current_;
    // Used as it stands when there is no starting key, or when that key is no longer listed.
    std::int64_t index = delta < 0 ? n - 1 : 0;
    if (from) {
        for (std::int64_t p = 0; p < n; ++p) {
            if (key_of(items[static_cast<std::size_t>(p)]) == *from) {
                // The remainder can be negative in C++, so n is added before the second one. With
                // 5 items, p = 0 and delta = -1 give (-1 + 5) % 5 = 4, the last item; p = 4 and
                // delta = 1 wrap to 0; p = 0 and delta = -7 give (-2 + 5) % 5 = 3.
                index = ((p + delta) % n + n) % n;
                break;
            }
        }
    }
    const PresetMenuItem& item = items[static_cast<std::size_t>(index)];
    attempted_ = key_of(item);
    if (callbacks_.load && callbacks_.load(item)) current_ = key_of(item);
}

void PresetMenu::save() {
    // A name here implies that current_ holds a value, which the loop below relies on when it
    // dereferences it.
    const std::optional<std::string> name = current();
    if (!name) {
        save_as();
        return;
    }
    quelm_utils::PresetMeta meta;
    meta.name = *name;
    for (const PresetMenuItem& item : list()) {
        // The category comes from the listing and is passed along with the name, so the save
        // callback gets both. No category becomes an empty string.
        if (key_of(item) == *current_) {
            meta.category = item.category.value_or("");
            break;
        }
    }
    if (!callbacks_.save) return;
    if (std::optional<std::string> uri = callbacks_.save(meta)) {
        // The returned URI replaces the key, so a preset known by its path until now is known by
        // its URI from here on. When the save fails, both keys stay as they were.
        current_ = std::move(uri);
        // Without the reset, Next would go on from the entry last tried. After a failed load of
        // entry 7 and a save over entry 3, it should move to entry 4.
        attempted_.reset();
    }
}

void PresetMenu::save_as() {
    if (!callbacks_.save_as) return;
    // A cancelled dialog comes back as none and leaves the current preset unchanged.
    if (std::optional<std::string> uri = callbacks_.save_as()) {
        current_ = std::move(uri);
        attempted_.reset();
    }
}

std::optional<std::string> write_preset_file(const fs::path& path,
                                             std::span<const std::uint8_t> state,
                                             const StatusSink& status) {
    quelm_utils::PresetMeta meta;
    meta.uuid = quelm_utils::new_uuid_v4();
    // "Warm Pad.quelmpreset" is named "Warm Pad". A path that ends in a slash has no file name and
    // falls back to "Preset".
    meta.name = path.has_filename() ? path.stem().string() : std::string("Preset");
    if (meta.name.empty()) meta.name = "Preset";
    // replace_file returns its error code, and a code of zero converts to false, so the branch is
    // taken on failure.
    if (const std::error_code ec =
            quelm_utils::replace_file(path, quelm_utils::encode_preset_file(meta, state))) {
        report(status, fmt::format("failed to write {}: {}\n",
                                   quelm_utils::escape_for_console(path.string()), ec.message()));
        return std::nullopt;
    }
    verbose_line(
        fmt::format("saved preset -> {}\n", quelm_utils::escape_for_console(path.string())));
    return meta.name;
}

bool load_menu_item(const PresetIdentity& identity, const std::optional<fs::path>& presets_dir,
                    const SharedPlugin& plugin, const PresetMenuItem& item,
                    const StatusSink& status) {
    // Listing and reading happen before the plugin lock is taken: the
    // output callback, which only try-locks, is silent for the apply alone.
    const quelm_utils::PresetLibrary library = open_preset_library(identity, presets_dir);
    // Rebuilt from the menu item with the fields that the read and the message lines use. The
    // category is left out because neither looks at it.
    quelm_utils::PresetEntry entry;
    entry.uuid = item.uuid;
    entry.uri = item.uri;
    entry.path = item.path;
    entry.name = item.name;
    entry.source = item.source;
    auto state = read_listed_preset(library, entry);
    if (!state) {
        report(status, load_failure_line(item.name, state.error()));
        return false;
    }
    // The state is already decoded here, so no file access happens while the lock is held.
    if (!apply_under_lock(plugin, state.value())) {
        report(status, "could not lock plugin to load preset\n");
        return false;
    }
    verbose_line(loaded_line(entry));
    return true;
}

std::shared_ptr<PresetMenu> build_preset_menu(SharedPlugin plugin,
                                              std::optional<fs::path> presets_dir,
                                              PresetIdentity identity, SaveDialog dialog,
                                              StatusSink status) {
    PresetMenu::Callbacks callbacks;

    // The callbacks capture copies, because they are called long after the arguments of
    // build_preset_menu are gone.
    callbacks.list = [identity, presets_dir] {
        std::vector<PresetMenuItem> items;
        for (const quelm_utils::PresetEntry& entry :
             open_preset_library(identity, presets_dir).list()) {
            items.push_back(item_of(entry));
        }
        return items;
    };

    callbacks.load = [identity, presets_dir, plugin, status](const PresetMenuItem& item) {
        return load_menu_item(identity, presets_dir, plugin, item, status);
    };

    callbacks.save = [identity, plugin,
                      status](const quelm_utils::PresetMeta& meta) -> std::optional<std::string> {
        // Opened without presets_dir: that folder replaces the factory presets, while this save is
        // for a user preset.
        const quelm_utils::PresetLibrary library = open_preset_library(identity, std::nullopt);
        std::optional<PluginSnapshot> snap = snapshot(plugin);
        if (!snap) return std::nullopt;
        std::vector<std::pair<std::uint32_t, double>> pairs;
        pairs.reserve(snap->values.ids.size());
        // Stops at the shorter of the two vectors, so an id without a value is not saved.
        for (std::size_t i = 0; i < snap->values.ids.size() && i < snap->values.values.size();
             ++i) {
            pairs.emplace_back(snap->values.ids[i], snap->values.values[i]);
        }
        // The lock was released when snapshot returned, so a slow disk doesn't keep it from other
        // users of the plugin.
        auto saved = library.save_user_preset(meta, pairs, snap->extra);
        if (!saved) {
            report(status, fmt::format("failed to save preset: {}\n", saved.error().message()));
            return std::nullopt;
        }
        verbose_line(fmt::format("saved preset \"{}\" -> {}\n",
                                 quelm_utils::escape_for_console(saved->name),
                                 quelm_utils::escape_for_console(saved->path.string())));
        return saved->uri;
    };

    callbacks.save_as = [identity, plugin, status,
                         dialog = std::move(dialog)]() -> std::optional<std::string> {
        // Taken before the dialog opens, so the file holds the values from the moment of the
        // request. Changes made while the dialog waits are not saved.
        std::optional<PluginSnapshot> snap = snapshot(plugin);
        if (!snap) return std::nullopt;
        const std::vector<std::uint8_t> state = quelm_utils::StateBlob::encode(
            identity.id_hash, snap->values.ids, snap->values.values, snap->extra, {});

        SaveDialogRequest request;
        request.title = fmt::format("Save preset for {}", identity.plugin);
        request.filter_name = identity.extension == "quelmpreset"
                                  ? std::string("quelm preset")
                                  : fmt::format("{} preset", identity.vendor);
        request.extension = identity.extension;
        request.default_name = fmt::format("Preset.{}", identity.extension);
        request.folder =
            quelm_utils::user_preset_dir(identity.vendor, identity.plugin, identity.id_path);
        if (request.folder) {
            // A folder that can't be created is not an error here. The dialog still receives the
            // path.
            std::error_code ignored;
            fs::create_directories(*request.folder, ignored);
        }
        if (!dialog) return std::nullopt;
        std::optional<fs::path> chosen = dialog(request);
        if (!chosen) return std::nullopt;
        // A name typed without the extension would be a file that no
        // listing shows.
        if (!ends_with_extension(*chosen, identity.extension)) {
            *chosen = fs::path(chosen->string() + "." + identity.extension);
        }
        const std::optional<std::string> name = write_preset_file(*chosen, state, status);
        if (!name) return std::nullopt;
        // The file is written by now; this lookup decides whether it becomes current. If the name
        // doesn't resolve to a user preset, as for a file saved outside the library's folders,
        // none is returned and the menu keeps its old current preset.
        const auto found = open_preset_library(identity, std::nullopt).find(*name);
        if (found && found->source == quelm_utils::PresetSource::User) return found->uri;
        return std::nullopt;
    };

    return std::make_shared<PresetMenu>(std::move(callbacks), identity.extension);
}

}  // namespace quelm_standalone
