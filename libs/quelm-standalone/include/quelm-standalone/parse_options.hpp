#pragma once
// Turns the command line and the QUELM_STANDALONE_* environment into one
// StandaloneOptions record. Command line first, then the environment for
// whatever is still unset; an environment value its field's rule rejects
// counts as unset, silently. Only the help text is printed here; the caller
// prints a returned error.

#include <quelm-standalone/standalone_options.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quelm-core/result.hpp>

namespace quelm_standalone {

// Why a command line was rejected.
enum class OptionsErrorKind : std::uint8_t {
    // An option's value is missing, does not parse or is out of range.
    bad_value,
    // Arguments that no option takes.
    unknown_arguments,
};

// A rejected command line; `message` is the full text after "Error: ".
struct OptionsError {
    OptionsErrorKind kind;
    std::string message;
};

using ParseOptionsResult = quelm_core::Result<StandaloneOptions, OptionsError>;

// Reads one environment variable by its full name; nothing when absent.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment.
EnvLookup process_environment();

// The help text with "{preset_ext}" replaced, including its closing block.
std::string help_text(std::string_view preset_ext);

// `args` are the command-line arguments without the program name, as the
// operating system gave them (bytes; not necessarily UTF-8). With -h/--help
// the help text goes to standard output and the rest is not examined.
// [main-thread] & !realtime
ParseOptionsResult parse_options(std::string_view preset_ext, std::vector<std::string> args,
                                 const EnvLookup& env);

// The process environment.
// [main-thread] & !realtime
ParseOptionsResult parse_options(std::string_view preset_ext, std::vector<std::string> args);

}  // namespace quelm_standalone
