/*
 * Builds the standalone options from the command line first and the environment second. Arguments
 * owns the words and every lookup removes what it used, so whatever remains after the last lookup
 * is an unknown argument. Only then do environment variables fill fields that are still unset. A
 * bad command-line value ends parsing with an error, while a bad environment value is passed over.
 * A help request prints and returns before any of this.
 */
#include <quelm-standalone/parse_options.hpp>

#include "text_rules.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

namespace quelm_standalone {
namespace {

// `{preset_ext}` in the text is a literal token that help_text replaces, not a fmt field, so other
// braces may be added freely.
constexpr std::string_view k_help_body = R"(quelm standalone

USAGE:
  <plugin>-standalone [OPTIONS]

OPTIONS:
  --headless                Run audio only; no window
  --list-devices            List audio output + input devices and exit
  --list-midi               List MIDI input devices and exit
  --output <name>           Audio output device (substring match)
  --input <name>            Audio input device (effect plugins)
  --output-channels <spec>  Route output to specific device channels:
                            `direct` (all, default), a channel like `3`
                            (mono), or a pair like `3-4` (stereo).
  --input-channels <spec>   Route input from specific device channels;
                            same grammar as --output-channels.
  --input-enabled <on|off>  Enable mic input at launch (default: off).
                            Press `I` in the window to toggle live.
  --output-enabled <on|off> Enable speaker output at launch (default: on).
                            Toggle live from the Plugin menu (Cmd+O / Ctrl+O).
  --qwerty-keys             Let the computer keyboard play MIDI notes
                            (default: off). Toggle live with Cmd/Ctrl+K
                            or the Settings menu's Computer Keyboard item.
  --sample-rate <hz>        e.g. 44100, 48000, 96000
  --buffer <frames>         Audio buffer size (power of two recommended)
  --bus-layout <index>      Run in this bus_layouts() entry (its channel
                            count is requested from the device)
  --list-bus-layouts        List the plugin's bus layouts and exit
  --midi-input <name>       MIDI input device (substring match).
                            Repeatable: the i-th --midi-input routes to
                            the plugin's MIDI input port i (multi-port).
  --midi-channel <spec>     MIDI channel filter: `omni` (all, default)
                            or a channel `1`-`16`.
  --bpm <n>                 Transport BPM (default 120)
  --state <path>            Load plugin state or a preset from a file
                            on launch (.{preset_ext} or a saved state blob)
  --preset <uri|name>       Load a library preset on launch
  --list-presets            List the plugin's presets and exit
  -v, --verbose             Print status chatter (device picks, toggles,
                            save/load notices, transport state). Errors
                            and --list-* output always print.
)";

// Appended after the replacement in help_text, so a token placed here would be printed as it
// stands.
constexpr std::string_view k_help_closing =
    "-h, --help                Show this message\n"
    "\n"
    "PRECEDENCE (first match wins):\n"
    "  CLI flag > QUELM_STANDALONE_* env var > plugin-author Defaults\n"
    "   > runtime default (input off, output on, pcmio-picked devices)\n"
    "\n"
    "  Plugin-author defaults are set in code by calling\n"
    "  quelm_standalone::run_with<Plugin>(Defaults{ \u2026 }) instead\n"
    "  of quelm_standalone::run<Plugin>().\n";

// Joined with a suffix by env_text: OUTPUT is looked up as QUELM_STANDALONE_OUTPUT.
constexpr std::string_view k_env_prefix = "QUELM_STANDALONE_";

// The argument list with the lookups of the argument model: every lookup
// removes what it used, so repeated keys are left over at the end.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {}

    // Removes the first match only. A second `--headless` therefore stays in the list and is
    // reported as unknown. The erase invalidates the iterator, which is why the loop returns at
    // once.
    bool flag(std::string_view spelling) {
        for (auto it = args_.begin(); it != args_.end(); ++it) {
            if (*it == spelling) {
                args_.erase(it);
                return true;
            }
        }
        return false;
    }

    // Short spelling over the whole list first, then the long one.
    bool flag(std::string_view short_spelling, std::string_view long_spelling) {
        // Stops at the first spelling found, so `-v --verbose` uses up `-v` and leaves `--verbose`
        // behind as an unknown argument.
        return flag(short_spelling) || flag(long_spelling);
    }

    // Absent key: nothing. Key last on the line: the missing-value error.
    // Otherwise the value, whatever it looks like.
    struct Value {
        // False means the key was absent and the other two fields are empty. When it is true,
        // check error before using text, since a value that is not valid UTF-8 sets both.
        bool present = false;
        std::optional<std::string> error;
        std::string text;
    };

    Value value(std::string_view key) {
        for (std::size_t i = 0; i < args_.size(); ++i) {
            if (args_[i] != key) {
                continue;
            }
            if (i + 1 >= args_.size()) {
                args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i));
                return {
                    true, fmt::format("the '{}' option doesn't have an associated value", key), {}};
            }
            // The value is moved out before the erase, which destroys or shifts the strings it
            // came from. Key and value go together, so the value cannot later be mistaken for an
            // argument of its own.
            Value v{true, std::nullopt, std::move(args_[i + 1])};
            args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i),
                        args_.begin() + static_cast<std::ptrdiff_t>(i + 2));
            if (!text::is_valid_utf8(v.text)) {
                v.error = "argument is not a UTF-8 string";
            }
            return v;
        }
        return {};
    }

    // Holds the unused words in their original order; it is complete only once every lookup has
    // run.
    const std::vector<std::string>& rest() const { return args_; }

private:
    std::vector<std::string> args_;
};

// The on/off rule: trimmed, lower-cased; nothing for anything else, with the
// normalised text in `normalised`.
std::optional<OnOff> on_off(std::string_view raw, std::string& normalised) {
    // Written even when the word is rejected, because the command-line error quotes it: ` MAYBE `
    // is reported as `maybe`.
    normalised = text::unicode_lower(text::trim(raw));
    if (normalised == "1" || normalised == "on" || normalised == "yes" || normalised == "true") {
        return OnOff::on;
    }
    if (normalised == "0" || normalised == "off" || normalised == "no" || normalised == "false") {
        return OnOff::off;
    }
    return std::nullopt;
}

// The flag rule of the environment: trimmed, case-sensitive.
bool env_flag(std::string_view raw) {
    // Unlike on_off, `ON` counts as false here, and so does any other unlisted word; there is no
    // way to tell a rejected value from an off one.
    const std::string_view v = text::trim(raw);
    return v == "1" || v == "on" || v == "yes" || v == "true";
}

std::string with_prefix(std::string_view key, std::string_view message) {
    return fmt::format("{}: {}", key, message);
}

}  // namespace

EnvLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // getenv returns a pointer into the environment, which a later change may overwrite, so
        // the text is copied before it leaves. A variable that is set but empty gives an empty
        // string, distinct from nullopt for one that is not set.
        const char* v = std::getenv(name.c_str());
        if (v == nullptr) {
            return std::nullopt;
        }
        return std::string(v);
    };
}

std::string help_text(std::string_view preset_ext) {
    std::string out(k_help_body);
    constexpr std::string_view k_token = "{preset_ext}";
    // The search resumes after the inserted text, so an extension that itself contained the token
    // could not make the loop run forever.
    for (std::size_t pos = out.find(k_token); pos != std::string::npos;
         pos = out.find(k_token, pos + preset_ext.size())) {
        out.replace(pos, k_token.size(), preset_ext);
    }
    out += k_help_closing;
    return out;
}

ParseOptionsResult parse_options(std::string_view preset_ext, std::vector<std::string> args) {
    // Binds the real process environment; the overload below takes the lookup as a parameter, so a
    // caller can supply its own variables.
    return parse_options(preset_ext, std::move(args), process_environment());
}

ParseOptionsResult parse_options(std::string_view preset_ext, std::vector<std::string> args,
                                 const EnvLookup& env) {
    Arguments a(std::move(args));
    StandaloneOptions o;

    // Looked up first, so help wins even when other arguments are wrong. The options returned
    // carry only help_shown, with no environment fallbacks applied.
    if (a.flag("-h", "--help")) {
        const std::string help = help_text(preset_ext);
        std::fwrite(help.data(), 1, help.size(), stdout);
        std::fflush(stdout);
        o.help_shown = true;
        return o;
    }

    // These lookups cannot fail: an absent flag is simply false.
    o.headless = a.flag("--headless");
    o.list_devices = a.flag("--list-devices");
    o.list_midi = a.flag("--list-midi");
    o.qwerty_keys = a.flag("--qwerty-keys");
    o.verbose = a.flag("-v", "--verbose");

    // Each value lookup: nothing when absent, the value, or a failure text.
    auto text_value = [&](std::string_view key,
                          std::optional<std::string>& field) -> std::optional<std::string> {
        // The returned string is the failure text, so nullopt covers both success and an absent
        // key. The field is written only on success, and callers tell the two apart by whether it
        // is still empty.
        Arguments::Value v = a.value(key);
        if (!v.present) {
            return std::nullopt;
        }
        if (v.error) {
            return with_prefix(key, *v.error);
        }
        field = std::move(v.text);
        return std::nullopt;
    };
    // max is the largest value the destination field can hold, so the narrowing casts after each
    // call lose nothing.
    auto unsigned_value = [&](std::string_view key, std::uint64_t max,
                              std::optional<std::uint64_t>& field) -> std::optional<std::string> {
        Arguments::Value v = a.value(key);
        if (!v.present) {
            return std::nullopt;
        }
        if (v.error) {
            return with_prefix(key, *v.error);
        }
        const text::UnsignedParse p = text::parse_unsigned(v.text, max);
        if (!p.value) {
            return with_prefix(key, fmt::format("failed to parse '{}': {}", v.text, p.reason));
        }
        field = p.value;
        return std::nullopt;
    };
    // For `--input-enabled MAYBE` the failure reads "--input-enabled: expected `on` or `off` (got
    // `maybe`)". An absent key leaves the field at unset, which the environment step relies on.
    auto on_off_value = [&](std::string_view key, OnOff& field) -> std::optional<std::string> {
        Arguments::Value v = a.value(key);
        if (!v.present) {
            return std::nullopt;
        }
        if (v.error) {
            return with_prefix(key, *v.error);
        }
        std::string normalised;
        const std::optional<OnOff> parsed = on_off(v.text, normalised);
        if (!parsed) {
            return fmt::format("{}: expected `on` or `off` (got `{}`)", key, normalised);
        }
        field = *parsed;
        return std::nullopt;
    };
    auto fail = [](std::string message) -> ParseOptionsResult {
        return OptionsError{OptionsErrorKind::bad_value, std::move(message)};
    };

// Leaves parse_options with the error when the lookup returned one. It uses the local `fail`, so
// it works only below that lambda and directly in this function's body. The do/while makes each
// use a single statement.
#define QUELM_TRY(expr)                            \
    do {                                           \
        if (auto quelm_error_ = (expr)) {          \
            return fail(std::move(*quelm_error_)); \
        }                                          \
    } while (false)

    // The order of these lookups decides which error is shown: `--buffer x --output-enabled y`
    // reports `--output-enabled`, because that lookup comes first.
    QUELM_TRY(text_value("--output", o.output));
    QUELM_TRY(text_value("--input", o.input));
    QUELM_TRY(text_value("--output-channels", o.output_channels));
    QUELM_TRY(text_value("--input-channels", o.input_channels));
    QUELM_TRY(on_off_value("--input-enabled", o.input_enabled));
    QUELM_TRY(on_off_value("--output-enabled", o.output_enabled));
    {
        // Parsed at 64 bits and then narrowed; the limit passed in, 4294967295, rejects anything
        // the 32-bit field could not hold.
        std::optional<std::uint64_t> v;
        QUELM_TRY(unsigned_value("--sample-rate", std::numeric_limits<std::uint32_t>::max(), v));
        if (v) {
            o.sample_rate = static_cast<std::uint32_t>(*v);
        }
    }
    {
        std::optional<std::uint64_t> v;
        QUELM_TRY(unsigned_value("--buffer", std::numeric_limits<std::uint32_t>::max(), v));
        if (v) {
            o.buffer = static_cast<std::uint32_t>(*v);
        }
    }
    {
        std::optional<std::uint64_t> v;
        QUELM_TRY(unsigned_value("--bus-layout", std::numeric_limits<std::size_t>::max(), v));
        if (v) {
            o.bus_layout = static_cast<std::size_t>(*v);
        }
    }
    o.list_bus_layouts = a.flag("--list-bus-layouts");
    // Each pass removes one pair, so the loop ends when no key is left. `--midi-input A
    // --midi-input B` yields A then B, and that order carries the port numbers.
    for (;;) {
        std::optional<std::string> name;
        QUELM_TRY(text_value("--midi-input", name));
        if (!name) {
            break;
        }
        o.midi_inputs.push_back(std::move(*name));
    }
    QUELM_TRY(text_value("--midi-channel", o.midi_channel));
    {
        // Handled in place because no other option takes a fractional number; the failure text has
        // the same shape as that of unsigned_value.
        Arguments::Value v = a.value("--bpm");
        if (v.present) {
            if (v.error) {
                return fail(with_prefix("--bpm", *v.error));
            }
            const text::FloatParse p = text::parse_float(v.text);
            if (!p.value) {
                return fail(with_prefix("--bpm",
                                        fmt::format("failed to parse '{}': {}", v.text, p.reason)));
            }
            o.bpm = p.value;
        }
    }
    {
        std::optional<std::string> path;
        QUELM_TRY(text_value("--state", path));
        if (path) {
            o.state = std::filesystem::path(*path);
        }
    }
    QUELM_TRY(text_value("--preset", o.preset));
    o.list_presets = a.flag("--list-presets");
    {
        std::optional<std::string> path;
        QUELM_TRY(text_value("--presets-dir", path));
        if (path) {
            o.presets_dir = std::filesystem::path(*path);
        }
    }
#undef QUELM_TRY

    // Must follow every lookup, or a valid option not yet looked up would be called unknown.
    // `--bpm 120 --bpm 90` also ends here: the first pair is used, and the second `--bpm` and `90`
    // are left over.
    if (!a.rest().empty()) {
        return OptionsError{OptionsErrorKind::unknown_arguments,
                            fmt::format("unknown arguments: {}", text::debug_list(a.rest()))};
    }

    // Environment fallbacks, only for what is still unset. A value that is
    // not valid UTF-8, or that its field's rule rejects, counts as unset.
    auto env_text = [&](std::string_view suffix) -> std::optional<std::string> {
        std::optional<std::string> v = env(std::string(k_env_prefix) + std::string(suffix));
        if (v && !text::is_valid_utf8(*v)) {
            return std::nullopt;
        }
        return v;
    };
    // Assigning nullopt to a field that is already empty changes nothing, so a missing variable
    // needs no test.
    auto fill_text = [&](std::string_view suffix, std::optional<std::string>& field) {
        if (!field) {
            field = env_text(suffix);
        }
    };
    // The separate unset state keeps an explicit choice: `--input-enabled off` stays off even when
    // INPUT_ENABLED says on.
    auto fill_on_off = [&](std::string_view suffix, OnOff& field) {
        if (field != OnOff::unset) {
            return;
        }
        if (const auto v = env_text(suffix)) {
            std::string normalised;
            if (const auto parsed = on_off(*v, normalised)) {
                field = *parsed;
            }
        }
    };
    // Drops the parse reason and returns just the value, so text that is not a number, or is above
    // max, acts like a missing variable.
    auto env_unsigned = [&](std::string_view suffix,
                            std::uint64_t max) -> std::optional<std::uint64_t> {
        if (const auto v = env_text(suffix)) {
            return text::parse_unsigned(*v, max).value;
        }
        return std::nullopt;
    };

    fill_text("OUTPUT", o.output);
    fill_text("INPUT", o.input);
    fill_text("OUTPUT_CHANNELS", o.output_channels);
    fill_text("INPUT_CHANNELS", o.input_channels);
    fill_on_off("INPUT_ENABLED", o.input_enabled);
    fill_on_off("OUTPUT_ENABLED", o.output_enabled);
    // A plain bool cannot tell an absent flag from a refused one, so the variable can only turn
    // this on; it cannot undo the flag. VERBOSE below works the same way.
    if (!o.qwerty_keys) {
        if (const auto v = env_text("QWERTY_KEYS")) {
            o.qwerty_keys = env_flag(*v);
        }
    }
    if (!o.sample_rate) {
        if (const auto v = env_unsigned("SAMPLE_RATE", std::numeric_limits<std::uint32_t>::max())) {
            o.sample_rate = static_cast<std::uint32_t>(*v);
        }
    }
    if (!o.buffer) {
        if (const auto v = env_unsigned("BUFFER", std::numeric_limits<std::uint32_t>::max())) {
            o.buffer = static_cast<std::uint32_t>(*v);
        }
    }
    if (!o.bus_layout) {
        if (const auto v = env_unsigned("BUS_LAYOUT", std::numeric_limits<std::size_t>::max())) {
            o.bus_layout = static_cast<std::size_t>(*v);
        }
    }
    // Used only when the command line named no device, so the two sources never mix. The whole
    // text is one name and is not split, so the environment can set port 0 alone.
    if (o.midi_inputs.empty()) {
        if (auto v = env_text("MIDI_INPUT")) {
            o.midi_inputs.push_back(std::move(*v));
        }
    }
    fill_text("MIDI_CHANNEL", o.midi_channel);
    if (!o.bpm) {
        if (const auto v = env_text("BPM")) {
            // A failed parse yields no value, so bpm stays unset.
            o.bpm = text::parse_float(*v).value;
        }
    }
    if (!o.state) {
        if (const auto v = env_text("STATE")) {
            o.state = std::filesystem::path(*v);
        }
    }
    fill_text("PRESET", o.preset);
    if (!o.presets_dir) {
        if (const auto v = env_text("PRESETS_DIR")) {
            o.presets_dir = std::filesystem::path(*v);
        }
    }
    if (!o.verbose) {
        if (const auto v = env_text("VERBOSE")) {
            o.verbose = env_flag(*v);
        }
    }
    // Fields that neither source set are returned unset for the caller to settle. The headless
    // flag and the list flags have no environment fallback.
    return o;
}

}  // namespace quelm_standalone
