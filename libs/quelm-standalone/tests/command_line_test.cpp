// The command line of the real program: standard output, standard error
// and exit code, each exact.

#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qt = quelm_standalone_test;

namespace {

// Compared byte for byte with the program's output, so spacing and the final line break count. The
// text starts right after the opening parenthesis to avoid a leading empty line, and the HELP
// delimiter lets it contain quotes and parentheses freely.
const std::string k_help = R"HELP(quelm standalone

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
                            on launch (.velmorapreset or a saved state blob)
  --preset <uri|name>       Load a library preset on launch
  --list-presets            List the plugin's presets and exit
  -v, --verbose             Print status chatter (device picks, toggles,
                            save/load notices, transport state). Errors
                            and --list-* output always print.
-h, --help                Show this message

PRECEDENCE (first match wins):
  CLI flag > QUELM_STANDALONE_* env var > plugin-author Defaults
   > runtime default (input off, output on, pcmio-picked devices)

  Plugin-author defaults are set in code by calling
  quelm_standalone::run_with<Plugin>(Defaults{ … }) instead
  of quelm_standalone::run<Plugin>().
)HELP";

// One line per layout, with its index first, which is the number that --bus-layout takes.
const std::string k_layouts = "0: 4 in / 2 out\n1: 3 in / 2 out\n2: 3 in / 1 out\n";

// Wraps a message the way the program reports a bad command line: a prefix, then a hint on a
// second line. Each case built with it also expects empty standard output and exit code 2.
std::string usage_error(const std::string& message) {
    return "Error: " + message + "\nRun with --help for usage.\n";
}

struct Case {
    // Shown by SCOPED_TRACE when a check fails, since the checks themselves sit in one shared
    // loop.
    const char* label;
    std::vector<std::string> args;
    // Variables to change for this run alone; most cases leave it empty.
    qt::EnvChanges env;
    std::string out;
    std::string err;
    int exit_code;
};

// Each case starts the program anew and lets it run to its exit, so one case can't influence the
// next. The cases stay with help, usage errors and --list-bus-layouts, which all end without
// opening a window or playing audio.
TEST(CommandLine, ProgramOutputAndExitCodes) {
    // Prefix of the environment variables, so P + "BPM" names QUELM_STANDALONE_BPM.
    const std::string P = "QUELM_STANDALONE_";
    // The rows fix an order of precedence. Help wins wherever it stands, even beside an unknown
    // argument or a bad value. Flags are taken out before options look for their values, so in
    // "--output --headless" the option is left with none. An option is taken once, and a
    // repetition remains as unknown: of "--output A --output B" the leftover is "--output" and
    // "B". A bad value on the command line is an error even if the environment has a good one,
    // while a bad environment value is passed over without a message.
    const Case cases[] = {
        {"help", {"--help"}, {}, k_help, "", 0},
        {"short help", {"-h"}, {}, k_help, "", 0},
        {"help before an unknown argument", {"--help", "--bogus"}, {}, k_help, "", 0},
        {"help after an unknown argument", {"--bogus", "--help"}, {}, k_help, "", 0},
        {"help ignores a bad value", {"--sample-rate", "x", "-h"}, {}, k_help, "", 0},
        {"repeated flag",
         {"--headless", "--headless"},
         {},
         "",
         usage_error(R"(unknown arguments: ["--headless"])"),
         2},
        {"both verbose spellings",
         {"-v", "--verbose"},
         {},
         "",
         usage_error(R"(unknown arguments: ["--verbose"])"),
         2},
        {"repeated option",
         {"--output", "A", "--output", "B"},
         {},
         "",
         usage_error(R"(unknown arguments: ["--output", "B"])"),
         2},
        {"missing value after flag removal",
         {"--output", "--headless"},
         {},
         "",
         usage_error("--output: the '--output' option doesn't have an associated value"),
         2},
        {"rate with a unit",
         {"--sample-rate", "48k"},
         {},
         "",
         usage_error("--sample-rate: failed to parse '48k': invalid digit found in string"),
         2},
        {"negative buffer",
         {"--buffer", "-1"},
         {},
         "",
         usage_error("--buffer: failed to parse '-1': invalid digit found in string"),
         2},
        {"bad on/off",
         {"--input-enabled", "maybe"},
         {},
         "",
         usage_error("--input-enabled: expected `on` or `off` (got `maybe`)"),
         2},
        {"bad tempo",
         {"--bpm", "fast"},
         {},
         "",
         usage_error("--bpm: failed to parse 'fast': invalid float literal"),
         2},
        {"command-line error despite a valid environment value",
         {"--sample-rate", "x"},
         {{P + "SAMPLE_RATE", "48000"}},
         "",
         usage_error("--sample-rate: failed to parse 'x': invalid digit found in string"),
         2},
        {"bus layouts", {"--list-bus-layouts"}, {}, k_layouts, "", 0},
        {"good values parse",
         {"--list-bus-layouts", "--sample-rate", "+48000", "--bpm", "1e2", "--input-enabled",
          " YES "},
         {},
         k_layouts,
         "",
         0},
        {"bad environment values are ignored silently",
         {"--list-bus-layouts"},
         {{P + "INPUT_ENABLED", "maybe"},
          {P + "SAMPLE_RATE", " 48000"},
          {P + "BPM", "x"},
          {P + "VERBOSE", "TRUE"}},
         k_layouts,
         "",
         0},
        {"out-of-range layout index is only a list option here",
         {"--list-bus-layouts", "--bus-layout", "7"},
         {},
         k_layouts,
         "",
         0},
    };
    // Where --list-bus-layouts comes with other options, the expected output is the plain list.
    // Such a row shows that the values were accepted, or ignored, without complaint; it doesn't
    // show that they took effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const qt::ProgramResult r = qt::run_program(c.args, c.env, 20.0);
        // Checked apart from the exit code, so that a program that hangs is reported as such and
        // not just as a wrong result.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.out, c.out);
        // Standard error must match exactly as well, so a stray diagnostic line fails even the
        // cases that succeed.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exit_code, c.exit_code);
    }
}

}  // namespace
