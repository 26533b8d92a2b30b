// Microphone capture through a real JACK server: the tests' own client
// plays a sine into the program's input client ("{plugin} input") and the
// frames are read back from the InputRing.

#include <quelm-standalone/input_control.hpp>

#include "input_jack_peer.hpp"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace quelm_standalone {
namespace {

using namespace std::chrono_literals;
using testing::JackPeer;

// Evaluates the condition on the calling thread every 5 ms and once more after the limit, so a
// change during the last sleep still counts. The condition may run many times, so one with side
// effects, such as draining the ring or connecting ports, must bear repetition.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Largest absolute sample per slot over the frames drained. An all-zero result means either
// silence or no frames, and `frames` tells the two apart.
struct SlotPeaks {
    std::size_t frames = 0;
    float slot0 = 0.0f;
    float slot1 = 0.0f;
    float others = 0.0f;
};

// Pops until the ring is empty, so frames seen here are gone. A caller that polls has to merge the
// results itself, as a later call reports only what arrived since.
SlotPeaks drain_peaks(InputRing& ring) {
    SlotPeaks p;
    while (auto f = ring.pop()) {
        ++p.frames;
        p.slot0 = std::max(p.slot0, std::fabs(f->samples[0]));
        p.slot1 = std::max(p.slot1, std::fabs(f->samples[1]));
        for (std::size_t k = 2; k < InputFrame::k_slots; ++k)
            p.others = std::max(p.others, std::fabs(f->samples[k]));
    }
    return p;
}

class MicrophoneJack : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can use
    // peer_ without checking it for null.
    void SetUp() override {
        if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        peer_ = std::make_unique<JackPeer>(testing::unique_client_name("io-mic-src"), false, true,
                                           false);
        ASSERT_TRUE(peer_->ok());
        // The capture is asked for at the server's own rate; one test halves this value to provoke
        // a refusal.
        rate_ = peer_->sample_rate();
        // A fresh name per test keeps the port patterns below from matching another test's client.
        plugin_ = testing::unique_client_name("iomic");
    }

    std::string input_client() const { return plugin_ + " input"; }

    // Routes the sine into the program's first input port, away from the
    // (silent) system capture ports it connects to by itself.
    bool route_sine() {
        const auto ins = peer_->ports(input_client() + ":.*", JackPortIsInput);
        // No ports are listed until the stream has opened. Returning false lets the callers retry
        // through wait_until.
        if (ins.empty()) return false;
        for (const auto& src : peer_->ports("system:capture_.*")) {
            // Tries every pair without looking at the result, since not every capture port need be
            // connected to every input.
            for (const auto& in : ins) peer_->disconnect(src, in);
        }
        // Only the first port gets the sine, so slot 1 must stay silent and any leak between
        // channels shows.
        return peer_->connect(peer_->audio_out_name(), ins.front());
    }

    std::unique_ptr<JackPeer> peer_;
    double rate_ = 48000.0;
    std::string plugin_;
};

TEST_F(MicrophoneJack, EnabledCaptureFillsTheRingAndTogglesLive) {
    StandaloneOptions options;
    options.input_enabled = OnOff::on;
    // By its exact name: other tests' clients on the shared server are
    // input devices too.
    options.input = "system";
    InputControl input = start_input_capture(options, rate_, 2, plugin_);
    EXPECT_TRUE(input.has_input_device);
    // A tenth of a second of frames: 4800 at 48000 Hz.
    EXPECT_EQ(input.input_ring->capacity(), static_cast<std::size_t>(rate_) / 10);
    // Opening is awaited, not assumed done when start_input_capture returns, and routing comes
    // after it because it needs the stream's ports.
    ASSERT_TRUE(wait_until([&] { return input.mic_active->load() == 1; }, 10s));
    EXPECT_TRUE(input.input_device_name->get().has_value());
    ASSERT_TRUE(wait_until([&] { return route_sine(); }, 2s));

    peer_->set_sine(0.5, 440.0);
    SlotPeaks peaks;
    // Peaks build up across polls because each drain consumes its frames. At 48 kHz, 4800 frames
    // is exactly one full ring, so asking for more proves that capture goes on after the ring has
    // been read.
    ASSERT_TRUE(wait_until(
        [&] {
            const SlotPeaks p = drain_peaks(*input.input_ring);
            peaks.frames += p.frames;
            peaks.slot0 = std::max(peaks.slot0, p.slot0);
            peaks.slot1 = std::max(peaks.slot1, p.slot1);
            peaks.others = std::max(peaks.others, p.others);
            return peaks.slot0 > 0.45f && peaks.frames > 4800;
        },
        5s));
    // At 48 kHz a 440 Hz sine has about 109 samples per cycle, so some sample falls within 0.001
    // of the true peak and the 0.01 tolerance is ample.
    EXPECT_NEAR(peaks.slot0, 0.5f, 0.01f);
    EXPECT_EQ(peaks.slot1, 0.0f);   // the second input port hears nothing
    EXPECT_EQ(peaks.others, 0.0f);  // slots past the output's two channels

    // Off: the stream closes and the ring is emptied, so nothing stale
    // reaches a later block.
    request_mic_enabled(input.requests, false);
    ASSERT_TRUE(wait_until([&] { return input.mic_active->load() == 0; }, 3s));
    // Leaves time for a late callback to push frames, which the drain below would then reveal.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(drain_peaks(*input.input_ring).frames, 0u);
    request_mic_enabled(input.requests, false);  // no stream: nothing happens

    // On again (twice: one stream) and the signal flows anew.
    request_mic_enabled(input.requests, true);
    request_mic_enabled(input.requests, true);
    ASSERT_TRUE(wait_until([&] { return input.mic_active->load() == 1; }, 10s));
    ASSERT_TRUE(wait_until([&] { return route_sine(); }, 2s));
    // One port for each of the two channels requested; the repeated request must not add more.
    EXPECT_EQ(peer_->ports(input_client() + ":.*", JackPortIsInput).size(), 2u);
    float peak = 0.0f;
    ASSERT_TRUE(wait_until(
        [&] {
            peak = std::max(peak, drain_peaks(*input.input_ring).slot0);
            return peak > 0.45f;
        },
        5s));
}

TEST_F(MicrophoneJack, DisabledAtLaunchOpensNothing) {
    StandaloneOptions options;
    options.input_enabled = OnOff::off;
    options.input = "system";
    options.verbose = true;
    ::testing::internal::CaptureStderr();
    InputControl input = start_input_capture(options, rate_, 2, plugin_);
    // Ends the capture right after the start call, so the line has to be printed before that call
    // returns.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind from position 0 matches only at the start, so this is a prefix check: nothing may be
    // printed earlier.
    EXPECT_EQ(err.rfind("Input:  ", 0), 0u) << err;
    EXPECT_NE(
        err.find(
            "Input:  system (disabled - press Ctrl+I in the window or pass --input-enabled on)\n"),
        std::string::npos)
        << err;
    // An opening that must not happen can't be waited for, so the test allows it half a second to
    // show up.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(input.mic_active->load(), 0);
    EXPECT_TRUE(peer_->ports(input_client() + ":.*").empty());
    EXPECT_EQ(input.input_ring->len(), 0u);
}

TEST_F(MicrophoneJack, InputNamingNoDeviceOpensNoDefault) {
    StandaloneOptions options;
    options.input_enabled = OnOff::on;
    options.input = "no-such-input-device-" + plugin_;
    // Compared as the whole text, so order matters and an extra line ahead of or between these
    // fails the test.
    const std::string expected =
        "Note: no input device found - input-enable will be a no-op.\n"
        "mic enable failed: no input device available\n";
    // Declared before `input` and so destroyed after it; output written while the capture shuts
    // down is still caught.
    testing::StderrCapture err;
    InputControl input = start_input_capture(options, rate_, 2, plugin_);
    EXPECT_TRUE(wait_until([&] { return err.text() == expected; }, 10s)) << err.text();
    EXPECT_FALSE(input.has_input_device);
    EXPECT_EQ(input.mic_active->load(), 0);
    EXPECT_FALSE(input.input_device_name->get().has_value());
    EXPECT_TRUE(peer_->ports(input_client() + ":.*").empty());
}

TEST_F(MicrophoneJack, OtherRateIsRefusedWithTheFailureLine) {
    StandaloneOptions options;
    options.input_enabled = OnOff::on;
    options.input = "system";
    testing::StderrCapture err;
    // Half the server's rate, for example 24000 against 48000.
    InputControl input = start_input_capture(options, rate_ / 2, 2, plugin_);
    // Waits for a complete line before checking its beginning; the reason after the prefix is left
    // open.
    EXPECT_TRUE(wait_until([&] { return err.text().find('\n') != std::string::npos; }, 10s));
    EXPECT_EQ(err.text().rfind("mic enable failed: could not build input stream: ", 0), 0u)
        << err.text();
    // Closing the channel ends the thread; nothing opens later.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(input.mic_active->load(), 0);
    EXPECT_TRUE(peer_->ports(input_client() + ":.*").empty());
}

TEST_F(MicrophoneJack, SwitchDeviceWhileOffOnlyRecordsTheName) {
    StandaloneOptions options;
    options.input_enabled = OnOff::off;
    InputControl input = start_input_capture(options, rate_, 2, plugin_);
    request_input_device(input.requests, std::string("nothing-like-this"));
    // The name is recorded although no such device exists: with the microphone off it isn't
    // checked against the devices.
    ASSERT_TRUE(wait_until(
        [&] {
            return input.input_device_name->get() ==
                   std::optional<std::string>("nothing-like-this");
        },
        2s));
    EXPECT_EQ(input.mic_active->load(), 0);
    // Requested on with a device that does not exist: fails, stays requested;
    // switching to the default device then opens it.
    {
        testing::StderrCapture err;
        request_mic_enabled(input.requests, true);
        EXPECT_TRUE(wait_until(
            [&] { return err.text() == "mic enable failed: no input device available\n"; }, 10s))
            << err.text();
    }
    request_input_device(input.requests, std::string("system"));
    ASSERT_TRUE(wait_until([&] { return input.mic_active->load() == 1; }, 10s));
}

}  // namespace
}  // namespace quelm_standalone
