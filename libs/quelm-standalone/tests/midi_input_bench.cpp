// MIDI and microphone hot paths as the backends' callback threads run them:
// decoding one incoming message and force-pushing it into the EventQueue,
// and turning one device buffer into InputRing frames.
//
// Prints ns per message (a mix of notes, controllers, pitch bends, dropped
// program changes and real-time bytes, queue drained now and then as the
// output callback would), ns per frame for 256-frame stereo and mono
// buffers, and the allocations inside the timed loops (must be 0: these run
// on the JACK process thread). Fails only when something allocates.

#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/input_control.hpp>
#include <quelm-standalone/midi_message.hpp>

#include <quelm-core/realtime_check.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double bench_midi() {
    using namespace quelm_standalone;
    const std::vector<std::vector<std::uint8_t>> mix{
        {0x90, 60, 100}, {0x80, 60, 0},        {0xB0, 7, 99}, {0xE0, 0x12, 0x40},
        {0xC0, 5},       {0x91, 0xF8, 62, 90}, {0xD3, 40},    {0x92, 64, 0},
    };
    EventQueue queue;
    std::atomic<std::uint8_t> filter{MidiChannelFilter::k_omni_byte};
    constexpr long k_messages = 4'000'000;
    long taken = 0;
    const std::uint64_t before = quelm_core::allocations_total();
    const auto start = clock_type::now();
    for (long i = 0; i < k_messages; ++i) {
        const auto& m = mix[static_cast<std::size_t>(i) % mix.size()];
        if (auto e = decode_midi_message(m, filter.load(std::memory_order_relaxed), 0))
            queue.push(*e);
        if ((i & 127) == 127) {
            while (queue.pop()) ++taken;
        }
    }
    const auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    const auto allocs = static_cast<long>(quelm_core::allocations_total() - before);
    std::printf(
        "midi decode+push: %.1f ns/message (%ld messages, %ld events taken), allocations %ld\n",
        ns / k_messages, k_messages, taken, allocs);
    return static_cast<double>(allocs);
}

double bench_input(std::size_t channels) {
    using namespace quelm_standalone;
    InputRing ring(48000.0);
    constexpr std::size_t k_frames = 256;
    std::vector<float> buffer(k_frames * channels);
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<float>(i % 97) / 97.0f;
    constexpr int k_blocks = 40'000;
    const std::uint64_t before = quelm_core::allocations_total();
    const auto start = clock_type::now();
    for (int b = 0; b < k_blocks; ++b) {
        push_input_frames(ring, buffer.data(), k_frames, channels, 2);
        // The output callback takes one block's worth per block.
        for (std::size_t j = 0; j < k_frames; ++j) (void)ring.pop();
    }
    const auto ns = std::chrono::duration<double, std::nano>(clock_type::now() - start).count();
    const auto allocs = static_cast<long>(quelm_core::allocations_total() - before);
    std::printf(
        "input frames (%zu ch device, 2 ch output): %.2f ns/frame push+pop, allocations %ld\n",
        channels, ns / (static_cast<double>(k_blocks) * k_frames), allocs);
    return static_cast<double>(allocs);
}

}  // namespace

int main() {
    double allocs = bench_midi();
    allocs += bench_input(2);
    allocs += bench_input(1);
    return allocs == 0.0 ? 0 : 1;
}
