/*
 * Runs the option parser and the help text generator on fixed inputs and compares the results
 * exactly. The parse tests walk tables: a row supplies arguments and a pretend environment, the
 * parse helper passes both to parse_options, and the row says which option values or which error
 * message must come back. The environment is a map searched through a callback, so a row can set
 * variables without touching those of the test process. Rows share no state and can be added or
 * moved freely.
 */
#include <quelm-standalone/parse_options.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qs = quelm_standalone;

namespace {

using Env = std::map<std::string, std::string>;

// The arguments hold no program name: the first element is parsed like the others. The callback
// keeps its own copy of the map, so it doesn't depend on how long the caller's map, or the
// temporary behind the default argument, lives.
qs::ParseOptionsResult parse(std::vector<std::string> args, const Env& env = {}) {
    return qs::parse_options("velmorapreset", std::move(args),
                             [env](const std::string& name) -> std::optional<std::string> {
                                 const auto it = env.find(name);
                                 if (it == env.end()) {
                                     return std::nullopt;
                                 }
                                 return it->second;
                             });
}

struct ValueCase {
    const char* label;
    std::vector<std::string> args;
    Env env;
    std::function<void(const qs::StandaloneOptions&)> check;
};

// An environment value that can't be read leaves its option unset without an error, whereas the
// same text on the command line fails: "maybe" for input-enabled gives unset here and a message in
// ErrorTexts. Trimming differs by kind: " on " switches a flag on, but " 48000" is no number and "
// B " keeps its spaces.
TEST(ParseOptions, ValuesFromCommandLineAndEnvironment) {
    const std::string P = "QUELM_STANDALONE_";
    const ValueCase cases[] = {
        {"plus sign",
         {"--sample-rate", "+48000"},
         {},
         [](const auto& o) { EXPECT_EQ(o.sample_rate, 48000u); }},
        {"bpm exponent", {"--bpm", "1e2"}, {}, [](const auto& o) { EXPECT_EQ(o.bpm, 100.0); }},
        {"bpm inf", {"--bpm", "-inf"}, {}, [](const auto& o) { EXPECT_EQ(o.bpm, -INFINITY); }},
        {"bpm nan",
         {"--bpm", "NaN"},
         {},
         [](const auto& o) {
             // A NaN is unequal to itself, so EXPECT_EQ can't test for it. The assertion comes
             // first because reading an empty optional is undefined; it leaves just this lambda,
             // not the whole test.
             ASSERT_TRUE(o.bpm);
             EXPECT_TRUE(std::isnan(*o.bpm));
         }},
        {"bpm huge", {"--bpm", "1e400"}, {}, [](const auto& o) { EXPECT_EQ(o.bpm, INFINITY); }},
        {"bpm tiny", {"--bpm", "1e-400"}, {}, [](const auto& o) { EXPECT_EQ(o.bpm, 0.0); }},
        {"bpm fraction", {"--bpm", ".5"}, {}, [](const auto& o) { EXPECT_EQ(o.bpm, 0.5); }},
        {"on/off trimmed and lower-cased",
         {"--input-enabled", "  YES "},
         {},
         [](const auto& o) { EXPECT_EQ(o.input_enabled, qs::OnOff::on); }},
        {"off words",
         {"--output-enabled", "False"},
         {},
         [](const auto& o) { EXPECT_EQ(o.output_enabled, qs::OnOff::off); }},
        {"value taken whatever it looks like",
         {"--output", "--midi-input"},
         {},
         [](const auto& o) {
             // The token after --output is its value although it names another option, and the
             // empty list shows it isn't used a second time. A flag in that place behaves
             // differently: the error table expects --output --headless to lack a value.
             EXPECT_EQ(o.output, "--midi-input");
             EXPECT_TRUE(o.midi_inputs.empty());
         }},
        {"midi inputs in order",
         {"--midi-input", "X", "--midi-input", "Y"},
         {{P + "MIDI_INPUT", "Z"}},
         [](const auto& o) {
             // Values from the command line replace the one from the environment instead of being
             // joined with it, so Z must not appear.
             EXPECT_EQ(o.midi_inputs, (std::vector<std::string>{"X", "Y"}));
         }},
        {"env midi input not split",
         {},
         {{P + "MIDI_INPUT", "a,b"}},
         [](const auto& o) { EXPECT_EQ(o.midi_inputs, (std::vector<std::string>{"a,b"})); }},
        {"env on/off",
         {},
         {{P + "INPUT_ENABLED", "Off"}},
         [](const auto& o) { EXPECT_EQ(o.input_enabled, qs::OnOff::off); }},
        {"env on/off rejected is unset",
         {},
         {{P + "INPUT_ENABLED", "maybe"}},
         [](const auto& o) { EXPECT_EQ(o.input_enabled, qs::OnOff::unset); }},
        {"env flag case-sensitive",
         {},
         {{P + "VERBOSE", "TRUE"}},
         [](const auto& o) { EXPECT_FALSE(o.verbose); }},
        {"env flag trimmed",
         {},
         {{P + "VERBOSE", " on "}},
         [](const auto& o) { EXPECT_TRUE(o.verbose); }},
        {"env number untrimmed",
         {},
         {{P + "SAMPLE_RATE", " 48000"}},
         [](const auto& o) { EXPECT_FALSE(o.sample_rate); }},
        {"env number",
         {},
         {{P + "BUFFER", "+256"}},
         [](const auto& o) { EXPECT_EQ(o.buffer, 256u); }},
        {"cli wins over env",
         {"--output", "A"},
         {{P + "OUTPUT", "B"}},
         [](const auto& o) { EXPECT_EQ(o.output, "A"); }},
        {"env text untrimmed",
         {},
         {{P + "OUTPUT", " B "}},
         [](const auto& o) { EXPECT_EQ(o.output, " B "); }},
        {"env not utf-8 is unset",
         {},
         {{P + "OUTPUT", "\xff"}},
         [](const auto& o) { EXPECT_FALSE(o.output); }},
        {"env qwerty only without flag",
         {"--qwerty-keys"},
         {{P + "QWERTY_KEYS", "no"}},
         [](const auto& o) { EXPECT_TRUE(o.qwerty_keys); }},
        {"env bpm", {}, {{P + "BPM", "90.5"}}, [](const auto& o) { EXPECT_EQ(o.bpm, 90.5); }},
        {"env bpm invalid", {}, {{P + "BPM", "fast"}}, [](const auto& o) { EXPECT_FALSE(o.bpm); }},
        {"env presets dir",
         {},
         {{P + "PRESETS_DIR", "/x"}},
         [](const auto& o) { EXPECT_EQ(o.presets_dir, std::filesystem::path("/x")); }},
        {"bus layout word",
         {"--bus-layout", "18446744073709551615"},
         {},
         [](const auto& o) { EXPECT_EQ(o.bus_layout, 18446744073709551615ull); }},
        {"flags",
         {"--headless", "--list-devices", "--list-midi", "--list-bus-layouts", "--list-presets",
          "-v"},
         {},
         [](const auto& o) {
             EXPECT_TRUE(o.headless && o.list_devices && o.list_midi && o.list_bus_layouts &&
                         o.list_presets && o.verbose);
         }},
        {"enables unset by default",
         {},
         {},
         [](const auto& o) {
             // The third state lets an option that nobody gave be told from an explicit off.
             EXPECT_EQ(o.input_enabled, qs::OnOff::unset);
             EXPECT_EQ(o.output_enabled, qs::OnOff::unset);
             EXPECT_FALSE(o.help_shown);
         }},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = parse(c.args, c.env);
        // Ends the test at the first row that fails to parse, since value() needs a result; later
        // rows then don't run.
        ASSERT_TRUE(r.has_value()) << r.error().message;
        c.check(r.value());
    }
}

struct ErrorCase {
    std::vector<std::string> args;
    Env env;
    std::string message;
};

// Some rows depend on exact numbers or order. 4294967296 is one more than the largest 32-bit
// unsigned number. In 99999999999999999999x the twenty nines already exceed 18446744073709551615,
// so overflow is reported, not the x. A repeated option doesn't overwrite the first: --output A
// --output B leaves the second pair over as unknown. A bad argument fails even when the
// environment holds a good value, as with x and 48000 for the sample rate.
TEST(ParseOptions, ErrorTexts) {
    // On/off messages show the word after trimming and lower-casing, so " MAYBE " is reported as
    // maybe, while number messages keep the raw text, spaces included, as in ' 120'.
    const ErrorCase cases[] = {
        {{"--headless", "--headless"}, {}, R"(unknown arguments: ["--headless"])"},
        {{"-v", "--verbose"}, {}, R"(unknown arguments: ["--verbose"])"},
        {{"--output", "A", "--output", "B"}, {}, R"(unknown arguments: ["--output", "B"])"},
        {{"--output", "--headless"},
         {},
         "--output: the '--output' option doesn't have an associated value"},
        {{"--sample-rate", "48k"},
         {},
         "--sample-rate: failed to parse '48k': invalid digit found in string"},
        {{"--buffer", "-1"}, {}, "--buffer: failed to parse '-1': invalid digit found in string"},
        {{"--buffer", ""},
         {},
         "--buffer: failed to parse '': cannot parse integer from empty string"},
        {{"--buffer", "+"}, {}, "--buffer: failed to parse '+': invalid digit found in string"},
        {{"--sample-rate", "4294967296"},
         {},
         "--sample-rate: failed to parse '4294967296': number too large to fit in target type"},
        {{"--bus-layout", "99999999999999999999x"},
         {},
         "--bus-layout: failed to parse '99999999999999999999x': number too large to fit in target "
         "type"},
        {{"--bpm", ""}, {}, "--bpm: failed to parse '': cannot parse float from empty string"},
        {{"--bpm", "1e"}, {}, "--bpm: failed to parse '1e': invalid float literal"},
        {{"--bpm", " 120"}, {}, "--bpm: failed to parse ' 120': invalid float literal"},
        {{"--input-enabled", "maybe"}, {}, "--input-enabled: expected `on` or `off` (got `maybe`)"},
        {{"--output-enabled", " MAYBE "},
         {},
         "--output-enabled: expected `on` or `off` (got `maybe`)"},
        {{"--input", "\xff"}, {}, "--input: argument is not a UTF-8 string"},
        {{"--sample-rate", "x"},
         {{"QUELM_STANDALONE_SAMPLE_RATE", "48000"}},
         "--sample-rate: failed to parse 'x': invalid digit found in string"},
        {{"--presets-dir"},
         {},
         "--presets-dir: the '--presets-dir' option doesn't have an associated value"},
        {{"a\"b", "c\\d", "\n", "\xff"},
         {},
         R"(unknown arguments: ["a\"b", "c\\d", "\n", "\xFF"])"},
        // The first failing lookup in the fixed order wins.
        {{"--bpm", "x", "--sample-rate", "y"},
         {},
         "--sample-rate: failed to parse 'y': invalid digit found in string"},
    };
    for (const ErrorCase& c : cases) {
        const auto r = parse(c.args, c.env);
        ASSERT_FALSE(r.has_value()) << c.message;
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(ParseOptions, HelpTextEndsWithTheRunnerLines) {
    const std::string help = qs::help_text("velmorapreset");
    EXPECT_NE(help.find("on launch (.velmorapreset or a saved state blob)\n"), std::string::npos);
    EXPECT_EQ(help.find("{preset_ext}"), std::string::npos);
    const std::string tail =
        "  Plugin-author defaults are set in code by calling\n"
        "  quelm_standalone::run_with<Plugin>(Defaults{ \u2026 }) instead\n"
        "  of quelm_standalone::run<Plugin>().\n";
    // If the help were shorter than the tail, the unsigned subtraction below would wrap round to a
    // huge position and substr would throw.
    ASSERT_GE(help.size(), tail.size());
    EXPECT_EQ(help.substr(help.size() - tail.size()), tail);
    EXPECT_NE(help.find("            and --list-* output always print.\n-h, --help "),
              std::string::npos);
    // The parser accepts --presets-dir, as the error table shows, but the help must not mention
    // it.
    EXPECT_EQ(help.find("presets-dir"), std::string::npos);
}

}  // namespace
