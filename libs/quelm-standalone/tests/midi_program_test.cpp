// The product program's MIDI side end to end, on a private JACK server so
// that the listing holds exactly the test's ports.

#include "input_child_process.hpp"
#include "input_jack_peer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace quelm_standalone {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::JackPeer;

// Polls the condition every 20 ms until it holds or the limit runs out. The last call after the
// loop matters: a condition that turns true during the final sleep still counts, and a zero limit
// still evaluates it once.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

class MidiProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body then does not run, so env() and peer()
        // never see the null server_.
        if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        server_ = testing::private_server();
        ASSERT_TRUE(server_ != nullptr && server_->ready()) << (server_ ? server_->log() : "");
    }

    // Settings handed to the child program. JACK_NO_START_SERVER keeps the JACK library from
    // launching a server of its own when the named one cannot be reached, which the case without a
    // server depends on.
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"JACK_DEFAULT_SERVER", server_->name()},
                {"JACK_NO_START_SERVER", std::string("1")}};
    }
    std::unique_ptr<JackPeer> peer(const std::string& name,
                                   const std::vector<std::string>& extra = {}) {
        auto p = std::make_unique<JackPeer>(name, true, false, false, extra, server_->name());
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void; a
        // peer that failed to open is reported and still returned.
        EXPECT_TRUE(p->ok());
        return p;
    }

    testing::PrivateJackServer* server_ = nullptr;
};

TEST_F(MidiProgram, ListMidiPrintsExactlyTheListing) {
    struct Case {
        std::vector<std::string> extra_ports;  // besides midi_out; none = no client
        bool with_client;
        std::string expected;
    };
    const std::string client = "io-keys";
    const Case cases[] = {
        {{}, false, "MIDI inputs\n  (none)\n"},
        {{}, true, "MIDI inputs\n  io-keys:midi_out\n"},
        {{"pads"}, true, "MIDI inputs\n  io-keys:midi_out\n  io-keys:pads\n"},
    };
    for (const Case& c : cases) {
        // Declared before the child, so the peer's port exists for the child's whole run and is
        // gone again before the next case starts.
        std::unique_ptr<JackPeer> p;
        if (c.with_client) p = peer(client, c.extra_ports);
        // Both listing options are given, yet the expected text is the MIDI listing alone, to the
        // last byte.
        ChildProcess child(QUELM_TEST_PROGRAM, {"--list-midi", "--list-presets"}, env());
        ASSERT_EQ(child.wait(10s), std::optional<int>(0)) << child.err();
        EXPECT_EQ(child.out(), c.expected);
        EXPECT_EQ(child.err(), "");
    }

    // No server at all (and no ALSA sequencer here): an empty list, and not
    // a word from the MIDI or JACK libraries on the error stream.
    auto no_server = env();
    no_server["JACK_DEFAULT_SERVER"] = "io-no-such-server";
    ChildProcess child(QUELM_TEST_PROGRAM, {"--list-midi"}, no_server);
    ASSERT_EQ(child.wait(10s), std::optional<int>(0)) << child.err();
    EXPECT_EQ(child.out(), "MIDI inputs\n  (none)\n");
    EXPECT_EQ(child.err(), "");
}

TEST_F(MidiProgram, HeadlessConnectsBySubstringAndFollowsTheDevice) {
    const std::string port = "io-synth:midi_out";
    auto p = peer("io-synth");
    // The wanted name differs from the port in letter case and spans the colon: "SYNTH:MIDI" has
    // to match inside "io-synth:midi_out".
    ChildProcess child(QUELM_TEST_PROGRAM, {"--headless", "-v", "--midi-input", "SYNTH:MIDI"},
                       env());
    const std::string connected = "MIDI input (port 0): " + port + "\n";
    ASSERT_TRUE(wait_until([&] { return child.err().find(connected) != std::string::npos; }, 10s))
        << child.err();

    // Unplugged and plugged back in: the disconnect line, then the connect
    // line again.
    p.reset();
    // The connect line is not contained in this one, since "disconnected from " stands between the
    // prefix and the port name. The two searches therefore cannot be mistaken for each other.
    const std::string gone = "MIDI input (port 0): disconnected from " + port + "\n";
    ASSERT_TRUE(wait_until([&] { return child.err().find(gone) != std::string::npos; }, 5s))
        << child.err();
    // The same client name gives the port the same full name as before, which is what the program
    // has to recognise.
    p = peer("io-synth");
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string err = child.err();
            const auto at = err.find(gone);
            // Searching from the disconnect line onwards skips the first connect line, which is
            // still in the collected text and would otherwise satisfy the check at once.
            return at != std::string::npos && err.find(connected, at) != std::string::npos;
        },
        5s))
        << child.err();
    child.stop();
}

TEST_F(MidiProgram, TwoDevicesForOnePort) {
    // No peer is created here: the notice depends on the number of names given, not on devices
    // being present.
    ChildProcess child(QUELM_TEST_PROGRAM, {"--headless", "--midi-input", "a", "--midi-input", "b"},
                       env());
    const std::string notice =
        "(--midi-input: 2 devices given but the plugin has 1 MIDI input port(s); ignoring the "
        "extra device(s))\n";
    ASSERT_TRUE(wait_until([&] { return child.err().find(notice) != std::string::npos; }, 10s))
        << child.err();
    child.stop();
}

}  // namespace
}  // namespace quelm_standalone
