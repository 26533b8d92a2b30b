// The product program end to end under a real JACK server: the tests' own
// client plays a sine into the program's capture side and records what the
// program plays, so the microphone path, its switch and the launch state
// are measured where a user hears them.

#include "input_child_process.hpp"
#include "input_jack_peer.hpp"

#include <gtest/gtest.h>

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/fnv1a.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace quelm_standalone {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::JackPeer;
namespace fs = std::filesystem;

constexpr std::uint64_t k_hash = quelm_core::fnv1a_64("com.velmora.gyrastel");

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

struct ProgramPorts {
    std::vector<std::string> capture;   // the program's audio inputs
    std::vector<std::string> playback;  // the program's audio outputs
};

// The audio ports of the program's clients: on the test's private server
// everything but the server's own ports and the test's clients is the
// program's.
ProgramPorts program_ports(JackPeer& peer) {
    ProgramPorts p;
    auto mine = [&](const std::string& port) {
        const std::string client = port.substr(0, port.find(':'));
        return client != "system" && client.rfind("io-e2e-", 0) != 0;
    };
    for (const auto& port : peer.ports(".*", JackPortIsInput, true)) {
        if (mine(port)) p.capture.push_back(port);
    }
    for (const auto& port : peer.ports(".*", JackPortIsOutput, true)) {
        if (mine(port)) p.playback.push_back(port);
    }
    return p;
}

double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::vector<std::uint8_t> state_for(const std::vector<std::pair<std::uint32_t, double>>& pairs) {
    std::vector<std::uint32_t> ids;
    std::vector<double> values;
    for (const auto& [id, v] : pairs) {
        ids.push_back(id);
        values.push_back(v);
    }
    return quelm_utils::StateBlob::encode(k_hash, ids, values, {}, {});
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class ProgramJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        // A private server per test: the program's JACK clients carry fixed
        // names, which parallel tests on one server would share.
        server_ = testing::private_server();
        ASSERT_TRUE(server_ != nullptr && server_->ready()) << (server_ ? server_->log() : "");
        // A client without ports only watches: it is no audio device the
        // program could pick.
        observer_ = testing::open_watcher("io-e2e-watch", server_->name());
        ASSERT_TRUE(observer_ != nullptr);
        std::string pattern = (fs::temp_directory_path() / "io-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        peer_.reset();
        observer_.reset();
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }

    // Environment that keeps the program away from the real user folder.
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"XDG_DATA_HOME", (root_ / "data").string()},
                {"HOME", (root_ / "home").string()},
                {"JACK_DEFAULT_SERVER", server_->name()},
                {"JACK_NO_START_SERVER", std::string("1")}};
    }

    // Runs the program headless with `args`, routes the sine into its
    // capture ports (when it has any) and its first output into the
    // recorder, and gives the RMS of what it plays.
    double processed_rms(const std::vector<std::string>& args, bool expect_capture,
                         std::string* err = nullptr) {
        std::vector<std::string> all{"--headless"};
        all.insert(all.end(), args.begin(), args.end());
        // The sine source and recorder is there before the program starts,
        // as other clients are on a user's server: the program must still
        // choose the system device.
        peer_ = std::make_unique<JackPeer>(testing::unique_client_name("io-e2e"), false, true, true,
                                           std::vector<std::string>{}, server_->name());
        EXPECT_TRUE(peer_->ok());
        if (!peer_->ok()) return -1.0;
        ChildProcess child(QUELM_TEST_PROGRAM, all, env());
        EXPECT_TRUE(child.started());
        ProgramPorts ports;
        const bool up = wait_until(
            [&] {
                ports = program_ports(*observer_);
                return !ports.playback.empty() && (!expect_capture || !ports.capture.empty());
            },
            10s);
        EXPECT_TRUE(up) << child.err();
        if (!up) return -1.0;
        if (!expect_capture) {
            // Give a microphone that should not open every chance to show up.
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(program_ports(*observer_).capture.empty());
        }
        // The ports may show before their client is active; connecting
        // works from then on.
        for (const auto& in : ports.capture) {
            EXPECT_TRUE(wait_until([&] { return peer_->connect(peer_->audio_out_name(), in); }, 5s))
                << in;
            for (const auto& sys : peer_->ports("system:capture_.*")) peer_->disconnect(sys, in);
        }
        EXPECT_TRUE(wait_until(
            [&] { return peer_->connect(ports.playback.front(), peer_->audio_in_name()); }, 5s));
        peer_->set_sine(0.25, 1000.0);
        std::this_thread::sleep_for(1500ms);  // smoothing and detector settle
        (void)peer_->take_recording();
        std::this_thread::sleep_for(700ms);
        const double level = rms(peer_->take_recording());
        peer_->set_sine(0.0, 1000.0);
        child.stop();
        peer_.reset();
        // The next run starts on an empty server.
        EXPECT_TRUE(wait_until(
            [&] {
                const ProgramPorts left = program_ports(*observer_);
                return left.capture.empty() && left.playback.empty();
            },
            5s));
        if (err) *err = child.err();
        return level;
    }

    testing::PrivateJackServer* server_ = nullptr;
    std::unique_ptr<JackPeer> observer_;
    std::unique_ptr<JackPeer> peer_;
    fs::path root_;
};

TEST_F(ProgramJack, MicrophoneSignalComesOutProcessedUnlessDisabled) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool audible;
    };
    const Case cases[] = {
        {"microphone on by default", {}, true},
        {"--input-enabled off", {"--input-enabled", "off"}, false},
        {"--input naming no device", {"--input", "no-such-device-at-all"}, false},
    };
    for (const Case& c : cases) {
        std::string err;
        const double level = processed_rms(c.args, c.audible, &err);
        if (c.audible) {
            EXPECT_GT(level, 1e-3) << c.what << "\n" << err;
        } else {
            EXPECT_GE(level, 0.0) << c.what;
            EXPECT_LT(level, 1e-5) << c.what << "\n" << err;
        }
        if (c.args.size() == 2 && c.args[0] == "--input") {
            EXPECT_NE(err.find("Note: no input device found - input-enable will be a no-op.\n"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("mic enable failed: no input device available\n"), std::string::npos)
                << err;
        }
    }
}

TEST_F(ProgramJack, LaunchStateChangesTheMeasuredGain) {
    gyrastel::GyrastelParams p;
    const std::vector<std::pair<std::uint32_t, double>> heavy{{p.threshold_db_l.info().id, -60.0},
                                                              {p.threshold_db_r.info().id, -60.0},
                                                              {p.ratio_pct_l.info().id, 1.0},
                                                              {p.ratio_pct_r.info().id, 1.0}};
    const fs::path state = root_ / "heavy.state";
    write_file(state, state_for(heavy));
    quelm_utils::PresetMeta meta;
    meta.uuid = "4b0c7c36-8f3a-4c1e-9a51-1d7c2b0e9f10";
    meta.name = "Heavy";
    write_file(root_ / "factory" / "heavy.velmorapreset",
               quelm_utils::encode_preset_file(meta, state_for(heavy)));
    // The shipped values of the same four parameters, as a state and as a
    // preset.
    const std::vector<std::pair<std::uint32_t, double>> defaults{
        {p.threshold_db_l.info().id, p.threshold_db_l.info().default_value},
        {p.threshold_db_r.info().id, p.threshold_db_r.info().default_value},
        {p.ratio_pct_l.info().id, p.ratio_pct_l.info().default_value},
        {p.ratio_pct_r.info().id, p.ratio_pct_r.info().default_value}};
    const fs::path defaults_state = root_ / "defaults.state";
    write_file(defaults_state, state_for(defaults));
    meta.uuid = "9d3e1f6a-2b4c-4d8e-8f00-112233445566";
    meta.name = "Defaults";
    write_file(root_ / "factory" / "defaults.velmorapreset",
               quelm_utils::encode_preset_file(meta, state_for(defaults)));
    const std::string factory = (root_ / "factory").string();

    std::string err;
    const double base = processed_rms({}, true, &err);
    ASSERT_GT(base, 1e-4) << err;
    const double heavy_state = processed_rms({"--state", state.string()}, true);
    const double heavy_preset =
        processed_rms({"--presets-dir", factory, "--preset", "Heavy"}, true);
    const double heavy_then_defaults = processed_rms(
        {"--state", state.string(), "--presets-dir", factory, "--preset", "Defaults"}, true);
    const double defaults_then_heavy = processed_rms(
        {"--state", defaults_state.string(), "--presets-dir", factory, "--preset", "Heavy"}, true);
    ASSERT_GT(heavy_state, 0.0);
    const auto db = [](double a, double b) { return 20.0 * std::log10(a / b); };
    std::cout << "output RMS: default " << base << ", heavy state " << heavy_state << " ("
              << db(heavy_state, base) << " dB), heavy preset " << heavy_preset
              << ", heavy state + defaults preset " << heavy_then_defaults
              << ", defaults state + heavy preset " << defaults_then_heavy << "\n";
    // The state reaches the engine: threshold and ratio change the gain.
    EXPECT_GT(std::fabs(db(heavy_state, base)), 3.0);
    // The same values as a preset give the same gain.
    EXPECT_LT(std::fabs(db(heavy_preset, heavy_state)), 1.0);
    // Given both, the preset wins.
    EXPECT_LT(std::fabs(db(heavy_then_defaults, base)), 1.0);
    EXPECT_LT(std::fabs(db(defaults_then_heavy, heavy_state)), 1.0);
}

TEST_F(ProgramJack, LaunchPresetActionsFromTheCommandLine) {
    const std::string factory = (root_ / "factory").string();
    quelm_utils::PresetMeta meta;
    meta.uuid = "5f1e2d3c-4b5a-4968-8776-655443322110";
    meta.name = "Room";
    meta.category = "Spaces";
    write_file(root_ / "factory" / "room.velmorapreset",
               quelm_utils::encode_preset_file(meta, state_for({})));

    {
        ChildProcess child(QUELM_TEST_PROGRAM, {"--list-presets", "--presets-dir", factory}, env());
        ASSERT_EQ(child.wait(10s), std::optional<int>(0)) << child.err();
        EXPECT_EQ(child.out(), "factory  Spaces         Room\n");
        EXPECT_EQ(child.err(), "");
    }
    {
        // No presets anywhere: the notice names where user presets would live.
        ChildProcess child(QUELM_TEST_PROGRAM,
                           {"--list-presets", "--presets-dir", (root_ / "none").string()}, env());
        ASSERT_EQ(child.wait(10s), std::optional<int>(0)) << child.err();
        EXPECT_EQ(child.out(), "");
        EXPECT_EQ(child.err(), "no presets for Gyrastel\n(user presets would live in " +
                                   (root_ / "data" / "velmora" / "gyrastel").string() + ")\n");
    }
    {
        // Every failure prints its line and the run goes on.
        const std::string missing = (root_ / "missing.state").string();
        ChildProcess child(QUELM_TEST_PROGRAM,
                           {"--headless", "-v", "--state", missing, "--presets-dir", factory,
                            "--preset", "Nope \"x\""},
                           env());
        ASSERT_TRUE(wait_until(
            [&] { return child.err().find("Ctrl-C to quit.\n") != std::string::npos; }, 10s))
            << child.err();
        const std::string err = child.err();
        EXPECT_NE(err.find("failed to read state " + missing + ": No such file or directory\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("no preset matching \"Nope \\\"x\\\"\"\n"), std::string::npos) << err;
        EXPECT_TRUE(child.running());
        child.stop();
    }
    {
        ChildProcess child(QUELM_TEST_PROGRAM,
                           {"--headless", "-v", "--presets-dir", factory, "--preset",
                            "quelm-preset://Velmora/Gyrastel/" + meta.uuid},
                           env());
        ASSERT_TRUE(wait_until(
            [&] { return child.err().find("Ctrl-C to quit.\n") != std::string::npos; }, 10s))
            << child.err();
        EXPECT_NE(child.err().find("loaded preset \"Room\" (factory)\n"), std::string::npos)
            << child.err();
        child.stop();
    }
    // Wait until the last run's clients have left the server.
    EXPECT_TRUE(wait_until(
        [&] {
            const ProgramPorts left = program_ports(*observer_);
            return left.capture.empty() && left.playback.empty();
        },
        5s));
}

}  // namespace
}  // namespace quelm_standalone
