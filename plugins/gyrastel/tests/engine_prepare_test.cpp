// Engine set-up: prepare results, latency, the three feedback sync modes,
// line growth and the bus layouts.

#include <gyrastel/bus_layouts.hpp>
#include <gyrastel/engine.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <cmath>

#include "engine_test_rig.hpp"

namespace gyrastel {
namespace {

using test::Rig;

// Baseline for the cases below: no host rate is set, so the expected 44100 Hz is the engine's own
// starting rate, and with lookahead and feedback off both delays are exactly zero.
TEST(EnginePrepare, NewEngineAtDefaults) {
    GyrastelParams p;
    Engine e;
    const PrepareResult r = e.prepare(p, true);
    EXPECT_EQ(r.lookahead_delay, 0.0);
    EXPECT_EQ(r.max_feedback_delay, 0.0);
    EXPECT_EQ(r.oversampled_rate, 44100.0);
    EXPECT_EQ(e.latency(), 0u);
    EXPECT_EQ(e.oversampling_factor(), 1u);
    // Two seconds at 44100 Hz plus 32 samples is 88232, which would fit in 2^17, so the expected
    // 2^20 is a minimum size rather than the computed one.
    EXPECT_EQ(e.lookahead_line_size(), 1u << 20);
    // 32 s at 44100 Hz need 1411232 samples: the next power of two.
    EXPECT_EQ(e.feedback_line_size(), 1u << 21);
}

// Latency is counted in host samples and lookahead_delay in oversampled ones, so 20 ms at 48 kHz
// and 4x gives 960 for the first and 960 * 4 = 3840 for the second.
TEST(EnginePrepare, LookaheadLatencyAndDelay) {
    struct Case {
        double lookahead_index;
        double oversampling;
        double rate;
        std::uint32_t latency;
        double delay;
    };
    const Case cases[] = {
        {6, 0, 48000, 960, 960},   // 20 ms
        {6, 2, 48000, 960, 3840},  // 20 ms at 4x
        {4, 0, 48000, 240, 240},   // 5 ms
        {1, 0, 44100, 22, 22},     // 0.5 ms: 22.05 rounds to 22
        {1, 1, 44100, 22, 44},     // at 2x: 44.1 -> 44
        {0, 6, 48000, 0, 0},       // Off
    };
    for (const Case& c : cases) {
        GyrastelParams p;
        Engine e;
        e.set_host_sample_rate(c.rate);
        p.lookahead.set_plain(c.lookahead_index);
        p.oversampling.set_plain(c.oversampling);
        const PrepareResult r = e.prepare(p, true);
        EXPECT_EQ(e.latency(), c.latency) << c.lookahead_index << " " << c.oversampling;
        EXPECT_EQ(r.lookahead_delay, c.delay) << c.lookahead_index << " " << c.oversampling;
        // The oversampling parameter holds an exponent, not a factor: plain value 2 means 4x and 6
        // means 64x.
        EXPECT_EQ(r.oversampled_rate, c.rate * std::exp2(c.oversampling));
    }
}

TEST(EnginePrepare, FeedbackTapBySyncMode) {
    // Tap delays in oversampled samples; times from the worked examples.
    struct Case {
        // sync_mode 0 takes the tap from time_ms, 1 from division and 2 from pitch; a row still
        // fills in the fields its mode ignores. Pitch counts semitones downwards, from 0 for C8
        // through 48 for C4 to 144 for C-4.
        const char* what;
        double sync_mode;
        double time_ms;
        double division;
        double pitch;
        double mode;
        double oversampling;
        double rate;
        double tap_ms;
        double tol_ms;
    };
    // The host rows pass no tempo to prepare, so they rest on 120 BPM: a quarter note lasts 500
    // ms, 1/8 gives 250 ms, and 4/1 is sixteen quarters, or 8000 ms.
    const Case cases[] = {
        {"free 20 ms manual 2x", 0, 20, 15, 48, 1, 1, 44100, 20.0, 0.0},
        {"free, delay mode off", 0, 20, 15, 48, 0, 1, 44100, 0.0, 0.0},
        {"host 1/8 at 120 BPM", 1, 20, 15, 48, 1, 0, 48000, 250.0, 0.0},
        {"host 1/4", 1, 20, 24, 48, 1, 0, 48000, 500.0, 0.0},
        {"host 4/1 is 8 s", 1, 20, 148, 48, 1, 0, 48000, 8000.0, 0.0},
        {"pitch C4", 2, 20, 15, 48, 1, 0, 48000, 3.822, 0.011},
        {"pitch C-4", 2, 20, 15, 144, 1, 0, 48000, 978.5, 0.05},
        {"pitch C8 (limited to 0.2389)", 2, 20, 15, 0, 1, 0, 48000, 0.2389, 0.011},
        {"free 0.2 ms floor", 0, 0.2, 15, 48, 1, 0, 48000, 0.2, 0.011},
    };
    for (const Case& c : cases) {
        GyrastelParams p;
        Engine e;
        e.set_host_sample_rate(c.rate);
        // Just the left side is set. The right keeps its defaults, which give a zero tap, so the
        // reported maximum is the left tap.
        p.feedback_delay_sync_mode_l.set_plain(c.sync_mode);
        p.feedback_delay_time_ms_l.set_plain(c.time_ms);
        p.feedback_delay_division_l.set_plain(c.division);
        p.feedback_delay_pitch_l.set_plain(c.pitch);
        p.feedback_delay_mode_l.set_plain(c.mode);
        p.oversampling.set_plain(c.oversampling);
        const PrepareResult r = e.prepare(p, true);
        const double rate = c.rate * std::exp2(c.oversampling);
        // The extra 0.5 covers rounding to whole samples. For C4, 3.822 ms at 48 kHz is 183.456,
        // rounded to 183, and the tolerance is 0.528 + 0.5 samples.
        EXPECT_NEAR(r.max_feedback_delay, std::round(c.tap_ms * 0.001 * rate),
                    c.tol_ms * 0.001 * rate + 0.5)
            << c.what;
    }
    // The exact worked value: 20 ms at 2 x 44100 Hz is 1764 samples.
    GyrastelParams p;
    Engine e;
    p.feedback_delay_mode_l.set_plain(1);
    p.oversampling.set_plain(1);
    // Sync mode and time are left alone, so this also pins their defaults, free running at 20 ms.
    // Unlike the loop's tolerance, EXPECT_EQ rejects a fractional tap.
    EXPECT_EQ(e.prepare(p, true).max_feedback_delay, 1764.0);
}

TEST(EnginePrepare, ResetAfterFactorChangeGrowsLinesAndKeepsThem) {
    Rig rig(48000);
    rig.p().oversampling.set_plain(6);  // 64x
    // The factor was changed with no explicit reset in between, so by the end of this run the
    // engine must have taken up 64x and grown both lines.
    rig.run({std::vector<double>(64, 0.0), std::vector<double>(64, 0.0),
             std::vector<double>(64, 0.0), std::vector<double>(64, 0.0)});
    EXPECT_EQ(rig.engine.oversampling_factor(), 64u);
    // 2 s at 3.072 MHz + 32 -> 2^23; 32 s -> 2^27.
    EXPECT_EQ(rig.engine.lookahead_line_size(), std::uint64_t{1} << 23);
    EXPECT_EQ(rig.engine.feedback_line_size(), std::uint64_t{1} << 27);
    rig.reset();
    EXPECT_EQ(rig.engine.feedback_line_size(), std::uint64_t{1} << 27);
    rig.p().oversampling.set_plain(0);
    rig.reset();
    rig.run({std::vector<double>(64, 0.0), std::vector<double>(64, 0.0)});
    EXPECT_EQ(rig.engine.oversampling_factor(), 1u);
    // At 1x, 32 s need 1536032 samples and 2^21 would do, but a line that has grown is not shrunk
    // when the factor drops.
    EXPECT_EQ(rig.engine.feedback_line_size(), std::uint64_t{1} << 27);
    EXPECT_FALSE(rig.engine.take_line_growth_failure());
}

// The lookahead line is never read deeper than 20 ms at 64x, so whatever
// its size it stores only that much history (and the next power of two):
// 61440 samples at 48 kHz, 491520 at 384 kHz. A higher host rate widens it.
TEST(EnginePrepare, LookaheadLineStoresTheDeepestLookaheadOnly) {
    struct Case {
        double rate;
        double oversampling;
        std::uint64_t size;
        std::uint64_t storage;
    };
    // Size follows the current oversampled rate, storage the host rate alone: the two 48 kHz rows
    // differ in size but share 65536. At 8 kHz, 20 ms at 64x is 10240 samples, stored as 16384,
    // while the size stays at its 2^20 minimum.
    const Case cases[] = {
        {48000, 0, std::uint64_t{1} << 20, 65536},
        {48000, 6, std::uint64_t{1} << 23, 65536},
        {384000, 3, std::uint64_t{1} << 23, 524288},
        {8000, 3, std::uint64_t{1} << 20, 16384},
    };
    for (const Case& c : cases) {
        Rig rig(c.rate);
        rig.p().oversampling.set_plain(c.oversampling);
        rig.p().lookahead.set_plain(6);
        rig.reset();
        const std::vector<double> x(256, 0.25);
        rig.run({x, x, x, x});
        EXPECT_EQ(rig.engine.lookahead_line_size(), c.size) << c.rate << " " << c.oversampling;
        EXPECT_EQ(rig.engine.lookahead_line_storage(), c.storage)
            << c.rate << " " << c.oversampling;
        EXPECT_FALSE(rig.engine.take_line_growth_failure());
    }
}

TEST(EngineBusLayouts, ThreeLayouts) {
    const auto layouts = bus_layouts();
    // A fatal assertion, because the loop indexes three entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(layouts.size(), 3u);
    // Input counts include the two sidechain channels, so 4, 3, 3 means a stereo, mono and mono
    // main input; the outputs are stereo, stereo and mono.
    const std::uint32_t ins[] = {4, 3, 3}, outs[] = {2, 2, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layouts[i].input_channel_count(), ins[i]) << i;
        EXPECT_EQ(layouts[i].output_channel_count(), outs[i]) << i;
        ASSERT_EQ(layouts[i].inputs.size(), 2u);
        EXPECT_EQ(layouts[i].inputs[0].name, "Main");
        EXPECT_EQ(layouts[i].inputs[1].name, "Sidechain");
        EXPECT_EQ(layouts[i].inputs[1].aux, 1);
        EXPECT_EQ(layouts[i].inputs[1].channels.channel_count(), 2u);
        EXPECT_EQ(layouts[i].outputs[0].name, "Main");
    }
    auto stereo = quelm_core::BusLayout::stereo();
    // The main buses must equal the stock quelm_core ones, leaving the sidechain as the addition
    // to the stereo layout.
    EXPECT_EQ(layouts[0].outputs, stereo.outputs);
    EXPECT_EQ(layouts[0].inputs[0], stereo.inputs[0]);
    auto mono = quelm_core::BusLayout::mono();
    EXPECT_EQ(layouts[2].outputs, mono.outputs);
}

}  // namespace
}  // namespace gyrastel
