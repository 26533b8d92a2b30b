/*
 * Checks the processor wrapper with its real engine: the state of a new instance, rate hand-over,
 * note tracking, parameter events, the denormal guard and meter routing. Most tests take a
 * prepared wrapper, queue events or samples in a HostBlock, and let its run method send them
 * through the block driver; one calls process directly to leave the driver out. Results are read
 * back from the wrapper's parameters, pitch offset and meter slots, or from the host's buffers.
 * The meter slot table is also tested alone, with ids at both edges of its range.
 */
#include <gyrastel/processor_wrapper.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gyrastel/gyrastel_plugin.hpp>
#include <gyrastel/instance.hpp>
#include <quelm-core/denormal_guard.hpp>
#include <quelm-core/task_pool.hpp>

#include "wrapper_host_block.hpp"

namespace {

using gyrastel::ProcessorWrapper;
using gyrastel::test::HostBlock;
using quelm_core::Event;
using quelm_core::EventBody;

constexpr std::uint32_t k_gain_l = 0x2D31A9;  // Input Gain L, -10..10 dB

// Gives the wrapper, its parameters and, through reset, the engine one and the same rate. The
// smoothers are snapped after the parameters know that rate and before the reset.
std::unique_ptr<ProcessorWrapper> ready_instance(double rate = 48000.0) {
    auto wrapper = gyrastel::create_instance();
    wrapper->set_sample_rate(rate);
    wrapper->params()->set_sample_rate(rate);
    wrapper->params()->snap_smoothers();
    wrapper->reset({rate, 4096, 0});
    return wrapper;
}

TEST(ProcessorWrapper, NewInstance) {
    const auto wrapper = gyrastel::create_instance();
    EXPECT_EQ(wrapper->sample_rate(), 44100.0);
    EXPECT_FALSE(wrapper->refresh_state());  // the first refresh succeeded
    EXPECT_EQ(wrapper->tasks(), nullptr);
    EXPECT_EQ(quelm_core::TaskPool::running(), nullptr);  // no tasks: no pool
    EXPECT_FALSE(wrapper->shared_state()->published_copy().has_value());
    EXPECT_EQ(wrapper->pitch_offset(), 0.0);
    for (std::size_t i = 0; i < quelm_core::MeterSlots::k_count; ++i) {
        EXPECT_EQ(wrapper->meters()->load_index(i), 0.0f);
    }
    EXPECT_EQ(wrapper->params()->get_plain(k_gain_l), 0.0);
    // Three arbitrary bytes are accepted as extra state: the call reports success.
    EXPECT_TRUE(wrapper->apply_extra_state(std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ProcessorWrapper, ResetStoresTheRateInTheEngine) {
    // 96000 differs from both the 44100 of a new instance and the helper's default of 48000, so a
    // match can only come from the rate passed in.
    const auto wrapper = ready_instance(96000.0);
    EXPECT_EQ(wrapper->engine().host_sample_rate(), 96000.0);
}

// Events for two consecutive blocks and the exact offset expected after each. Note 72 gives 72 -
// 60 = 12 and note 127 gives 67; a velocity 0 note-on for note 0 would give -60 if it counted, so
// 0 shows that it was ignored.
struct PitchCase {
    std::string name;
    std::vector<EventBody> block1;
    std::vector<EventBody> block2;
    double after1;
    double after2;
};

// The last note-on with a velocity sets the pitch-track offset (note - 60);
// it persists across blocks until the next one.
TEST(ProcessorWrapper, TracksTheLastNoteOn) {
    // clang-format off
    const std::vector<PitchCase> cases = {
        {"one note", {EventBody::note_on(0, 72, 100)}, {}, 12.0, 12.0},
        {"last wins",
         {EventBody::note_on(0, 60, 1), EventBody::note_on(3, 48, 127)},
         {},
         -12.0,
         -12.0},
        {"note-offs leave it",
         {EventBody::note_on(0, 61, 9)},
         {EventBody::note_off(0, 61, 0), EventBody::note_off(0, 20, 64)},
         1.0,
         1.0},
        {"velocity 0 note-on is ignored", {EventBody::note_on(0, 0, 0)}, {}, 0.0, 0.0},
        {"other kinds leave it",
         {EventBody::control_change(0, 1, 2), EventBody::pitch_bend(0, 0)},
         {EventBody::note_on(0, 127, 5)},
         0.0,
         67.0},
    };
    // clang-format on
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new wrapper for each case, since the offset outlives a block and would carry over into
        // the next case.
        auto wrapper = ready_instance();
        HostBlock host(*wrapper, 4, 2, 256);
        for (const EventBody& b : c.block1) host.events.push(Event{b, 7, 0});
        EXPECT_EQ(host.run(*wrapper), 0);
        EXPECT_EQ(wrapper->pitch_offset(), c.after1);
        // The second run gets only block2's events. Where block2 is empty, the unchanged offset
        // shows that it persists without any event.
        host.events.clear();
        for (const EventBody& b : c.block2) host.events.push(Event{b, 0, 0});
        host.run(*wrapper);
        EXPECT_EQ(wrapper->pitch_offset(), c.after2);
    }
}

// process re-applies the sub-block's parameter values itself, so a direct
// caller gets them too.
TEST(ProcessorWrapper, ProcessAppliesParamValueEvents) {
    auto wrapper = ready_instance();
    HostBlock host(*wrapper, 4, 2, 64);
    // The event goes straight into the sub-block list and process is called without the driver, so
    // only the wrapper itself can have applied the value.
    host.block_events.push(Event{EventBody::param_value(k_gain_l, -4.5), 0, 0});
    quelm_core::ProcessContext context;
    context.output_events = &host.output_events;
    context.sample_rate = 48000.0;
    context.block_len = 64;
    EXPECT_EQ(wrapper->process(host.buffer, host.block_events, context), 0);
    EXPECT_EQ(wrapper->params()->get_plain(k_gain_l), -4.5);
}

// The engine runs with denormals flushed and the caller's register comes
// back; the host's own meter sink is not passed on, the wrapper's fills the
// meter slots.
TEST(ProcessorWrapper, RunsTheEngineInsideTheGuardWithItsOwnMeterSink) {
    auto wrapper = ready_instance();
    HostBlock host(*wrapper, 4, 2, 512);
    for (std::size_t i = 0; i < 512; ++i) {
        host.input[0][i] = 0.8 * std::sin(0.05 * static_cast<double>(i));
        host.input[1][i] = host.input[0][i];
    }
    int host_sink_calls = 0;
    auto host_sink = [&](std::uint32_t, float) { ++host_sink_calls; };

    // The flush bits start cleared, so a guard that failed to restore the register would leave
    // them set and the comparison after the run would fail.
    const std::uint64_t before =
        quelm_core::DenormalGuard::read_control() & ~quelm_core::DenormalGuard::k_flush_bits;
    quelm_core::DenormalGuard::write_control(before);
    host.run(*wrapper, 48000.0, quelm_core::MeterSinkFn(host_sink));
    EXPECT_EQ(quelm_core::DenormalGuard::read_control(), before);

    EXPECT_EQ(host_sink_calls, 0);
    bool any_meter = false;
    for (std::size_t i = 0; i < quelm_core::MeterSlots::k_count; ++i) {
        any_meter = any_meter || wrapper->meters()->load_index(i) != 0.0f;
    }
    EXPECT_TRUE(any_meter);
    bool any_output = false;
    for (const double s : host.output[0]) any_output = any_output || s != 0.0;
    EXPECT_TRUE(any_output);
}

// The slot an id should land in, or nullopt for an id that must be dropped. Valid ids run from
// 0x1000000 to 0x10000FF and map to id - 0x1000000, so 0x1000005 lands in slot 5.
struct MeterCase {
    std::uint32_t id;
    std::optional<std::size_t> cell;
};

TEST(MeterSlots, StoresOnlyIdsOfItsRange) {
    // clang-format off
    const std::vector<MeterCase> cases = {
        {0x1000000, 0},
        {0x1000005, 5},
        {0x10000FF, 255},
        {0x1000100, std::nullopt},
        {0x0FFFFFF, std::nullopt},
        {0, std::nullopt},
        {0xFFFFFFFF, std::nullopt},
    };
    // clang-format on
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.id);
        quelm_core::MeterSlots slots;
        slots.store(c.id, 0.25f);
        for (std::size_t i = 0; i < quelm_core::MeterSlots::k_count; ++i) {
            // An empty optional equals no index, so for a dropped id this expects 0 in every slot,
            // which also catches a store that wraps round into the table.
            EXPECT_EQ(slots.load_index(i), c.cell == i ? 0.25f : 0.0f);
        }
        EXPECT_EQ(slots.load(c.id), c.cell ? 0.25f : 0.0f);
    }
}

// The whole path: the driver splits at a value event, the second sub-block
// processes with the new value.
TEST(ProcessorWrapper, DriverAndWrapperTogether) {
    auto wrapper = ready_instance();
    HostBlock host(*wrapper, 4, 2, 512);
    host.events.push(Event{EventBody::note_on(0, 69, 100), 0, 0});
    // Offset 200 splits the 512 frames into 0..199, which holds the note, and 200..511, which
    // starts with the new gain.
    host.events.push(Event{EventBody::param_value(k_gain_l, 6.0), 200, 0});
    EXPECT_EQ(host.run(*wrapper), 0);
    EXPECT_EQ(wrapper->params()->get_plain(k_gain_l), 6.0);
    EXPECT_EQ(wrapper->pitch_offset(), 9.0);
    ASSERT_EQ(host.block_events.size(), 1u);  // the last sub-block's events
    // Offsets are relative to the sub-block: the value event at 200 in the host block becomes 200
    // - 200 = 0.
    EXPECT_EQ(host.block_events.events()[0].offset, 0u);
}

}  // namespace
