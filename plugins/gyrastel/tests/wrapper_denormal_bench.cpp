// Prints what a block of denormal input costs next to a block of normal
// input: through the processor wrapper and the real engine (denormals
// flushed by the wrapper's guard), and for a bare recursive filter with and
// without the guard, to show what the guard saves.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gyrastel/instance.hpp>
#include <quelm-core/denormal_guard.hpp>

#include "wrapper_host_block.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t k_frames = 512;
constexpr int k_blocks = 400;
constexpr int k_rounds = 5;

double best_ns_per_block(const auto& run_block) {
    double best = 1e300;
    for (int round = 0; round < k_rounds; ++round) {
        const auto start = Clock::now();
        for (int b = 0; b < k_blocks; ++b) run_block();
        const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
        best = std::min(best, elapsed.count() / k_blocks);
    }
    return best;
}

void fill(std::vector<std::vector<double>>& channels, bool denormal) {
    for (auto& channel : channels) {
        for (std::size_t i = 0; i < channel.size(); ++i) {
            const double s = std::sin(0.013 * static_cast<double>(i));
            channel[i] = denormal ? s * 1e-310 : s * 0.5;
        }
    }
}

double wrapper_block_cost(bool denormal) {
    auto wrapper = gyrastel::create_instance();
    wrapper->params()->set_sample_rate(48000.0);
    wrapper->params()->snap_smoothers();
    wrapper->reset({48000.0, k_frames, 0});
    gyrastel::test::HostBlock host(*wrapper, 4, 2, k_frames);
    fill(host.input, denormal);
    for (int b = 0; b < 20; ++b) host.run(*wrapper);  // settle the filters
    return best_ns_per_block([&] { host.run(*wrapper); });
}

// A one-pole low-pass whose state decays into the denormal range.
double filter_block_cost(bool denormal, bool guarded) {
    std::vector<double> input(k_frames);
    for (std::size_t i = 0; i < k_frames; ++i) {
        input[i] = denormal ? 1e-310 * std::sin(0.013 * static_cast<double>(i)) : 0.5;
    }
    std::vector<double> output(k_frames);
    volatile double sink = 0.0;
    double state = denormal ? 1e-308 : 0.25;
    auto run = [&] {
        for (int pass = 0; pass < 8; ++pass) {
            for (std::size_t i = 0; i < k_frames; ++i) {
                state = 0.999 * state + 0.001 * input[i];
                output[i] = state;
            }
        }
        sink = sink + output[k_frames - 1];
    };
    if (!guarded) {
        quelm_core::DenormalGuard::write_control(quelm_core::DenormalGuard::read_control() &
                                                 ~quelm_core::DenormalGuard::k_flush_bits);
        return best_ns_per_block(run);
    }
    return best_ns_per_block([&] {
        const quelm_core::DenormalGuard guard;
        run();
    });
}

}  // namespace

int main() {
    const double normal = wrapper_block_cost(false);
    const double tiny = wrapper_block_cost(true);
    std::printf("wrapper+engine, %zu-frame block, 48 kHz, defaults:\n", k_frames);
    std::printf("  normal input    %10.0f ns/block\n", normal);
    std::printf("  denormal input  %10.0f ns/block  (ratio %.2f)\n", tiny, tiny / normal);

    const double f_normal = filter_block_cost(false, true);
    const double f_tiny = filter_block_cost(true, true);
    const double f_tiny_unguarded = filter_block_cost(true, false);
    std::printf("one-pole filter, 8 x %zu samples:\n", k_frames);
    std::printf("  normal, guarded     %10.0f ns/block\n", f_normal);
    std::printf("  denormal, guarded   %10.0f ns/block  (ratio %.2f)\n", f_tiny, f_tiny / f_normal);
    std::printf("  denormal, unguarded %10.0f ns/block  (ratio %.2f)\n", f_tiny_unguarded,
                f_tiny_unguarded / f_normal);
    // Catastrophic bound: with denormals flushed, tiny input must not cost
    // twice what normal input costs.
    if (tiny > 2.0 * normal) {
        std::printf("FAIL: denormal input costs %.2f x normal input\n", tiny / normal);
        return 1;
    }
    return 0;
}
