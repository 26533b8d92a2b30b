// The microphone switched at run time through InputControl while the whole
// audio side runs in this process (audio start, output callback, effect),
// measured at the program's output on a private JACK server.

#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/input_control.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>

#include "input_child_process.hpp"
#include "input_jack_peer.hpp"

#include <gtest/gtest.h>

#include <gyrastel/gyrastel_plugin.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

namespace quelm_standalone {
namespace {

using namespace std::chrono_literals;
using testing::JackPeer;

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

double peak(const std::vector<float>& s) {
    double p = 0.0;
    for (float v : s) p = std::max(p, static_cast<double>(std::fabs(v)));
    return p;
}

TEST(MicrophoneLive, ToggleTakesEffectWithinAFewBlocks) {
    if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    testing::PrivateJackServer* private_server = testing::private_server();
    ASSERT_TRUE(private_server != nullptr && private_server->ready());
    testing::PrivateJackServer& server = *private_server;
    // This process talks to the private server only (the audio API is
    // chosen on first use, after this).
    ::setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);

    PluginDescriptor plugin = describe_plugin<gyrastel::GyrastelPlugin>();
    plugin.name = "io-live";
    StandaloneOptions options;
    options.input_enabled = OnOff::on;
    auto started = start_audio(options, plugin, system_audio_host());
    ASSERT_TRUE(started.has_value()) << started.error().message;
    AudioSession session = std::move(started).value();
    ASSERT_TRUE(wait_until([&] { return session.input.mic_active->load() == 1; }, 5s));

    JackPeer peer("io-live-peer", false, true, true, {}, server.name());
    ASSERT_TRUE(peer.ok());
    const auto ins = peer.ports("io-live input:.*", JackPortIsInput, true);
    ASSERT_FALSE(ins.empty());
    for (const auto& in : ins) {
        ASSERT_TRUE(wait_until([&] { return peer.connect(peer.audio_out_name(), in); }, 5s));
        for (const auto& sys : peer.ports("system:capture_.*")) peer.disconnect(sys, in);
    }
    const auto outs = peer.ports("io-live:.*", JackPortIsOutput, true);
    ASSERT_FALSE(outs.empty());
    ASSERT_TRUE(wait_until([&] { return peer.connect(outs.front(), peer.audio_in_name()); }, 5s));

    peer.set_sine(0.25, 1000.0);
    std::this_thread::sleep_for(1s);
    (void)peer.take_recording();
    std::this_thread::sleep_for(300ms);
    const double on_level = peak(peer.take_recording());
    ASSERT_GT(on_level, 1e-3);

    const std::size_t block = peer.block_frames();
    // Runs `action`, records `blocks` blocks from the moment it returns
    // and gives the block from which the output stays 60 dB below `level`.
    auto quiet_after = [&](double level, std::size_t blocks, const std::function<void()>& action) {
        action();
        (void)peer.take_recording();
        std::vector<float> tail;
        EXPECT_TRUE(wait_until(
            [&] {
                auto r = peer.take_recording();
                tail.insert(tail.end(), r.begin(), r.end());
                return tail.size() >= blocks * block;
            },
            5s));
        std::size_t quiet_from = 0;
        for (std::size_t b = 0; b * block < tail.size(); ++b) {
            const auto first = tail.begin() + static_cast<long>(b * block);
            const auto last =
                tail.begin() + static_cast<long>(std::min(tail.size(), (b + 1) * block));
            if (peak(std::vector<float>(first, last)) > level * 1e-3) quiet_from = b + 1;
        }
        return quiet_from;
    };
    auto level_now = [&] {
        (void)peer.take_recording();
        std::this_thread::sleep_for(300ms);
        return peak(peer.take_recording());
    };

    for (int round = 0; round < 3; ++round) {
        // Reference: the source itself stops while the microphone is on; the
        // effect's own release decides how long the output takes.
        const double level = level_now();
        ASSERT_GT(level, 1e-3);
        const std::size_t source_stop =
            quiet_after(level, 100, [&] { peer.set_sine(0.0, 1000.0); });
        peer.set_sine(0.25, 1000.0);
        std::this_thread::sleep_for(1s);

        // The switch: once off, the output falls silent as fast as when the
        // source stopped.
        const double level2 = level_now();
        ASSERT_GT(level2, 1e-3);
        const std::size_t switched_off = quiet_after(level2, 100, [&] {
            request_mic_enabled(session.input.requests, false);
            // Counted from the moment the stream is closed (the output
            // callback reads the cell once per block).
            EXPECT_TRUE(wait_until([&] { return session.input.mic_active->load() == 0; }, 3s));
        });
        std::cout << "round " << round << ": output 60 dB down " << switched_off
                  << " blocks after the microphone closed (" << source_stop
                  << " after the source stopped)\n";
        // The effect's own release spreads both figures over 2..17 blocks;
        // frames left over in the ring (up to 0.1 s, about 19 blocks here)
        // would push the switch well past that.
        EXPECT_LE(switched_off, 24u);

        // On: sound again.
        request_mic_enabled(session.input.requests, true);
        ASSERT_TRUE(wait_until([&] { return session.input.mic_active->load() == 1; }, 5s));
        for (const auto& in : peer.ports("io-live input:.*", JackPortIsInput, true)) {
            ASSERT_TRUE(wait_until([&] { return peer.connect(peer.audio_out_name(), in); }, 5s));
        }
        double back = 0.0;
        ASSERT_TRUE(wait_until(
            [&] {
                back = std::max(back, peak(peer.take_recording()));
                return back > on_level * 0.5;
            },
            3s));
        std::this_thread::sleep_for(1s);
    }
    peer.set_sine(0.0, 1000.0);
    // Let the program's clients leave before the server goes.
    { AudioSession gone = std::move(session); }
    EXPECT_TRUE(wait_until([&] { return peer.ports("^io-live(:| input:)").empty(); }, 5s));
}

}  // namespace
}  // namespace quelm_standalone
