// Counts every allocation of the test binary (the counting allocation
// operators of quelm-core-allocation-counter) while the block driver runs
// the real processor wrapper and engine.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gyrastel/instance.hpp>
#include <quelm-core/realtime_check.hpp>

#include "wrapper_host_block.hpp"

namespace {

using gyrastel::test::HostBlock;
using quelm_core::Event;
using quelm_core::EventBody;

constexpr std::uint32_t k_gain_l = 0x2D31A9;
constexpr std::uint32_t k_gain_r = 0x2D2837;

// Kept beyond the test's reach so the compiler cannot drop the new/delete pair.
std::unique_ptr<std::vector<int>> g_kept;

TEST(CountingAllocator, SeesAllocations) {
    const std::uint64_t before = quelm_core::allocations_total();
    g_kept.reset(new std::vector<int>(10));
    const std::uint64_t after = quelm_core::allocations_total();
    g_kept.reset();
    EXPECT_GE(after - before, 2u);
}

struct BlockCase {
    std::string name;
    std::size_t inputs;
    std::size_t outputs;
    std::size_t frames;
};

// After set-up and one warm-up block, blocks with splits, notes, transport
// changes, byte messages and output events allocate nothing.
TEST(BlockDriverAllocation, NoneAfterSetUp) {
    const std::vector<BlockCase> cases = {
        {"stereo layout", 4, 2, 512},
        {"mono layout", 3, 1, 256},
        {"long block", 4, 2, 4096},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = gyrastel::create_instance();
        wrapper->params()->set_sample_rate(48000.0);
        wrapper->params()->snap_smoothers();
        wrapper->reset({48000.0, 4096, 0});
        HostBlock host(*wrapper, c.inputs, c.outputs, c.frames);
        host.transport.playing = 1;
        for (std::size_t i = 0; i < c.frames; ++i) {
            host.input[0][i] = 0.5 * std::sin(0.01 * static_cast<double>(i));
        }
        const std::vector<std::uint8_t> sysex(64, 0x42);

        auto fill_events = [&](int block) {
            host.events.clear();
            host.events.push(
                Event{EventBody::note_on(0, static_cast<std::uint8_t>(40 + block % 40), 90), 0, 0});
            host.events.push(
                Event{EventBody::param_value(k_gain_l, block % 2 ? 2.0 : -2.0), 40, 0});
            host.events.push_byte_message(50, 0, sysex);
            quelm_core::TransportInfo t;
            t.playing = 1;
            t.position_samples = block * 1000;
            host.events.push(Event{EventBody::transport(t), 100, 0});
            host.events.push(Event{EventBody::param_value(k_gain_r, 1.0),
                                   static_cast<std::uint32_t>(c.frames - 1), 0});
            host.events.push(Event{EventBody::param_value(k_gain_r, 0.5),
                                   static_cast<std::uint32_t>(c.frames + 10), 0});
            host.output_events.clear();
        };

        fill_events(0);
        host.run(*wrapper);  // warm-up: first-block work is set-up

        const std::uint64_t before = quelm_core::allocations_total();
        for (int block = 1; block <= 50; ++block) {
            fill_events(block);
            host.run(*wrapper);
        }
        EXPECT_EQ(quelm_core::allocations_total() - before, 0u);
    }
}

}  // namespace
