// Prints what one device block costs in the output callback with the real
// effect at its default settings (microphone frames and a few notes each
// block), next to the block's real-time budget, and what the busy-plugin
// path (silence) costs.

#include "output_callback.hpp"

#include <quelm-standalone/plugin_descriptor.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace qs = quelm_standalone;

namespace {

using Clock = std::chrono::steady_clock;

// The handles are kept beside the state built from them because main() feeds the input ring and
// the event queue, and takes the plugin lock, through the same shared objects that the callback
// uses.
struct Setup {
    qs::OutputHandles h;
    std::unique_ptr<qs::OutputCallbackState> state;
};

Setup make(double rate, std::size_t frames) {
    const qs::PluginDescriptor d = qs::describe_plugin<gyrastel::GyrastelPlugin>();
    auto instance = d.create_instance();
    // The instance is prepared while it is still owned here; after the move below it is reached
    // through the shared cell. The effect, its parameters and the reset must all be given the same
    // rate.
    instance->set_sample_rate(rate);
    instance->params()->set_sample_rate(rate);
    instance->params()->snap_smoothers();
    instance->reset({rate, static_cast<std::uint32_t>(frames), 0});
    Setup s;
    s.h.plugin = std::make_shared<qs::SharedPluginCell>();
    s.h.plugin->instance = std::move(instance);
    s.h.event_queue = std::make_shared<qs::EventQueue>();
    s.h.state_mailbox = std::make_shared<qs::StateMailbox>();
    s.h.input_ring = std::make_shared<qs::InputRing>(rate);
    // Microphone and output are on and the transport plays, so the measured block includes input
    // routing and the advance of the position.
    s.h.mic_active = std::make_shared<std::atomic<std::uint8_t>>(1);
    s.h.output_enabled = std::make_shared<std::atomic<std::uint8_t>>(1);
    s.h.input_channel_spec = std::make_shared<std::atomic<std::uint64_t>>(0);
    s.h.output_channel_spec = std::make_shared<std::atomic<std::uint64_t>>(0);
    s.h.transport = std::make_shared<qs::TransportState>();
    s.h.transport->sample_rate.store(static_cast<std::uint64_t>(rate));
    s.h.transport->playing.store(1);
    s.state = std::make_unique<qs::OutputCallbackState>(s.h, qs::LayoutChannels{4, 2, 2}, 2, rate,
                                                        frames);
    return s;
}

// Each round gives the mean over `blocks` calls, and the smallest of the five means is returned,
// which drops rounds slowed down by other work on the machine.
double best_ns(int blocks, const auto& run) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = Clock::now();
        for (int b = 0; b < blocks; ++b) {
            run();
        }
        const std::chrono::duration<double, std::nano> dt = Clock::now() - t0;
        best = std::min(best, dt.count() / blocks);
    }
    return best;
}

}  // namespace

int main() {
    constexpr double k_rate = 48000.0;
    for (const std::size_t frames : {64u, 256u, 1024u}) {
        Setup s = make(k_rate, frames);
        std::vector<float> buffer(frames * 2);
        qs::InputFrame f;
        std::size_t phase = 0;
        auto block = [&] {
            // Pushes exactly as many frames as the block consumes, so the ring neither runs dry
            // nor builds up a backlog. These pushes and the four notes are part of the measured
            // time.
            for (std::size_t i = 0; i < frames; ++i, ++phase) {
                f.samples.fill(static_cast<float>(phase % 100) * 0.001f);
                s.h.input_ring->push(f);
            }
            for (int n = 0; n < 4; ++n) {
                s.h.event_queue->push({quelm_core::EventBody::note_on(0, 60, 100), 0});
            }
            s.state->process_block(buffer.data(), buffer.size());
        };
        // Untimed blocks first, so that first-use costs stay out of the figures.
        for (int warm = 0; warm < 50; ++warm) {
            block();
        }
        const double ns = best_ns(200, block);
        // For 64 frames this is 64 / 48000 s, about 1333 us; for 1024 frames about 21333 us.
        const double budget_ns = static_cast<double>(frames) / k_rate * 1e9;
        std::printf(
            "output callback, real effect at defaults, %4zu frames stereo @ 48 kHz: %9.0f ns/block "
            "(%.2f%% of the %.0f us budget)\n",
            frames, ns, 100.0 * ns / budget_ns, budget_ns / 1000.0);
    }
    {
        Setup s = make(k_rate, 256);
        std::vector<float> buffer(256 * 2);
        // Held until the end of this scope, so each call finds the plugin busy. Nothing is pushed
        // here, which leaves the silence path alone to be measured.
        auto held = s.h.plugin->mutex.lock();
        const double ns =
            best_ns(2000, [&] { s.state->process_block(buffer.data(), buffer.size()); });
        std::printf("output callback, plugin busy (silence), 256 frames stereo: %9.0f ns/block\n",
                    ns);
    }
    return 0;
}
