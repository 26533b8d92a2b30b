// The output callback against a recording processor (to see what the plugin
// receives) and against the real effect (for the allocation rule).

#include "output_callback.hpp"

#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/input_control.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>
#include <quelm-standalone/transport_state.hpp>

#include <gyrastel/gyrastel_params.hpp>
#include <gyrastel/gyrastel_plugin.hpp>

#include <gtest/gtest.h>
#include <quelm-core/poison_mutex.hpp>
#include <quelm-core/realtime_check.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qs = quelm_standalone;

namespace {

using quelm_core::RealtimeScope;

// Writes out[ch][i] = in[ch][i] + (ch + 1) * 0.25 for ch below the input
// count (else (ch + 1) * 0.25), and records what it was handed.
class RecordingProcessor final : public quelm_core::Processor {
public:
    // Room for the recorded events up front: the callback must not
    // allocate, and Debug builds stop the program when it does.
    RecordingProcessor() { seen.reserve(1024); }

    // The output is written before any requested fault happens. When the call throws, the buffer
    // therefore already holds sound, and silence at the device can only come from the callback.
    std::int32_t process(const quelm_core::AudioBuffer& buffer, const quelm_core::EventList& events,
                         const quelm_core::ProcessContext& context) override {
        // Counted first, so a call that ends in an exception is included.
        ++calls;
        last_transport = context.transport;
        last_frames = buffer.frames();
        // Off by default; the room reserved in the constructor covers 1024 events, and recording
        // more in one test would allocate inside the callback.
        if (record_events) {
            for (const quelm_core::Event& e : events.events()) {
                seen.push_back(e);
            }
        }
        for (std::size_t ch = 0; ch < buffer.output_channel_count(); ++ch) {
            auto out = buffer.output(ch);
            for (std::size_t i = 0; i < out.size(); ++i) {
                // Plugin inputs beyond those handed in read as zero. For example, 0.5 on input 1
                // gives 0.5 + 2 * 0.25 = 1.0 on output 1, so each output value tells both its
                // input and its channel.
                const double in = ch < buffer.input_channel_count() ? buffer.input(ch)[i] : 0.0;
                out[i] = in + static_cast<double>(ch + 1) * 0.25;
            }
        }
        if (throw_next) {
            throw std::runtime_error("plugin failure");
        }
        if (allocate_next) {
            // No room is reserved for this vector, so the first push allocates exactly once.
            allocated.push_back(calls);
        }
        if (wait_on_lock_next) {
            const quelm_core::PoisonMutex::Guard held = free_mutex.lock();
        }
        return 0;
    }
    int calls = 0;
    std::size_t last_frames = 0;
    quelm_core::TransportInfo last_transport;
    bool record_events = false;
    std::vector<quelm_core::Event> seen;
    bool throw_next = false;
    // Faults against the audio-thread rules, made on request.
    bool allocate_next = false;
    std::vector<int> allocated;
    bool wait_on_lock_next = false;
    quelm_core::PoisonMutex free_mutex;
};

// The plugin side of the rig: it hands out the recording processor and real parameters, but
// neither meters nor shared state, so the callback has to run with both of those null.
class FakeInstance final : public qs::PluginInstance {
public:
    quelm_core::Processor& processor() override { return processor_; }
    std::shared_ptr<quelm_params::Params> params() const override { return params_; }
    std::shared_ptr<quelm_core::MeterSlots> meters() const override { return nullptr; }
    std::shared_ptr<quelm_core::SharedStateBytes> shared_state() const override { return nullptr; }
    void set_sample_rate(double) override {}
    void reset(const quelm_core::AudioConfig&) override {}
    bool apply_extra_state(std::span<const std::uint8_t> extra) override {
        // The size alone is kept, so tests tell state blobs apart by giving them different
        // lengths.
        extra_states.push_back(extra.size());
        return true;
    }
    RecordingProcessor processor_;
    std::shared_ptr<gyrastel::GyrastelParams> params_ =
        std::make_shared<gyrastel::GyrastelParams>();
    std::vector<std::size_t> extra_states;
};

// Sets up one output callback with its shared handles. Tests keep `h` as the control side, setting
// flags, pushing events and frames, and then run the callback on their own thread through block().
struct Rig {
    explicit Rig(std::unique_ptr<qs::PluginInstance> instance, qs::LayoutChannels layout,
                 std::uint16_t channels, double rate = 48000.0, std::uint64_t bound = 1024) {
        h.plugin = std::make_shared<qs::SharedPluginCell>();
        h.plugin->instance = std::move(instance);
        h.event_queue = std::make_shared<qs::EventQueue>();
        h.state_mailbox = std::make_shared<qs::StateMailbox>();
        h.input_ring = std::make_shared<qs::InputRing>(rate);
        // By default the microphone is off and the output is on. Both channel specs stay at 0,
        // which the microphone cases use as direct output routing.
        h.mic_active = std::make_shared<std::atomic<std::uint8_t>>(0);
        h.output_enabled = std::make_shared<std::atomic<std::uint8_t>>(1);
        h.input_channel_spec = std::make_shared<std::atomic<std::uint64_t>>(0);
        h.output_channel_spec = std::make_shared<std::atomic<std::uint64_t>>(0);
        h.transport = std::make_shared<qs::TransportState>();
        h.transport->sample_rate.store(static_cast<std::uint64_t>(rate));
        // Built last, because it receives the handles and each of them has to be filled by then.
        state = std::make_unique<qs::OutputCallbackState>(h, layout, channels, rate, bound);
        device_channels = channels;
    }
    std::vector<float> block(std::size_t frames) {
        // Filled with 7 so that a sample the callback leaves unwritten shows up. The size counts
        // samples, not frames: 64 frames on 2 channels make 128.
        std::vector<float> b(frames * device_channels, 7.0f);
        state->process_block(b.data(), b.size());
        return b;
    }
    qs::OutputHandles h;
    std::unique_ptr<qs::OutputCallbackState> state;
    std::size_t device_channels = 0;
};

// Four plugin inputs, of which the first two are the main ones and the rest the sidechain, and two
// outputs. The layout {3, 2, 1} further down reads the same way: three inputs, two outputs, one
// main input.
constexpr qs::LayoutChannels k_stereo_layout{4, 2, 2};

// The cast is unchecked, so this may be used only on a rig that was built with a FakeInstance, not
// on one with the real effect.
FakeInstance& fake(Rig& r) {
    return static_cast<FakeInstance&>(*r.h.plugin->instance);
}

// The control for the tests that expect zero allocations: without it, a counter that never counts
// would let them all pass.
TEST(OutputCallback, AllocationCounterSeesAnAllocation) {
    std::vector<int> v;
    {
        RealtimeScope scope("test");
        // The size, 100 to 106, is known only at run time, which makes it harder for an optimising
        // build to remove the allocation.
        v.resize(static_cast<std::size_t>(std::rand() % 7 + 100));
        EXPECT_GE(scope.allocations(), 1u);
    }
}

TEST(OutputCallback, HeldPluginLockGivesSilenceAtOnceWithoutAllocating) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    // Held by the very thread that runs the callback, so a callback that waited for the lock could
    // never finish.
    auto held = r.h.plugin->mutex.lock();
    // Allocated ahead of the scope, which must count the callback's work alone. That is also why
    // the test does not use block() here.
    std::vector<float> b(512 * 2, 7.0f);
    const auto start = std::chrono::steady_clock::now();
    {
        RealtimeScope scope("test");
        r.state->process_block(b.data(), b.size());
        EXPECT_EQ(scope.allocations(), 0u);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    for (const float v : b) {
        ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(fake(r).processor_.calls, 0);
    // A try-lock, not a wait: far below one block's 10.7 ms even on a slow
    // machine.
    EXPECT_LT(elapsed, std::chrono::milliseconds(5));
}

TEST(OutputCallback, SteadyStateAllocatesNothingWithTheRealEffect) {
    const qs::PluginDescriptor d = qs::describe_plugin<gyrastel::GyrastelPlugin>();
    auto instance = d.create_instance();
    // The rig does not prepare the instance it is given, so the rates, the smoothers and the reset
    // are settled first. The 1024 frames in the reset agree with the bound passed to the rig.
    instance->set_sample_rate(48000.0);
    instance->params()->set_sample_rate(48000.0);
    instance->params()->snap_smoothers();
    instance->reset({48000.0, 1024, 0});
    Rig r(std::move(instance), k_stereo_layout, 2, 48000.0, 1024);
    r.h.mic_active->store(1);
    r.h.transport->playing.store(1);
    // Four blocks run uncounted, so work done only on first use stays out of the steady-state
    // measurement.
    for (int warm = 0; warm < 4; ++warm) {
        (void)r.block(256);
    }
    std::vector<float> b(256 * 2);
    qs::InputFrame f;
    f.samples.fill(0.1f);
    for (int i = 0; i < 20; ++i) {
        // Exactly one block of microphone frames, so each measured block reads live input instead
        // of a dry ring. Frames and events are pushed before the scope opens, which keeps their
        // cost out of the count.
        for (int k = 0; k < 256; ++k) {
            r.h.input_ring->push(f);
        }
        for (int n = 0; n < 12; ++n) {
            r.h.event_queue->push({quelm_core::EventBody::note_on(0, 60, 100), 0});
        }
        RealtimeScope scope("test");
        r.state->process_block(b.data(), b.size());
        EXPECT_EQ(scope.allocations(), 0u) << "block " << i;
    }
    // The buffer is reused, so this looks at the last of the twenty blocks.
    for (const float v : b) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

// Debug builds stop the program when the plugin allocates or waits on a
// lock inside the callback; release builds only count. An uncontended lock
// counts too: lock() may wait, which is the fault.
TEST(OutputCallbackDeathTest, BrokenRealtimeRuleStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "release build: the output callback only counts";
#else
    struct Case {
        const char* name;
        bool allocate;
        bool wait_on_lock;
        const char* message;
    };
    // The messages are regular expressions, hence the escaped parentheses. The counts are exact:
    // `allocated` is still empty after the first block, so the faulty call allocates once.
    const Case cases[] = {
        {"allocation", true, false,
         "Real-time rule broken in the output callback: 1 allocation\\(s\\), 0 blocking"},
        {"blocking lock", false, true,
         "Real-time rule broken in the output callback: 0 allocation\\(s\\), 1 blocking"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
        (void)r.block(64);  // a clean block passes
        // The flags are set after the first block, which has shown that the same rig passes when
        // the processor behaves.
        fake(r).processor_.allocate_next = c.allocate;
        fake(r).processor_.wait_on_lock_next = c.wait_on_lock;
        // The block runs in a separate process that is expected to die, and its error output is
        // matched against the message; the test program itself goes on to the next case.
        EXPECT_DEATH((void)r.block(64), c.message);
    }
#endif
}

TEST(OutputCallback, QueuedEventsArriveAtOffsetZeroInOrder) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    fake(r).processor_.record_events = true;
    // The port number doubles as a sequence tag. Event 3 has port 3 and note 63, so a swapped or
    // lost event shows in both fields.
    for (std::uint8_t n = 0; n < 10; ++n) {
        r.h.event_queue->push(
            {quelm_core::EventBody::note_on(0, static_cast<std::uint8_t>(60 + n), 100), n});
    }
    (void)r.block(128);
    const auto& seen = fake(r).processor_.seen;
    // Fatal, so the exact count is settled before the loop compares events one by one.
    ASSERT_EQ(seen.size(), 10u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].offset, 0u);
        EXPECT_EQ(seen[i].port, i);
        EXPECT_EQ(seen[i].body.note().note, 60 + i);
    }
    EXPECT_EQ(r.h.event_queue->len(), 0u);
}

TEST(OutputCallback, StateHandOverReachesTheExtraStateHookOncePerBlock) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    // Two states of 3 and 5 bytes wait before the first block. Only the later one may reach the
    // hook, and the second block must not deliver it again, hence the single entry of 5.
    r.h.state_mailbox->push(std::vector<std::uint8_t>(3, 1));
    r.h.state_mailbox->push(std::vector<std::uint8_t>(5, 1));
    (void)r.block(64);
    (void)r.block(64);
    EXPECT_EQ(fake(r).extra_states, (std::vector<std::size_t>{5}));
}

TEST(OutputCallback, TransportAdvancesWhilePlaying) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    r.h.transport->playing.store(1);
    (void)r.block(480);
    // A copy of what the plugin was handed, which is the position at the start of the block. The
    // first block therefore reports zero although the transport has moved on by the time it
    // returns.
    auto t = fake(r).processor_.last_transport;
    EXPECT_EQ(t.position_beats, 0.0);
    EXPECT_EQ(t.position_seconds, 0.0);
    EXPECT_EQ(t.position_samples, 0);
    EXPECT_EQ(t.tempo, 120.0);
    // 480 frames at 48000 Hz last 0.01 s, which is 0.02 beats at 120 beats per minute. The shared
    // position holds this as the integer 20000, in millionths of a beat.
    EXPECT_EQ(r.h.transport->position.load(), 20000u);
    (void)r.block(480);
    t = fake(r).processor_.last_transport;
    EXPECT_DOUBLE_EQ(t.position_beats, 0.02);
    EXPECT_DOUBLE_EQ(t.position_seconds, 0.01);
    EXPECT_EQ(t.position_samples, 480);
    EXPECT_EQ(t.playing, 1);
    EXPECT_EQ(t.time_sig_numerator, 4);
    EXPECT_EQ(t.time_sig_denominator, 4);

    r.h.transport->playing.store(0);
    const auto before = r.h.transport->position.load();
    (void)r.block(480);
    (void)r.block(480);
    // Two blocks played, so the position rests at 0.04 beats. Stopped blocks still reach the
    // plugin and report that same position.
    EXPECT_EQ(r.h.transport->position.load(), before);
    EXPECT_DOUBLE_EQ(fake(r).processor_.last_transport.position_beats, 0.04);
}

TEST(OutputCallback, DisabledOutputIsSilentWhileThePluginRuns) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    r.h.output_enabled->store(0);
    const auto b = r.block(256);
    for (const float v : b) {
        ASSERT_EQ(v, 0.0f);
    }
    // Disabling mutes the device only; the plugin must still get its block, so that its state
    // keeps moving.
    EXPECT_EQ(fake(r).processor_.calls, 1);
}

TEST(OutputCallback, PluginFailureBreaksTheLockAndSilencesLaterBlocks) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    // The processor has already written 0.25 and 0.5 to its outputs when it throws, so the zeros
    // below show that a failed block is discarded.
    fake(r).processor_.throw_next = true;
    auto b = r.block(64);
    for (const float v : b) {
        ASSERT_EQ(v, 0.0f);
    }
    EXPECT_TRUE(r.h.plugin->mutex.poisoned());
    // With the fault switched off, a second call would succeed. Silence in the next block, with
    // the call count still at 1, must come from the poisoned lock.
    fake(r).processor_.throw_next = false;
    b = r.block(64);
    for (const float v : b) {
        ASSERT_EQ(v, 0.0f);
    }
    EXPECT_EQ(fake(r).processor_.calls, 1);
}

// One routing of microphone slots to plugin inputs. The frame has 16 slots whatever the device
// width.
struct MicCase {
    const char* label;
    qs::LayoutChannels layout;
    std::uint16_t device_channels;
    qs::ChannelSpec spec;
    std::array<float, 16> frame;
    // Expected device output per channel at frame 0: the fake adds
    // (ch + 1) * 0.25 to plugin input ch, Direct output routing.
    std::vector<float> expected;
};

TEST(OutputCallback, MicrophoneRoutingFeedsOnlyTheMainInputs) {
    std::array<float, 16> mono{};
    mono.fill(0.5f);  // a mono microphone repeats its sample in every slot
    std::array<float, 16> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Each slot holds its index plus one, so an output value names the slot it came from.
        ramp[i] = static_cast<float>(i + 1);
    }
    // Traced for the pair 3-4: stereo(2) takes slots 2 and 3 with the values 3 and 4, and the
    // processor makes 3.25 and 4.5 of them. Device channels 2 and 3 repeat the right output, 4.5.
    // For a base beyond the device width the input is silent, which leaves the bare offsets 0.25
    // and 0.5.
    const MicCase cases[] = {
        {"mono mic, direct", k_stereo_layout, 2, qs::ChannelSpec::direct(), mono, {0.75f, 1.0f}},
        {"mono base beyond device width",
         k_stereo_layout,
         2,
         qs::ChannelSpec::mono(2),
         ramp,
         {0.25f, 0.5f}},
        {"stereo pair 3-4 of 4",
         k_stereo_layout,
         4,
         qs::ChannelSpec::stereo(2),
         ramp,
         {3.25f, 4.5f, 4.5f, 4.5f}},
        {"mono channel 2 on both inputs",
         k_stereo_layout,
         4,
         qs::ChannelSpec::mono(1),
         ramp,
         {2.25f, 2.5f, 2.5f, 2.5f}},
        // Layout 1: mono main input, sidechain pair after it; input 1 is the
        // sidechain and stays silent.
        {"mono main bus leaves the sidechain silent",
         {3, 2, 1},
         2,
         qs::ChannelSpec::direct(),
         ramp,
         {1.25f, 0.5f}},
        {"direct on 4 channels never reaches the sidechain",
         k_stereo_layout,
         4,
         qs::ChannelSpec::direct(),
         ramp,
         {1.25f, 2.5f, 2.5f, 2.5f}},
    };
    for (const MicCase& c : cases) {
        SCOPED_TRACE(c.label);
        Rig r(std::make_unique<FakeInstance>(), c.layout, c.device_channels);
        r.h.mic_active->store(1);
        r.h.input_channel_spec->store(c.spec.pack());
        qs::InputFrame f;
        f.samples = c.frame;
        // Four frames for a block of eight, so one call covers both the routed input and a ring
        // that runs empty.
        for (int i = 0; i < 4; ++i) {
            r.h.input_ring->push(f);
        }
        const auto b = r.block(8);
        for (std::size_t ch = 0; ch < c.expected.size(); ++ch) {
            EXPECT_FLOAT_EQ(b[ch], c.expected[ch]) << "channel " << ch;
        }
        // Frames 4..7: the ring ran dry, the rest of the block is silent input.
        EXPECT_FLOAT_EQ(b[4 * c.device_channels], 0.25f);
    }
}

TEST(OutputCallback, MicrophoneBacklogIsTrimmedToTwoBlocksAndNonFiniteSamplesBecomeZero) {
    Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
    r.h.mic_active->store(1);
    qs::InputFrame f;
    // Each frame carries its own number, so the first output sample tells how many older frames
    // were dropped.
    for (int i = 0; i < 100; ++i) {
        f.samples.fill(static_cast<float>(i));
        r.h.input_ring->push(f);
    }
    auto b = r.block(10);
    // 100 frames queued, two blocks (20) kept: the block starts at frame 80.
    EXPECT_FLOAT_EQ(b[0], 80.25f);
    // The block consumed frames 80 to 89 of the twenty kept, and 90 to 99 remain.
    EXPECT_EQ(r.h.input_ring->len(), 10u);

    // Emptied so that the two bad samples below are the next ones read.
    while (r.h.input_ring->pop()) {
    }
    f.samples.fill(std::numeric_limits<float>::quiet_NaN());
    r.h.input_ring->push(f);
    f.samples.fill(std::numeric_limits<float>::infinity());
    r.h.input_ring->push(f);
    b = r.block(2);
    for (const float v : b) {
        EXPECT_TRUE(std::isfinite(v));
    }
    // On two channels, samples 0 and 2 are the left side of both frames: the first carried
    // not-a-number, the second infinity. Both must read as plain silence, leaving the offset 0.25.
    EXPECT_FLOAT_EQ(b[0], 0.25f);
    EXPECT_FLOAT_EQ(b[2], 0.25f);
}

// The server's clock of the cycle test below, in microseconds.
std::uint64_t g_cycle_clock = 0;
// A plain function over a global, because the ring's fence is given the clock as a function
// pointer. The test moves the time by hand, which keeps the cycles independent of the machine's
// speed.
std::uint64_t cycle_clock() noexcept {
    return g_cycle_clock;
}

// Under a backend with cycle times (JACK) every block takes exactly the
// microphone frames of the cycle before, whichever stream the server runs
// first in each cycle, also when the microphone is still pushing while the
// output runs, and after a busy spell: one period of latency, no gap.
TEST(OutputCallback, MicrophoneTakesTheCycleBeforeWhateverTheOrder) {
    // 64 frames at 48000 Hz last 1333.3 microseconds, which gives the whole-number period on the
    // next line.
    constexpr std::size_t k_period = 64;
    constexpr std::uint64_t k_period_us = 1333;
    struct Case {
        const char* label;
        // Per cycle: 'i' microphone then output, 'o' output then
        // microphone, 'h' output while the microphone is half way through,
        // 'b' output busy (plugin lock held), microphone after.
        std::string cycles;
    };
    // In the busy case, cycles 3 to 5 are blocked and cycle 6 is not compared. Cycle 7 must then
    // start at frame 6 * 64 = 384, so the frames piled up meanwhile have to be dropped.
    const Case cases[] = {
        {"microphone first", "iiiiiiii"}, {"output first", "oooooooo"},
        {"alternating", "ioioioioioio"},  {"runs of each", "iiioooiioooi"},
        {"concurrent", "hhhhihohhoh"},    {"after a busy spell", "iiibbbiiiooo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Rig r(std::make_unique<FakeInstance>(), k_stereo_layout, 2);
        r.h.mic_active->store(1);
        qs::InputRing& ring = *r.h.input_ring;
        ring.fence.restart();
        // Runs on through all cycles without a reset: cycle k holds the values 64k to 64k + 63. A
        // frame that is late, early or missing is thus visible in the output.
        std::uint64_t next_frame = 0;
        auto push = [&](std::size_t frames) {
            std::vector<float> interleaved;
            for (std::size_t i = 0; i < frames; ++i, ++next_frame) {
                interleaved.push_back(static_cast<float>(next_frame));
                interleaved.push_back(static_cast<float>(next_frame));
            }
            qs::push_input_frames(ring, interleaved.data(), frames, 2, 2);
            // Counted only after the frames are in the ring, and per half, so the fence knows
            // about a partly delivered cycle.
            ring.fence.count(frames);
        };
        for (std::size_t k = 0; k < c.cycles.size(); ++k) {
            const char order = c.cycles[k];
            // Ten microseconds into cycle k, and held there while both streams run, so both of
            // them read the same time whatever their order.
            g_cycle_clock = k * k_period_us + 10;
            std::vector<float> out;
            auto output = [&] {
                if (order == 'b') {
                    // The guard lives across the whole block, so the callback finds the plugin
                    // locked and has to answer with silence.
                    auto guard = r.h.plugin->mutex.lock();
                    out = r.block(k_period);
                } else {
                    out = r.block(k_period);
                }
            };
            auto microphone = [&](bool half_way_output) {
                // The time passed is the start of the next cycle, which is still ahead of the
                // clock. begin() comes before the first half and end() after the second, so an
                // output run in between meets an open cycle.
                ring.fence.begin((k + 1) * k_period_us, &cycle_clock);
                push(k_period / 2);
                // Half of this cycle, 32 frames, is in the ring by now. The output must leave it
                // there and take the 64 frames of the cycle before.
                if (half_way_output) {
                    output();
                }
                push(k_period / 2);
                ring.fence.end();
            };
            // The busy order has no branch of its own: it runs output first, like 'o', and differs
            // only by the lock taken in the output lambda.
            if (order == 'i') {
                microphone(false);
                output();
            } else if (order == 'h') {
                microphone(true);
            } else {
                output();
                microphone(false);
            }
            if (order == 'b') {
                for (const float v : out) {
                    EXPECT_EQ(v, 0.0f);
                }
                continue;
            }
            if (k == 0 || c.cycles[k - 1] == 'b') {
                continue;  // no earlier cycle, or the one before was skipped
            }
            // The frames of cycle k - 1, in order, on both channels.
            for (std::size_t i = 0; i < k_period; ++i) {
                // In cycle 3, frame 5 is expected to be 2 * 64 + 5 = 133, so the device gets
                // 133.25 on the left and 133.5 on the right.
                const float expected = static_cast<float>((k - 1) * k_period + i);
                ASSERT_FLOAT_EQ(out[2 * i], expected + 0.25f) << "cycle " << k << " frame " << i;
                ASSERT_FLOAT_EQ(out[2 * i + 1], expected + 0.5f) << "cycle " << k << " frame " << i;
            }
        }
    }
}

// One call of route_output over two frames. `outputs` holds one vector per plugin output, while
// `expected` is interleaved by device channel.
struct RouteCase {
    const char* label;
    std::size_t channels;
    std::vector<std::vector<float>> outputs;
    qs::ChannelSpec spec;
    bool enabled;
    std::vector<float> expected;  // frame 0, then frame 1
};

TEST(RouteOutput, Table) {
    // The values differ by channel and frame, and the sums 11 and 22 match no single sample, so a
    // mixdown cannot be confused with a plain copy.
    const std::vector<float> L{1, 2};
    const std::vector<float> R{10, 20};
    // Where a pair only half fits, the part that fits is kept: stereo(1) on two channels puts the
    // left on channel 1 and drops the right, which gives {0, 1, 0, 2}. A mono spec adds both sides
    // instead, 1 + 10 = 11.
    const RouteCase cases[] = {
        {"stereo, 2 ch", 2, {L, R}, qs::ChannelSpec::direct(), true, {1, 10, 2, 20}},
        {"stereo, 4 ch repeats right",
         4,
         {L, R},
         qs::ChannelSpec::direct(),
         true,
         {1, 10, 10, 10, 2, 20, 20, 20}},
        {"mono out, direct plays everywhere",
         2,
         {L},
         qs::ChannelSpec::direct(),
         true,
         {1, 1, 2, 2}},
        {"mono out, stereo base 0", 2, {L}, qs::ChannelSpec::stereo(0), true, {1, 0, 2, 0}},
        {"stereo out, pair 2-3 of 3",
         3,
         {L, R},
         qs::ChannelSpec::stereo(1),
         true,
         {0, 1, 10, 0, 2, 20}},
        {"stereo out, pair at the last channel",
         2,
         {L, R},
         qs::ChannelSpec::stereo(1),
         true,
         {0, 1, 0, 2}},
        {"stereo base beyond device", 2, {L, R}, qs::ChannelSpec::stereo(2), true, {0, 0, 0, 0}},
        {"mono spec sums left and right",
         2,
         {L, R},
         qs::ChannelSpec::mono(0),
         true,
         {11, 0, 22, 0}},
        {"mono spec of a mono out", 2, {L}, qs::ChannelSpec::mono(1), true, {0, 1, 0, 2}},
        {"mono base beyond device", 2, {L, R}, qs::ChannelSpec::mono(5), true, {0, 0, 0, 0}},
        {"disabled", 2, {L, R}, qs::ChannelSpec::direct(), false, {0, 0, 0, 0}},
        {"no outputs", 2, {}, qs::ChannelSpec::direct(), true, {0, 0, 0, 0}},
    };
    for (const RouteCase& c : cases) {
        // Filled with 9 so that the zeros in the table have to be written by route_output, also on
        // unused channels, with the output disabled and with no plugin outputs at all.
        std::vector<float> b(c.channels * 2, 9.0f);
        qs::route_output(b.data(), b.size(), c.channels, 2, c.outputs, c.enabled, c.spec);
        EXPECT_EQ(b, c.expected) << c.label;
    }
}

}  // namespace
