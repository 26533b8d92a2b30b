/*
 * Turns preset references, preset files and encoded state blobs into parameter values and extra
 * bytes on a PresetTarget, and prints the preset listing and the outcome of loads. A load has two
 * stages: a lookup or file read that yields a decoded StateBlob, then an apply step that sets the
 * parameters and passes the extra block to the target's hook. Read and decode failures end in the
 * first stage, so they leave the target as it was. The preset menu calls the two stages
 * separately, to take the plugin lock between them.
 */
#include <quelm-standalone/preset_actions.hpp>

#include <quelm-standalone/console.hpp>

#include <unistd.h>

#include <array>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include <quelm-params/params.hpp>
#include <quelm-utils/console_text.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/preset_io.hpp>
#include <quelm-utils/preset_library.hpp>
#include <quelm-utils/state_blob.hpp>

namespace quelm_standalone {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
    // With an error_code the query doesn't throw: a missing path or one that can't be examined
    // simply counts as no folder.
    std::error_code ec;
    return fs::is_directory(path, ec);  // follows links
}

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts
        // as one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Left-aligned in `width` characters (not bytes, not display cells); a
// longer text is kept whole.
std::string pad_right(std::string text, std::size_t width) {
    const std::size_t n = code_points(text);
    // The test also guards the subtraction, which is unsigned and would wrap to a huge count for a
    // text longer than width.
    if (n < width) text.append(width - n, ' ');
    return text;
}

// Console lines go through the runner's one writer, which never throws on
// a closed or full console; other streams (tests pass files) are written
// as they are.
void print_line(std::FILE* stream, const std::string& line) {
    if (stream == stderr) {
        write_console(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// Unknown ids are ignored and values bounded by the parameter set itself.
void set_pairs(const PresetTarget& target, const quelm_utils::StateBlob& state) {
    for (const auto& [id, value] : state.params) target.params.set_plain(id, value);
}

// An absent extra block (length 0) never reaches the hook.
void hand_extra(const PresetTarget& target, const quelm_utils::StateBlob& state) {
    // Whatever the hook returns, the parameters set before this call stay set.
    if (state.extra && target.extra_state) {
        (void)target.extra_state(std::span<const std::uint8_t>(*state.extra));
    }
}

}  // namespace

std::optional<fs::path> factory_preset_dir() {
    std::array<char, 4096> buffer{};
    // readlink writes no terminating zero, so the path below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // A result that fills all 4095 bytes offered may have been cut short, so it is treated like a
    // failed call.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() - 1) return std::nullopt;
    const fs::path exe(std::string(buffer.data(), static_cast<std::size_t>(n)));
    const fs::path folder = exe.parent_path();
    const fs::path stem = exe.stem();
    if (folder.empty() || stem.empty()) return std::nullopt;
    // For an executable /opt/bin/synth this is /opt/bin/synth.presets. The stem drops a last
    // extension, so synth.bin leads to the same folder.
    fs::path dir = folder / (stem.string() + ".presets");
    if (!is_folder(dir)) return std::nullopt;
    return dir;
}

quelm_utils::PresetLibrary open_preset_library(const PresetIdentity& identity,
                                               const std::optional<fs::path>& presets_dir) {
    quelm_utils::PresetLibrary library =
        quelm_utils::PresetLibrary(identity.vendor, identity.plugin, identity.id_hash, identity.id_path)
            .with_extension(identity.extension);
    // A given path that is not a folder is passed over without a message, and the folder beside
    // the executable is tried instead.
    if (presets_dir && is_folder(*presets_dir)) {
        library.set_factory_dir(*presets_dir);
    } else {
        library.set_factory_dir(factory_preset_dir());
    }
    return library;
}

void list_presets(const PresetIdentity& identity, const std::optional<fs::path>& presets_dir,
                  std::FILE* out, std::FILE* err) {
    const quelm_utils::PresetLibrary library = open_preset_library(identity, presets_dir);
    const std::vector<quelm_utils::PresetEntry> entries = library.list();
    if (entries.empty()) {
        std::string text = fmt::format("no presets for {}\n", identity.plugin);
        if (library.user_dir()) {
            text += fmt::format("(user presets would live in {})\n",
                                quelm_utils::escape_for_console(library.user_dir()->string()));
        }
        // The notice goes to err, so a caller that captures out gets no text at all for an empty
        // library.
        print_line(err, text);
        return;
    }
    std::string text;
    for (const quelm_utils::PresetEntry& entry : entries) {
        // Escaping comes before padding, so the column width is counted on the text that is really
        // printed.
        const std::string category =
            entry.category ? quelm_utils::escape_for_console(*entry.category) : std::string("-");
        // A four-character label gets four spaces of padding and then the separator. A label over
        // 8 characters shifts the rest of its row but still keeps one space.
        text += pad_right(std::string(quelm_utils::label(entry.source)), 8);
        text += ' ';
        text += pad_right(category, 14);
        text += ' ';
        text += quelm_utils::escape_for_console(entry.name);
        text += '\n';
    }
    print_line(out, text);
}

quelm_utils::Result<quelm_utils::StateBlob, quelm_utils::PresetError> read_listed_preset(
    const quelm_utils::PresetLibrary& library, const quelm_utils::PresetEntry& entry) {
    using quelm_utils::PresetError;
    using quelm_utils::PresetErrorKind;
    fs::path path = entry.path;
    if (!entry.uuid.empty()) {
        // Found again by its URI, so a file renamed or rewritten since the
        // listing is read where it is now.
        const auto again = library.find(entry.uri);
        // The preset was listed but its URI no longer resolves, which is reported apart from a
        // file that yields no usable state.
        if (!again) return PresetError(PresetErrorKind::NotFound);
        path = again->path;
    }
    // A preset without a UUID has a URI that no lookup resolves; the listing
    // found it by its file, so it loads from there.
    std::optional<quelm_utils::StateBlob> state = library.read_preset_state(path);
    if (!state) return PresetError(PresetErrorKind::BadState);
    return std::move(*state);
}

// Shared with the menu's load, so both ways of loading word a failure alike.
std::string load_failure_line(std::string_view name, const quelm_utils::PresetError& error) {
    return fmt::format("failed to load preset {}: {}\n", quelm_utils::quote_text(name), error.message());
}

std::string loaded_line(const quelm_utils::PresetEntry& entry) {
    return fmt::format("loaded preset \"{}\" ({})\n", quelm_utils::escape_for_console(entry.name),
                       quelm_utils::label(entry.source));
}

bool load_preset_by_ref(const quelm_utils::PresetLibrary& library, const PresetTarget& target,
                        std::string_view ref, bool verbose) {
    const std::optional<quelm_utils::PresetEntry> found = library.find(ref);
    if (!found) {
        print_line(stderr, fmt::format("no preset matching {}\n", quelm_utils::quote_text(ref)));
        return false;
    }
    // The state is fully read before the target is touched, so returning false here means nothing
    // was applied.
    auto state = read_listed_preset(library, *found);
    if (!state) {
        print_line(stderr, load_failure_line(found->name, state.error()));
        return false;
    }
    apply_preset_state(target, state.value());
    if (verbose) print_line(stderr, loaded_line(*found));
    return true;
}

void apply_preset_state(const PresetTarget& target, const quelm_utils::StateBlob& state) {
    // The order matters: snapping first would jump to the old targets and leave the new values to
    // glide. The extra block comes last, so the hook runs with the parameters already set.
    set_pairs(target, state);
    // Every smoothed value jumps to its new target instead of gliding.
    target.params.snap_smoothers();
    hand_extra(target, state);
}

ApplyStateResult apply_state_blob(const PresetTarget& target, std::uint64_t id_hash,
                                  std::span<const std::uint8_t> bytes) {
    // Decoding checks the blob against id_hash, and a refusal returns before any parameter is set.
    const std::optional<quelm_utils::StateBlob> state = quelm_utils::StateBlob::decode_for(bytes, id_hash);
    if (!state) return ApplyStateResult::refused;
    // The launch sequence snaps the smoothers once everything is applied.
    set_pairs(target, *state);
    hand_extra(target, *state);
    return ApplyStateResult::applied;
}

void load_initial_state(const PresetTarget& target, const PresetIdentity& identity, const fs::path& path,
                        bool verbose) {
    auto read = quelm_utils::read_preset_bytes(path);
    if (!read) {
        print_line(stderr, fmt::format("failed to read state {}: {}\n", console_safe(path.string()), read.error().message()));
        return;
    }
    const std::vector<std::uint8_t>& bytes = read.value();
    // The path may name a preset file or a bare state blob. When the bytes don't decode as a
    // preset file, the whole content is tried as a blob, and apply_state_blob decides whether it
    // fits.
    const std::optional<quelm_utils::PresetFile> preset = quelm_utils::decode_preset_file(bytes);
    // The span owns nothing. It points into preset or into the bytes held by read, and both live
    // until the function returns.
    const std::span<const std::uint8_t> state =
        preset ? std::span<const std::uint8_t>(preset->state) : std::span<const std::uint8_t>(bytes);
    if (apply_state_blob(target, identity.id_hash, state) == ApplyStateResult::refused) {
        print_line(stderr, fmt::format("{} doesn't look like a state file for {} (wrong magic / version / "
                                       "plugin ID)\n",
                                       console_safe(path.string()), identity.plugin));
        return;
    }
    if (verbose) print_line(stderr, fmt::format("loaded state from {}\n", console_safe(path.string())));
}

void apply_launch_presets(const StandaloneOptions& options, const PresetIdentity& identity,
                          const PresetTarget& target) {
    // The state file goes first, so a preset given as well overrides the parameters they share. A
    // state file that fails to load is reported and doesn't stop the preset.
    if (options.state) load_initial_state(target, identity, *options.state, options.verbose);
    if (options.preset) {
        const quelm_utils::PresetLibrary library = open_preset_library(identity, options.presets_dir);
        (void)load_preset_by_ref(library, target, *options.preset, options.verbose);
    }
    // Needed for the state file, whose values are set without a snap of their own. It runs after
    // both loads, even when one of them failed.
    target.params.snap_smoothers();
}

}  // namespace quelm_standalone
