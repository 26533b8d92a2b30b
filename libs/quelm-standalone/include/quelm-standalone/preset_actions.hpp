#pragma once
// The preset actions of the standalone runner's command line: --list-presets
// prints the preset library, --state loads a saved state or a preset file
// into the freshly made plugin, --preset loads a library preset by URI, UUID
// or name. The preset menu shares load_preset_by_ref and the state
// application.
//
// Console: the listing lines go to standard output; every other line,
// including the notice for an empty listing, goes to the error stream.
// Lines called verbose print only with -v/--verbose. No failure here ends
// the program: each prints one line and the launch goes on with whatever was
// applied.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <quelm-standalone/standalone_options.hpp>
#include <quelm-utils/result.hpp>

namespace quelm_params {
class Params;
}
namespace quelm_utils {
class PresetLibrary;
struct PresetEntry;
struct PresetError;
struct StateBlob;
}  // namespace quelm_utils

namespace quelm_standalone {

// Who the presets belong to; the runner fills it from the plugin type.
struct PresetIdentity {
    std::string vendor;      // "Velmora"
    std::string plugin;      // "Gyrastel"
    std::string id_path;     // "velmora/gyrastel": the user folder below the data home
    std::string extension;   // "velmorapreset", without the dot
    std::uint64_t id_hash = 0;  // the plugin id hash of its saved states
};

// Where a loaded state goes: the plugin's parameter set and its extra-state
// hook (which receives the extra bytes of a state that carries any; its
// answer is not used).
struct PresetTarget {
    quelm_params::Params& params;
    std::function<bool(std::span<const std::uint8_t>)> extra_state;
};

// Makes a PresetTarget of a plugin instance (quelm_core::PluginInstance).
template <class Instance>
PresetTarget preset_target(Instance& instance) {
    return PresetTarget{*instance.params(), [&instance](std::span<const std::uint8_t> extra) {
                            return static_cast<bool>(instance.apply_extra_state(extra));
                        }};
}

// The folder beside the running executable named after its stem plus
// ".presets" (gyrastel_standalone.presets), when it exists and is a folder.
// [main-thread] & !realtime
std::optional<std::filesystem::path> factory_preset_dir();

// The program's library: the identity's names, hash, user folder and
// extension; the factory folder is `presets_dir` when that is an existing
// folder, else factory_preset_dir(), else none.
// [main-thread] & !realtime
quelm_utils::PresetLibrary open_preset_library(const PresetIdentity& identity,
                                               const std::optional<std::filesystem::path>& presets_dir);

// --list-presets: "{source:<8} {category or -:<14} {name}\n" per preset on
// `out`; an empty listing prints "no presets for {plugin}\n" and, when a
// user folder is known, "(user presets would live in {folder})\n" on `err`.
// Names and categories have their control characters escaped; the columns
// count characters. Listing may write UUIDs into user preset files that
// lack one.
// [main-thread] & !realtime
void list_presets(const PresetIdentity& identity,
                  const std::optional<std::filesystem::path>& presets_dir,
                  std::FILE* out = stdout, std::FILE* err = stderr);

// Finds `ref` (URI, UUID or name) in the library and applies it; true when
// applied. Prints "no preset matching {ref}\n" or "failed to load preset
// {name}: {reason}\n" (both in quoted form) on failure, "loaded preset
// \"{name}\" ({source})\n" when verbose. A listed preset without a UUID
// (a read-only factory file) has no URI to resolve and loads from its file.
// [main-thread] & !realtime
bool load_preset_by_ref(const quelm_utils::PresetLibrary& library, const PresetTarget& target,
                        std::string_view ref, bool verbose);

// The state of a listed entry, read from the library again: found by its
// URI, or from its file when it has no UUID. NotFound when the URI no longer
// resolves, BadState when the file does not read as this plugin's preset.
// [main-thread] & !realtime
quelm_utils::Result<quelm_utils::StateBlob, quelm_utils::PresetError> read_listed_preset(
    const quelm_utils::PresetLibrary& library, const quelm_utils::PresetEntry& entry);

// "failed to load preset {name in quoted form}: {reason}\n"
std::string load_failure_line(std::string_view name, const quelm_utils::PresetError& error);
// "loaded preset \"{name}\" ({source})\n", the name escaped for the console
std::string loaded_line(const quelm_utils::PresetEntry& entry);

// Sets every stored (id, value) pair (unknown ids ignored, values bounded by
// each parameter), snaps the smoothers, and hands extra bytes to the hook
// when the state has any.
// [main-thread] & !realtime
void apply_preset_state(const PresetTarget& target, const quelm_utils::StateBlob& state);

enum class ApplyStateResult : std::uint8_t { applied, refused };

// Decodes `bytes` as a saved state of the plugin with `id_hash` and applies
// it (without snapping the smoothers); refused when the bytes are no state
// of this plugin.
// [main-thread] & !realtime
ApplyStateResult apply_state_blob(const PresetTarget& target, std::uint64_t id_hash,
                                  std::span<const std::uint8_t> bytes);

// --state: reads the file (a regular file of at most 16 MiB), takes a preset
// file's state or else the whole file as a bare state, and applies it.
// Prints "failed to read state {path}: {reason}\n" or "{path} doesn't look
// like a state file for {plugin} (wrong magic / version / plugin ID)\n";
// "loaded state from {path}\n" when verbose.
// [main-thread] & !realtime
void load_initial_state(const PresetTarget& target, const PresetIdentity& identity,
                        const std::filesystem::path& path, bool verbose);

// The launch sequence after the plugin was reset at the device rate and
// before it is shared with the audio stream: --state, then --preset (so the
// preset wins), then the smoothers snapped once more.
// [main-thread] & !realtime
void apply_launch_presets(const StandaloneOptions& options, const PresetIdentity& identity,
                          const PresetTarget& target);

} // namespace quelm_standalone
