/*
 * Runs the block driver over hand-built device blocks and checks where it cuts them, which values
 * and transport each sub-block starts with, and how events are re-timed in both directions. A test
 * fills a HostBlock with parameter infos and events, then run() hands it to the driver, which
 * calls a RecordingProcessor once per sub-block. The processor reads the same parameter set the
 * driver writes, so its records show the order of applying and calling. The expectations are then
 * compared with those records and with what the driver left in the host's lists and transport.
 */
#include <quelm-core/block_driver.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gyrastel/gyrastel_params.hpp>

namespace {

using quelm_core::AudioBuffer;
using quelm_core::Event;
using quelm_core::EventBody;
using quelm_core::EventKind;
using quelm_core::EventList;
using quelm_core::ProcessContext;
using quelm_core::TransportInfo;

// Ids of the effect's parameter set (every parameter splits blocks).
constexpr std::uint32_t k_gain_l = 0x2D31A9;  // Input Gain L, -10..10 dB, default 0
constexpr std::uint32_t k_gain_r = 0x2D2837;  // Input Gain R
// Must not match an id in the parameter set, since the unknown-id cases rely on the driver
// ignoring it.
constexpr std::uint32_t k_unknown = 0x123456;

// What one process call saw.
struct Call {
    // Counted from the start of the device block, so a sub-block after a cut at 100 reports 100
    // here.
    std::size_t first_frame = 0;
    std::size_t frames = 0;
    // Taken from the context rather than the buffer; the tests expect it to equal the sub-block's
    // length, not the device block's.
    std::uint64_t block_len = 0;
    double gain_l = 0.0;  // values in place when the call started
    double gain_r = 0.0;
    // A copy made during the call, so later advancing by the driver cannot change what was
    // recorded.
    TransportInfo transport;
    std::vector<std::uint32_t> event_offsets;
    std::vector<EventKind> event_kinds;
};

// The driver's client: records every call and, when asked, writes an
// output event at a fixed offset within each sub-block.
class RecordingProcessor final : public quelm_core::Processor {
public:
    // Only a reference is kept: params must outlive the processor and be the same object that is
    // passed to run(), or the recorded gains would not reflect the driver's writes.
    explicit RecordingProcessor(const gyrastel::GyrastelParams& params) : params_(params) {}

    // Returns the number of calls so far, a different status each time. A test can therefore tell
    // that the driver passes on the status of the last call: three sub-blocks must yield 3.
    std::int32_t process(const AudioBuffer& buffer, const EventList& events,
                         const ProcessContext& context) override {
        Call call;
        call.first_frame = buffer.first_frame();
        call.frames = buffer.frames();
        call.block_len = context.block_len;
        call.gain_l = params_.get_plain(k_gain_l).value();
        call.gain_r = params_.get_plain(k_gain_r).value();
        call.transport = context.transport;
        for (const Event& e : events.events()) {
            call.event_offsets.push_back(e.offset);
            call.event_kinds.push_back(e.kind());
        }
        calls.push_back(call);
        if (output_offset) {
            // The offset is relative to this sub-block; shifting it to the device block is left to
            // the driver.
            context.output_events->push(
                Event{EventBody::note_on(0, 60, 1), static_cast<std::uint32_t>(*output_offset), 0});
        }
        return static_cast<std::int32_t>(calls.size());
    }

    std::vector<Call> calls;
    // Empty means the processor writes no output events.
    std::optional<std::uint32_t> output_offset;

private:
    const gyrastel::GyrastelParams& params_;
};

// A host-side block: channel arrays, event lists and transport, as the
// output callback keeps them.
struct HostBlock {
    // The channel vectors get their final size first, then the pointer lists are filled, and only
    // then is the buffer built from them. Resizing a channel later would leave its pointer
    // dangling, and a memberwise copy of the block would still point at the original's channels.
    explicit HostBlock(std::size_t frames)
        : input(4, std::vector<double>(frames, 0.0)), output(2, std::vector<double>(frames, 0.0)) {
        for (auto& c : input) input_ptrs.push_back(c.data());
        for (auto& c : output) output_ptrs.push_back(c.data());
        buffer = AudioBuffer(input_ptrs, output_ptrs, 0, frames);
    }

    // Runs one device block and returns the driver's status. The driver works on this object's own
    // transport and output list, so a test can inspect both afterwards; a second run would start
    // from whatever the first one left there.
    std::int32_t run(quelm_core::Processor& processor, gyrastel::GyrastelParams& params,
                     std::uint32_t min_sub_block, double sample_rate = 48000.0) {
        quelm_core::ProcessInputs inputs{
            .events = events,
            .block_events = block_events,
            .transport = transport,
            .output_events = output_events,
            .param_infos = infos,
            .sample_rate = sample_rate,
            .param_value = {},
            .meter_sink = {},
            .min_sub_block = min_sub_block,
            .flag = 0,
        };
        return quelm_core::call_plugin_process(processor, params, buffer, inputs);
    }

    std::vector<std::vector<double>> input;
    std::vector<std::vector<double>> output;
    std::vector<const double*> input_ptrs;
    std::vector<double*> output_ptrs;
    AudioBuffer buffer;
    EventList events{256, 1024};
    EventList block_events{256, 1024};
    EventList output_events{256, 1024};
    TransportInfo transport;
    // Starts empty; the tests fill it from the same parameter set they pass to run().
    std::vector<quelm_params::ParamInfo> infos;
};

// The offset counts frames from the start of the device block, and the value is in plain units:
// 2.0 is read back as 2.0 through get_plain().
Event value_at(std::uint32_t offset, std::uint32_t id, double value) {
    return Event{EventBody::param_value(id, value), offset, 0};
}

// One expected process call. Start is relative to the device block, while event offsets are
// relative to start: with a sub-block at 300, an event at 300 is expected as 0.
struct Expected {
    std::size_t start;
    std::size_t frames;
    // Gain on entry to the call, with the values that fall inside the sub-block already applied.
    // With a minimum of 32, an event at frame 10 causes no cut, so its 1.5 holds from frame 0.
    double gain_l;
    // Offsets past the end are pulled back to the last frame. In a block of 512 cut at 300, events
    // at 512 and 4000000000 both appear as 211, the last frame of the 212-frame sub-block.
    std::vector<std::uint32_t> event_offsets;
};

struct SplitCase {
    std::string name;
    std::size_t n;
    // Smallest distance from the start of a sub-block to the next cut. With 32 and events at 40,
    // 50 and 72, frame 40 cuts, 50 lies too close and joins that sub-block at offset 10, and 72 is
    // exactly 40 + 32 and cuts again.
    std::uint32_t min_sub_block;
    std::vector<Event> events;
    std::vector<Expected> calls;
    // Right gain once the whole block has run. The default matches the parameter's initial value,
    // for cases that never touch it.
    double gain_r_after = 0.0;
};

// Sub-block boundaries, the value each sub-block starts with, and the events
// it sees (re-timed to its own start).
TEST(BlockDriver, SplitsAtParameterAndTransportEvents) {
    // clang-format off
    const std::vector<SplitCase> cases = {
        {"no events: one call", 512, 1, {}, {{0, 512, 0.0, {}}}},
        {"one split event",
         512, 1, {value_at(100, k_gain_l, 2.0)},
         {{0, 100, 0.0, {}}, {100, 412, 2.0, {0}}}},
        {"event at 0 is applied before the first call without a split",
         512, 1, {value_at(0, k_gain_l, -1.0), value_at(100, k_gain_l, 2.0)},
         {{0, 100, -1.0, {0}}, {100, 412, 2.0, {0}}}},
        {"several at one offset: one cut, last value wins",
         512, 1,
         {value_at(200, k_gain_l, 1.0), value_at(200, k_gain_r, 4.0), value_at(200, k_gain_l, 3.0)},
         {{0, 200, 0.0, {}}, {200, 312, 3.0, {0, 0, 0}}}, 4.0},
        {"event at the last frame",
         512, 1, {value_at(511, k_gain_l, 5.0)},
         {{0, 511, 0.0, {}}, {511, 1, 5.0, {0}}}},
        {"event past the block is applied in the last sub-block",
         512, 1, {value_at(600, k_gain_l, 6.0)},
         {{0, 512, 6.0, {511}}}},
        {"events past the block after a split",
         512, 1, {value_at(300, k_gain_l, 1.0), value_at(512, k_gain_l, 7.0),
                  value_at(4000000000u, k_gain_r, -2.0)},
         {{0, 300, 0.0, {}}, {300, 212, 7.0, {0, 211, 211}}}, -2.0},
        {"min sub-block 32: frame 10 does not split",
         512, 32, {value_at(10, k_gain_l, 1.5)},
         {{0, 512, 1.5, {10}}}},
        {"min sub-block 32: frame 32 splits",
         512, 32, {value_at(32, k_gain_l, 1.5)},
         {{0, 32, 0.0, {}}, {32, 480, 1.5, {0}}}},
        {"min sub-block 32: the next cut comes no earlier than k + 32",
         512, 32, {value_at(40, k_gain_l, 1.0), value_at(50, k_gain_l, 2.0),
                   value_at(72, k_gain_l, 3.0)},
         {{0, 40, 0.0, {}}, {40, 32, 2.0, {0, 10}}, {72, 440, 3.0, {0}}}},
        {"min sub-block 0 counts as 1",
         8, 0, {value_at(1, k_gain_l, 1.0), value_at(2, k_gain_l, 2.0)},
         {{0, 1, 0.0, {}}, {1, 1, 1.0, {0}}, {2, 6, 2.0, {0}}}},
        {"min sub-block longer than the block",
         64, 0xFFFFFFFFu, {value_at(10, k_gain_l, 1.0)},
         {{0, 64, 1.0, {10}}}},
        {"unknown id neither splits nor changes anything",
         512, 1, {value_at(100, k_unknown, 9.0)},
         {{0, 512, 0.0, {100}}}},
        {"note events never split",
         512, 1, {Event{EventBody::note_on(0, 72, 90), 100, 0}},
         {{0, 512, 0.0, {100}}}},
        {"kind 22 with whole-parameter scope splits but sets nothing",
         512, 1, {Event{EventBody::param_scope(k_gain_l, 0xFFFFFFFFu), 100, 0}},
         {{0, 100, 0.0, {}}, {100, 412, 0.0, {0}}}},
        {"kind 22 with another scope does not split",
         512, 1, {Event{EventBody::param_scope(k_gain_l, 3), 100, 0}},
         {{0, 512, 0.0, {100}}}},
        {"transport event (kind 0) splits",
         512, 1, {Event{EventBody::transport({}, EventKind::Transport), 100, 0}},
         {{0, 100, 0.0, {}}, {100, 412, 0.0, {0}}}},
        {"transport event (kind 1) splits",
         512, 1, {Event{EventBody::transport({}, EventKind::TransportAlt), 100, 0}},
         {{0, 100, 0.0, {}}, {100, 412, 0.0, {0}}}},
        {"transport event (kind 23) splits",
         512, 1, {Event{EventBody::transport({}, EventKind::TransportSnapshot), 100, 0}},
         {{0, 100, 0.0, {}}, {100, 412, 0.0, {0}}}},
        {"kind 22 on an unknown id does not split",
         512, 1, {Event{EventBody::param_scope(k_unknown, 0xFFFFFFFFu), 100, 0}},
         {{0, 512, 0.0, {100}}}},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parameter set per case, so that gains start at their defaults and no value leaks
        // in from the case before.
        gyrastel::GyrastelParams params;
        HostBlock host(c.n);
        host.infos = params.param_infos();
        for (const Event& e : c.events) host.events.push(e);
        RecordingProcessor processor(params);
        const std::int32_t status = host.run(processor, params, c.min_sub_block);
        EXPECT_EQ(status, static_cast<std::int32_t>(c.calls.size()));  // the last call's status
        // Has to stop the test on a mismatch, because the loop below indexes the recorded calls by
        // the expected count.
        ASSERT_EQ(processor.calls.size(), c.calls.size());
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            const Call& got = processor.calls[i];
            EXPECT_EQ(got.first_frame, c.calls[i].start);
            EXPECT_EQ(got.frames, c.calls[i].frames);
            EXPECT_EQ(got.block_len, c.calls[i].frames);
            EXPECT_EQ(got.gain_l, c.calls[i].gain_l);
            EXPECT_EQ(got.event_offsets, c.calls[i].event_offsets);
        }
        EXPECT_EQ(params.get_plain(k_gain_r).value(), c.gain_r_after);
    }
}

// With zero frames the driver returns 0 without calling the processor, and even an event at offset
// 0 is not applied: the gain keeps its default instead of becoming 3.0.
TEST(BlockDriver, EmptyBlockCallsNothing) {
    gyrastel::GyrastelParams params;
    HostBlock host(0);
    host.infos = params.param_infos();
    host.events.push(value_at(0, k_gain_l, 3.0));
    RecordingProcessor processor(params);
    EXPECT_EQ(host.run(processor, params, 32), 0);
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_EQ(params.get_plain(k_gain_l).value(), 0.0);
}

struct TransportCase {
    std::string name;
    // Used for the host's transport and, when there is one, for the event's transport as well.
    std::uint8_t playing;
    // With a rate of 0 frames cannot be turned into time, and the position is expected to stay
    // put.
    double sample_rate;
    bool transport_event;               // a Transport event at frame 0
    std::vector<std::int64_t> samples;  // position each call sees
    std::vector<double> seconds;
    // At 120 beats per minute and 48000 frames per second, frame 24000 is 0.5 s or 1 beat in, and
    // frame 36000 is 0.75 s or 1.5 beats. Starting from the event's 20 beats this gives 21.0 and
    // 21.5.
    std::vector<double> beats;
};

// Block of 48000 frames with a split at 24000 (and, in some cases, at
// 36000); tempo 120. The event's transport starts at 1000 samples, the
// host's at 0.
TEST(BlockDriver, AdvancesTransportPerSubBlock) {
    // clang-format off
    const std::vector<TransportCase> cases = {
        {"playing after a transport event", 1, 48000.0, true,
         {1000, 25000, 37000}, {10.0, 10.5, 10.75}, {20.0, 21.0, 21.5}},
        {"stopped: every call sees the event's values", 0, 48000.0, true,
         {1000, 1000, 1000}, {10.0, 10.0, 10.0}, {20.0, 20.0, 20.0}},
        {"playing without an event: advanced from the block start", 1, 48000.0, false,
         {0, 24000, 36000}, {0.0, 0.5, 0.75}, {0.0, 1.0, 1.5}},
        {"no rate: never advanced", 1, 0.0, false, {0, 0, 0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    };
    // clang-format on
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(c.name);
        gyrastel::GyrastelParams params;
        HostBlock host(48000);
        host.infos = params.param_infos();
        host.transport.tempo = 120.0;
        host.transport.playing = c.playing;
        // An event at frame 0 is applied before the first call and adds no cut, so the number of
        // calls is three with or without it.
        if (c.transport_event) {
            TransportInfo t;
            t.tempo = 120.0;
            t.playing = c.playing;
            t.position_samples = 1000;
            t.position_seconds = 10.0;
            t.position_beats = 20.0;
            host.events.push(Event{EventBody::transport(t), 0, 0});
        }
        host.events.push(value_at(24000, k_gain_l, 1.0));
        host.events.push(value_at(36000, k_gain_l, 2.0));
        RecordingProcessor processor(params);
        host.run(processor, params, 32, c.sample_rate);
        ASSERT_EQ(processor.calls.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("call " + std::to_string(i));
            EXPECT_EQ(processor.calls[i].transport.position_samples, c.samples[i]);
            // Seconds and beats are computed in floating point, so they are compared with a small
            // tolerance, unlike the integer sample position.
            EXPECT_DOUBLE_EQ(processor.calls[i].transport.position_seconds, c.seconds[i]);
            EXPECT_DOUBLE_EQ(processor.calls[i].transport.position_beats, c.beats[i]);
        }
        // The driver leaves the block-start transport (or the applied
        // event's) in the inputs, not the advanced copy.
        EXPECT_EQ(host.transport.position_samples, c.transport_event ? 1000 : 0);
    }
}

// A transport event later in the block resets the reference frame: the
// sub-block after it starts from the event's values.
TEST(BlockDriver, TransportEventMidBlockSplitsAndRestartsTheAdvance) {
    // Cuts fall at 400, from the transport event, and at 700, from the value. The position of the
    // third call is counted from the event's frame, not from the start of the block.
    gyrastel::GyrastelParams params;
    HostBlock host(1000);
    host.infos = params.param_infos();
    host.transport.playing = 1;
    host.transport.tempo = 60.0;
    TransportInfo t;
    t.playing = 1;
    t.tempo = 60.0;
    t.position_samples = 5000;
    host.events.push(Event{EventBody::transport(t, EventKind::TransportAlt), 400, 0});
    host.events.push(value_at(700, k_gain_l, 1.0));
    RecordingProcessor processor(params);
    host.run(processor, params, 32, 1000.0);
    ASSERT_EQ(processor.calls.size(), 3u);
    EXPECT_EQ(processor.calls[0].transport.position_samples, 0);
    EXPECT_EQ(processor.calls[1].first_frame, 400u);
    EXPECT_EQ(processor.calls[1].transport.position_samples, 5000);
    // 700 - 400 = 300 frames after the event, so 5000 + 300. At 1000 frames per second that is 0.3
    // s, which at tempo 60 is 0.3 beats from the event's 0.
    EXPECT_EQ(processor.calls[2].transport.position_samples, 5300);
    EXPECT_DOUBLE_EQ(processor.calls[2].transport.position_beats, 0.3);
}

// The cut at 100 makes two calls, and each writes an event at its own frame 5. In the host's list
// the second must have moved by its sub-block's start, to 105.
TEST(BlockDriver, RetimesOutputEventsToTheDeviceBlock) {
    gyrastel::GyrastelParams params;
    HostBlock host(512);
    host.infos = params.param_infos();
    host.events.push(value_at(100, k_gain_l, 1.0));
    RecordingProcessor processor(params);
    processor.output_offset = 5;
    host.run(processor, params, 1);
    ASSERT_EQ(host.output_events.size(), 2u);
    EXPECT_EQ(host.output_events.events()[0].offset, 5u);
    EXPECT_EQ(host.output_events.events()[1].offset, 105u);
}

// The second sub-block starts at 100, and 0xFFFFFFF0 + 100 does not fit in 32 bits. The sum must
// stop at the maximum; wrapping would give 84 and place the event near the front of the block. The
// first sub-block starts at 0, so its offset is unchanged.
TEST(BlockDriver, OutputOffsetsSaturate) {
    gyrastel::GyrastelParams params;
    HostBlock host(512);
    host.infos = params.param_infos();
    host.events.push(value_at(100, k_gain_l, 1.0));
    RecordingProcessor processor(params);
    processor.output_offset = 0xFFFFFFF0u;
    host.run(processor, params, 1);
    ASSERT_EQ(host.output_events.size(), 2u);
    EXPECT_EQ(host.output_events.events()[0].offset, 0xFFFFFFF0u);
    EXPECT_EQ(host.output_events.events()[1].offset, 0xFFFFFFFFu);
}

}  // namespace
