// Prints the block driver's own cost per device block: splitting, applying
// values through the effect's parameter set, copying sub-block events and
// advancing the transport, around a processor that only touches its output.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/block_driver.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Writes a single sample per call, the number of events it was handed, so nearly all of the
// measured time belongs to the driver.
class TouchProcessor final : public quelm_core::Processor {
public:
    std::int32_t process(const quelm_core::AudioBuffer& buffer, const quelm_core::EventList& events,
                         const quelm_core::ProcessContext&) override {
        if (buffer.output_channel_count() > 0 && buffer.frames() > 0) {
            buffer.output(0)[0] = static_cast<double>(events.size());
        }
        return 0;
    }
};

// One line of the printed table. Event i sits at frame i * spacing, so 256 events spaced 2 apart
// end at frame 510, still inside the 512-frame block.
struct Scenario {
    const char* name;
    std::size_t events;
    std::uint32_t spacing;
    // True fills the block with parameter values, which can split it; false uses note events,
    // which do not.
    bool param_values;
};

}  // namespace

int main() {
    constexpr std::size_t k_frames = 512;
    // The last two rows both give 16 sub-blocks. With values every 32 frames the cuts fall at 32,
    // 64 and so on up to 480; with values every 2 frames the minimum of 32 allows the same cuts,
    // but each sub-block then carries 16 events instead of one.
    const Scenario scenarios[] = {
        {"no events", 0, 0, true},
        {"256 notes (no splits)", 256, 2, false},
        {"16 value events, 32 apart (16 sub-blocks)", 16, 32, true},
        {"256 value events, 2 apart (min sub-block 32)", 256, 2, true},
    };
    gyrastel::GyrastelParams params;
    const std::vector<quelm_params::ParamInfo> infos = params.param_infos();
    const std::uint32_t last_id = infos.back().id;  // worst case for the flag scan

    std::vector<std::vector<double>> in(4, std::vector<double>(k_frames));
    std::vector<std::vector<double>> out(2, std::vector<double>(k_frames));
    std::vector<const double*> in_ptrs;
    std::vector<double*> out_ptrs;
    // The pointers stay valid because no channel vector is resized after this point.
    for (auto& c : in) in_ptrs.push_back(c.data());
    for (auto& c : out) out_ptrs.push_back(c.data());
    const quelm_core::AudioBuffer buffer(in_ptrs, out_ptrs, 0, k_frames);

    std::printf("block driver, %zu-frame block, min sub-block 32:\n", k_frames);
    for (const Scenario& s : scenarios) {
        // Fresh lists for each scenario, so events from the previous row do not carry over.
        quelm_core::EventList events(256, 131072);
        quelm_core::EventList block_events(256, 131072);
        quelm_core::EventList output_events(256, 131072);
        for (std::size_t i = 0; i < s.events; ++i) {
            const auto offset = static_cast<std::uint32_t>(i * s.spacing);
            events.push(
                s.param_values
                    ? quelm_core::Event{quelm_core::EventBody::param_value(last_id, 0.0), offset, 0}
                    : quelm_core::Event{quelm_core::EventBody::note_on(0, 60, 100), offset, 0});
        }
        quelm_core::TransportInfo transport;
        // A playing transport gives the driver a position to advance for the sub-blocks after the
        // first.
        transport.playing = 1;
        TouchProcessor processor;
        constexpr int k_blocks = 20000;
        double best = 1e300;
        // The fastest of five rounds is kept, which drops rounds slowed down by other activity on
        // the machine.
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            for (int b = 0; b < k_blocks; ++b) {
                output_events.clear();
                // Building the inputs is inside the timed loop and counts towards the result. The
                // minimum of 32 has to agree with the printed heading and the scenario names.
                quelm_core::ProcessInputs inputs{.events = events,
                                                 .block_events = block_events,
                                                 .transport = transport,
                                                 .output_events = output_events,
                                                 .param_infos = infos,
                                                 .sample_rate = 48000.0,
                                                 .param_value = {},
                                                 .meter_sink = {},
                                                 .min_sub_block = 32,
                                                 .flag = 0};
                quelm_core::call_plugin_process(processor, params, buffer, inputs);
            }
            const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
            best = std::min(best, elapsed.count() / k_blocks);
        }
        std::printf("  %-46s %9.0f ns/block\n", s.name, best);
    }
    return 0;
}
