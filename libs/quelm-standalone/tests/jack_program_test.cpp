// The real program under a real JACK server (dummy driver): device listing,
// and headless runs end to end with a test client that plays a known signal
// into the program's microphone and records its output.

#include "jack_test_client.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qt = quelm_standalone_test;

// The run table names only the fields a case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Skips each of its tests when no server is configured. GTEST_SKIP in SetUp keeps the test body
// from running, so no test here has to check again.
class JackProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qt::jack_server_configured()) {
            GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        }
    }
};

// Splits on newlines and drops them, so two lines give two entries with or without a final
// newline, and empty text gives none. A caller that cares about the final newline has to check the
// text itself.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST_F(JackProgram, ListDevicesShowsTheServersClients) {
    // Source ports make the client an input device for the program and sink ports make it an
    // output device, so it must show up in both sections. It has to stay open while the program
    // runs.
    qt::JackTestClient client(qt::unique_client_name("qs-list"), 2, 3);
    ASSERT_TRUE(client.ok());
    const qt::ProgramResult r = qt::run_program({"--list-devices", "--headless"}, {}, 20.0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // Other tests' clients may come and go on the shared server: check the
    // shape and the two known devices in each section.
    const auto lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "Audio devices");
    EXPECT_EQ(lines[1], "Output:");
    // Zero stands for not found: the search starts at entry 2, so a real heading never gives 0.
    std::size_t input_at = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i] == "Input:") {
            input_at = i;
            break;
        }
        EXPECT_EQ(lines[i].rfind("  ", 0), 0u) << lines[i];
    }
    // Without a heading the end of the first range below would lie before its start.
    ASSERT_GT(input_at, 0u) << r.out;
    // With "Input:" at entry 4, the outputs are entries 2 and 3 and the inputs start at entry 5.
    const std::vector<std::string> outputs(lines.begin() + 2,
                                           lines.begin() + static_cast<std::ptrdiff_t>(input_at));
    const std::vector<std::string> inputs(lines.begin() + static_cast<std::ptrdiff_t>(input_at) + 1,
                                          lines.end());
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(outputs, "  system (default)")) << r.out;
    EXPECT_TRUE(has(outputs, "  " + client.name())) << r.out;
    EXPECT_TRUE(has(inputs, "  system (default)")) << r.out;
    EXPECT_TRUE(has(inputs, "  " + client.name())) << r.out;
    // lines_of has dropped the line ends, so the closing newline is checked on the raw text, which
    // the size check above has shown not to be empty.
    EXPECT_TRUE(r.out.back() == '\n');
}

// The numbers in front are the values --bus-layout takes: the run table below picks 1 for mono to
// stereo and 2 for the one-channel output.
TEST_F(JackProgram, ListBusLayoutsUnderJack) {
    const qt::ProgramResult r = qt::run_program({"--list-bus-layouts", "--headless"}, {}, 20.0);
    EXPECT_EQ(r.out, "0: 4 in / 2 out\n1: 3 in / 2 out\n2: 3 in / 1 out\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(JackProgram, UnknownOutputDeviceEndsWithExitCodeOne) {
    // Both modes must fail alike: the device error is the whole of stderr, with nothing about a
    // window or a display in the windowed case.
    for (const bool headless : {true, false}) {
        std::vector<std::string> args = {"--output", "no-such-device-qs"};
        if (headless) {
            args.push_back("--headless");
        }
        const qt::ProgramResult r = qt::run_program(args, {}, 20.0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "Error: no output device matching 'no-such-device-qs'. Run with --list-devices "
                  "to see available "
                  "outputs.\n");
        EXPECT_EQ(r.exit_code, 1);
    }
}

// One headless run: the client plays sines into the program's microphone
// and records what the program plays.
struct RunResult {
    std::vector<std::string> sink0_peers;    // what feeds the first sink
    std::vector<std::string> source0_peers;  // what the first source feeds
    std::vector<double> rms;                 // per recorded channel
    std::vector<bool> connected;             // per recorded channel
    std::string err;
    bool recorded = false;
};

struct RunSpec {
    std::vector<std::string> extra;  // options after --headless --output/--input <client>
    // Quiet enough to stay below the effect's threshold at its defaults,
    // where its gain does not depend on the level.
    float left = 0.01f;
    // Twice the left level, about 6 dB apart, so swapped channels fall well outside the 0.5 dB
    // tolerance of the checks.
    float right = 0.02f;
    // Sink ports on the test client. A result has one level and one connection flag per sink, so a
    // case with 4 sinks needs 4 expected values.
    std::size_t sinks = 2;
    std::size_t wait_sinks = 2;  // sinks that must be connected before measuring
    // Set to false when the microphone is disabled: the source ports would stay unconnected and
    // the run would fail at its deadline.
    bool wait_input = true;
    qt::EnvChanges env;
};

// Opens a client, starts the program on it, waits for the connections, measures, and stops the
// program. Failures are reported with ADD_FAILURE and an early return, because the ASSERT macros
// need a function returning void; the caller sees recorded still false.
RunResult headless_run(const RunSpec& spec) {
    RunResult result;
    qt::JackTestClient client(qt::unique_client_name("qs-e2e"), 2, spec.sinks);
    if (!client.ok()) {
        ADD_FAILURE() << "test client did not open";
        return result;
    }
    // One frequency for both channels, so that the case that sums them can expect amplitude 0.01 +
    // 0.02 = 0.03.
    client.set_sine(0, 997.0, spec.left);
    client.set_sine(1, 997.0, spec.right);
    std::vector<std::string> args = {"--headless", "--output", client.name(), "--input",
                                     client.name()};
    args.insert(args.end(), spec.extra.begin(), spec.extra.end());
    qt::RunningProgram program(args, spec.env);
    bool ready = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Also ends when the program exits, so an early error is reported at once and not after the
    // full 10 seconds.
    while (std::chrono::steady_clock::now() < end && program.running()) {
        // Short waits let the loop look at running() again several times a second. The sources are
        // polled only once the sinks are connected.
        if (client.wait_connected(0.05, spec.wait_sinks) &&
            (!spec.wait_input || client.wait_sources_connected(0.05))) {
            ready = true;
            break;
        }
    }
    if (!ready) {
        result.err = program.stop().err;
        ADD_FAILURE() << "the program did not connect; stderr: " << result.err;
        return result;
    }
    // Let the effect's smoothing and lookahead settle, then measure.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Peers and connection flags are read while the program runs; stopping it takes its ports, and
    // with them the connections, off the server.
    result.sink0_peers = client.sink_connections(0);
    result.source0_peers = client.source_connections(0);
    // Half a second: at 48000 Hz that is 24000 frames, or 93 full windows of 256 for the median.
    result.recorded = client.record(static_cast<std::size_t>(client.sample_rate() / 2), 10.0);
    for (std::size_t i = 0; i < spec.sinks; ++i) {
        result.rms.push_back(qt::median_window_rms(client.recording(i)));
        result.connected.push_back(client.sink_connected(i));
    }
    result.err = program.stop().err;
    // The next run starts on a quiet server.
    (void)client.wait_clients_gone("Gyrastel", 5.0);
    return result;
}

// RMS of a sine with amplitude 1, which is 1 / sqrt(2). A sine of amplitude 0.01 measures about
// 0.00707.
constexpr double k_sine_rms = 0.70710678118654752;

// Decibels of an amplitude ratio: 1 gives 0, 2 gives about 6.02, and 0 gives minus infinity.
double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Levels are compared with the default run's gain, which is the effect's
// own at its default settings; routing and silence are exact.
TEST_F(JackProgram, HeadlessRunsRouteAndProcessTheMicrophone) {
    // The default run supplies the reference gain, so the table needs no fixed figure for what the
    // effect does to the level.
    const RunResult base = headless_run({});
    ASSERT_TRUE(base.recorded) << base.err;
    ASSERT_EQ(base.rms.size(), 2u);
    const double in_l = 0.01 * k_sine_rms;
    const double in_r = 0.02 * k_sine_rms;
    const double gain = base.rms[0] / in_l;
    std::printf(
        "default settings: in L %.5f R %.5f rms, out L %.5f R %.5f rms (gain L %.3f dB, R %.3f "
        "dB)\n",
        in_l, in_r, base.rms[0], base.rms[1], db(base.rms[0] / in_l), db(base.rms[1] / in_r));
    EXPECT_EQ(base.err, "");
    // The program's JACK clients carry the plugin's name (JACK appends
    // "-NN" when another run holds it).
    ASSERT_EQ(base.sink0_peers.size(), 1u);
    EXPECT_EQ(base.sink0_peers[0].rfind("Gyrastel", 0), 0u) << base.sink0_peers[0];
    EXPECT_NE(base.sink0_peers[0].find(":outport 0"), std::string::npos) << base.sink0_peers[0];
    ASSERT_EQ(base.source0_peers.size(), 1u);
    EXPECT_EQ(base.source0_peers[0].rfind("Gyrastel input", 0), 0u) << base.source0_peers[0];
    // A silent reference would make gain 0 and with it the expected levels of the table. The limit
    // lies about 17 dB below the left input level of 0.00707.
    ASSERT_GT(base.rms[0], 1e-3) << "no audio came through";
    // Left stays left, right stays right, both with the same gain.
    EXPECT_NEAR(db(base.rms[1] / in_r), db(gain), 0.5);

    // About 77 dB below the left input level.
    constexpr double k_silent = 1e-6;
    // One run and what it must give. Both vectors hold one entry per sink of the spec, and err is
    // the whole expected stderr, so an unexpected notice fails a case too.
    struct Case {
        const char* label;
        RunSpec spec;
        std::vector<double> expected_rms;  // < 0: expect silence
        std::vector<bool> expected_connected;
        std::string err;
    };
    const double sum = 0.03 * k_sine_rms;  // left + right, in phase
    // Routing channels count from 1. A well-formed choice outside the device's range ("3-4" on two
    // channels) and a malformed one ("0", or the descending "4-3") give different notices, yet
    // both fall back to direct routing. Muted and microphone-off cases still expect connected
    // sinks: the stream stays open and carries silence. Only the mono layout and the four-channel
    // device leave sinks unconnected.
    const Case cases[] = {
        {"output muted", {.extra = {"--output-enabled", "off"}}, {-1, -1}, {true, true}, ""},
        {"output muted from the environment",
         {.env = {{"QUELM_STANDALONE_OUTPUT_ENABLED", "off"}}},
         {-1, -1},
         {true, true},
         ""},
        {"microphone off",
         {.extra = {"--input-enabled", "off"}, .wait_input = false},
         {-1, -1},
         {true, true},
         ""},
        {"output pair 1-2 is the default routing",
         {.extra = {"--output-channels", "1-2"}},
         {in_l * gain, in_r * gain},
         {true, true},
         ""},
        {"output mono on channel 2 sums left and right",
         {.extra = {"--output-channels", "2"}},
         {-1, sum * gain},
         {true, true},
         ""},
        // A routing naming channels the device lacks would play silence
        // without a word: it is reported once and runs direct.
        {"output pair beyond the device is reported and runs direct",
         {.extra = {"--output-channels", "3-4"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--output-channels: ignoring '3-4' (the device has 2 channel(s)); routing direct\n"},
        {"output channel beyond the device is reported and runs direct",
         {.extra = {"--output-channels", "3"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--output-channels: ignoring '3' (the device has 2 channel(s)); routing direct\n"},
        {"output pair half beyond the device is reported and runs direct",
         {.extra = {"--output-channels", "2-3"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--output-channels: ignoring '2-3' (the device has 2 channel(s)); routing direct\n"},
        {"input channel beyond the microphone is reported and runs direct",
         {.extra = {"--input-channels", "3"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--input-channels: ignoring '3' (the device has 2 channel(s)); routing direct\n"},
        {"input pair beyond the microphone is reported and runs direct",
         {.extra = {"--input-channels", "3-4"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--input-channels: ignoring '3-4' (the device has 2 channel(s)); routing direct\n"},
        // The layout's two outputs are asked of the four-channel device,
        // which offers them: a two-channel stream.
        {"a four-channel device runs the layout's two channels",
         {.sinks = 4},
         {in_l * gain, in_r * gain, -1, -1},
         {true, true, false, false},
         ""},
        {"input channel 2 feeds both main inputs",
         {.extra = {"--input-channels", "2"}},
         {in_r * gain, in_r * gain},
         {true, true},
         ""},
        {"input pair 2-3 names a channel the microphone lacks",
         {.extra = {"--input-channels", "2-3"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--input-channels: ignoring '2-3' (the device has 2 channel(s)); routing direct\n"},
        {"mono layout opens a one-channel stream",
         {.extra = {"--bus-layout", "2"}, .wait_sinks = 1},
         {in_l * gain, -1},
         {true, false},
         ""},
        {"mono-to-stereo layout plays the left input on both sides",
         {.extra = {"--bus-layout", "1"}},
         {in_l * gain, in_l * gain},
         {true, true},
         ""},
        {"out-of-range layout runs the default one",
         {.extra = {"--bus-layout", "7"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--bus-layout 7: out of range (plugin declares 3 layout(s)); using the default layout\n"},
        {"invalid output routing is ignored with a notice",
         {.extra = {"--output-channels", "4-3"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--output-channels: ignoring invalid '4-3' (expected 'direct', a channel like '3', or a "
         "pair like '3-4')\n"},
        {"invalid input routing is ignored with a notice",
         {.extra = {"--input-channels", "0"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "--input-channels: ignoring invalid '0' (expected 'direct', a channel like '3', or a pair "
         "like '3-4')\n"},
        {"unsupported rate keeps the server's",
         {.extra = {"--sample-rate", "44100"}},
         {in_l * gain, in_r * gain},
         {true, true},
         "sample rate 44100 Hz not supported; using device default 48000\n"},
        {"a buffer below the server period",
         {.extra = {"--buffer", "64"}},
         {in_l * gain, in_r * gain},
         {true, true},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult r = headless_run(c.spec);
        // ASSERT leaves the whole test, so the cases after a failed recording do not run.
        ASSERT_TRUE(r.recorded) << r.err;
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(r.rms.size(), c.expected_rms.size());
        for (std::size_t ch = 0; ch < r.rms.size(); ++ch) {
            EXPECT_EQ(r.connected[ch], c.expected_connected[ch]) << "channel " << ch;
            if (c.expected_rms[ch] < 0) {
                EXPECT_LT(r.rms[ch], k_silent) << "channel " << ch;
            } else {
                // Must come before the decibel check, where a level of 0 would turn into minus
                // infinity.
                ASSERT_GT(r.rms[ch], k_silent) << "channel " << ch;
                // 0.5 dB allows a ratio of about 1.06. Playing the right channel where the sum
                // belongs would be off by about 3.5 dB.
                EXPECT_NEAR(db(r.rms[ch] / c.expected_rms[ch]), 0.0, 0.5) << "channel " << ch;
            }
        }
    }
}

TEST_F(JackProgram, VerboseStatusLines) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        qt::EnvChanges env;
        bool verbose_lines;
        bool muted;
        bool windowed;
    };
    // The environment value is accepted with spaces around it, as in " on ", while "TRUE" in
    // capitals does not turn the lines on.
    const Case cases[] = {
        {"verbose", {"--headless", "-v"}, {}, true, false, false},
        {"verbose from the environment",
         {"--headless"},
         {{"QUELM_STANDALONE_VERBOSE", " on "}},
         true,
         false,
         false},
        {"quiet", {"--headless"}, {}, false, false, false},
        {"quiet despite TRUE",
         {"--headless"},
         {{"QUELM_STANDALONE_VERBOSE", "TRUE"}},
         false,
         false,
         false},
        {"muted at launch", {"--headless", "-v", "--output-enabled", "off"}, {}, true, true, false},
        {"windowed without a display ends", {"-v"}, {{"DISPLAY", std::nullopt}}, true, false, true},
        {"windowed error line prints without -v",
         {},
         {{"DISPLAY", std::nullopt}},
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qt::JackTestClient client(qt::unique_client_name("qs-verbose"), 2, 2);
        ASSERT_TRUE(client.ok());
        const std::string name = client.name();
        // The rate in the text is fixed, so the server has to run at 48000 Hz.
        const std::string start =
            "Input:  " + name + " (enabled)\nOutput: " + name + " @ 48000 Hz, 2 ch\n" +
            (c.muted ? "Output: muted at launch - toggle from the Plugin menu or pass "
                       "--output-enabled on\n"
                     : "");
        // Headless runs name the plugin after the device lines; windowed runs, below, name it
        // before them.
        const std::string headless = start + "Plugin: Gyrastel\nCtrl-C to quit.\n";
        std::string expected;
        if (c.windowed) {
            // The effect has an editor; with no display there is no window
            // to show it in.
            expected = (c.verbose_lines ? "Plugin: Gyrastel\nCategory: effect\n" + start : "") +
                       "Error: could not open the host window: no X display is set (DISPLAY is "
                       "empty)\n";
        } else if (c.verbose_lines) {
            expected = headless;
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", name, "--input", name});
        qt::RunningProgram program(args, c.env);
        // Wait for the whole expected text (or give up after a while), then
        // stop and compare exactly.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // The body is empty because the two waits sleep by themselves. A windowed run ends on its
        // error, and running() then ends the loop.
        while (std::chrono::steady_clock::now() < end && program.running() &&
               !(client.wait_connected(0.02) && client.wait_sources_connected(0.02))) {
        }
        // Only the length is compared here; wrong text of the same length ends the wait and fails
        // the exact check below. With nothing expected the loop is skipped.
        while (std::chrono::steady_clock::now() < end && program.running() &&
               program.err_so_far().size() < expected.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Nothing more may follow.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const qt::ProgramResult r = program.stop();
        (void)client.wait_clients_gone("Gyrastel", 5.0);
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
