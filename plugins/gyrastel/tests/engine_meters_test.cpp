// The engine's 90 meters: which ids a block publishes, the value each
// carries on known signals, holds and decays, and the compact view.

#include <gyrastel/engine.hpp>
#include <gyrastel/engine_kernels.hpp>
#include <gyrastel/engine_meters.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../src/dsp/level_meters.hpp"
#include "engine_test_rig.hpp"

namespace gyrastel {
namespace {

using test::Rig;
using test::sine;
using Channels = std::vector<std::vector<double>>;
namespace mt = meters;

// Setup for the level and clip tests. Threshold 0 dB keeps a 0.5 peak (about -6 dB) under the
// point of reduction. Output gain mode 0 with 0 dB replaces the default auto makeup, which would
// otherwise add about 18 dB to the wet and output meters. Both callers run reset() afterwards and
// before any audio.
void make_neutral(GyrastelParams& p) {
    p.dc_coupling.set_plain(1);
    p.threshold_db_l.set_plain(0);
    p.threshold_db_r.set_plain(0);
    p.output_gain_mode_l.set_plain(0);
    p.output_gain_mode_r.set_plain(0);
    p.output_gain_db_l.set_plain(0);
    p.output_gain_db_r.set_plain(0);
}

// Builds the four-channel input: the main pair first, then a silent sidechain pair. The silent
// channels take their length from l, so r must be as long as l.
Channels four(const std::vector<double>& l, const std::vector<double>& r) {
    return {l, r, std::vector<double>(l.size(), 0.0), std::vector<double>(l.size(), 0.0)};
}

// The ids published in every block, and the ones the compact view gates.
bool gated_by_compact_view(std::uint32_t id) {
    // A hand-written list to check the engine against, so a change in what the compact view gates
    // has to be repeated here. There is no lower bound: an id below the first meter would count as
    // gated, and the callers pass only ids from k_first up.
    return id <= 0x1000037 || id == 0x100003C || id == 0x100003D || id == 0x1000044 ||
           id == 0x1000045 || id == 0x1000050 || id == 0x1000051;
}

// The expected count of 1 relies on the 512 frames running as one block. A fresh rig for each
// setting starts the write counts anew.
TEST(EngineMeters, EveryIdOncePerBlockAndCompactViewGates) {
    for (int compact : {0, 1}) {
        Rig rig(48000);
        rig.p().compact_view.store(static_cast<std::uint8_t>(compact));
        const auto x = sine(1000, 0.5, 48000, 512);
        rig.run(four(x, x));
        // The scan runs on past the last meter, so an id published beyond the range also fails the
        // test.
        for (std::uint32_t id = mt::k_first; id < mt::k_first + 256; ++id) {
            // The range is tested first, since ids past the end are never written whatever the
            // view; only then does the gate decide between 0 and 1.
            const int expect = id >= mt::k_first + mt::k_count          ? 0
                               : (compact && gated_by_compact_view(id)) ? 0
                                                                        : 1;
            EXPECT_EQ(rig.w(id), expect) << std::hex << id << " compact " << compact;
        }
    }
}

TEST(EngineMeters, LevelGroupsOnKnownSignals) {
    // Left a 0.5 sine, right a 0.25 sine (same phase), every stage
    // neutral, so dry, sidechain, wet and output equal the input; after a
    // second the one-pole RMS has settled.
    Rig rig(48000);
    make_neutral(rig.p());
    rig.reset();
    // Two seconds are eight time constants of the 250 ms RMS, so the mean square is within e^-8,
    // about 0.03%, of its final value.
    const std::size_t n = 48000 * 2;
    const auto l = sine(1000, 0.5, 48000, n), r = sine(1000, 0.25, 48000, n);
    rig.run(four(l, r));
    const double s2 = std::sqrt(2.0);
    struct Case {
        std::uint32_t base;
        double first, second;
        double peak_tol;
    };
    // For the two _ms groups the first value is half the sum, (0.5 + 0.25) / 2 = 0.375, and the
    // second is the difference without halving, 0.5 - 0.25 = 0.25.
    const Case cases[] = {
        {mt::k_input, 0.5, 0.25, 1e-9},
        {mt::k_input_ms, 0.375, 0.25, 1e-9},
        {mt::k_dry, 0.5, 0.25, 1e-9},
        {mt::k_sidechain, 0.5, 0.25, 2e-3},  // the 20 Hz highpass barely touches 1 kHz
        {mt::k_wet, 0.5, 0.25, 1e-6},
        {mt::k_output_ms, 0.375, 0.25, 1e-6},
        {mt::k_output, 0.5, 0.25, 1e-6},
    };
    // Within a group each quantity takes two neighbouring ids, first channel then second, hence
    // the + 1. The extra 1e-7 leaves room for the rounding of the float the sink receives.
    for (const Case& c : cases) {
        EXPECT_NEAR(rig.m(c.base + mt::k_peak), c.first, c.peak_tol + 1e-7) << std::hex << c.base;
        EXPECT_NEAR(rig.m(c.base + mt::k_peak + 1), c.second, c.peak_tol + 1e-7)
            << std::hex << c.base;
        EXPECT_NEAR(rig.m(c.base + mt::k_peak_hold), c.first, c.peak_tol + 1e-6)
            << std::hex << c.base;
        EXPECT_NEAR(rig.m(c.base + mt::k_peak_hold + 1), c.second, c.peak_tol + 1e-6)
            << std::hex << c.base;
        // The RMS tolerance is relative, 1% of the amplitude, because a one-pole over a squared
        // sine keeps a small ripple and never settles completely.
        EXPECT_NEAR(rig.m(c.base + mt::k_rms), c.first / s2, c.first * 0.01) << std::hex << c.base;
        EXPECT_NEAR(rig.m(c.base + mt::k_rms + 1), c.second / s2, c.second * 0.01)
            << std::hex << c.base;
        EXPECT_NEAR(rig.m(c.base + mt::k_rms_hold), c.first / s2, c.first * 0.01)
            << std::hex << c.base;
        EXPECT_NEAR(rig.m(c.base + mt::k_rms_hold + 1), c.second / s2, c.second * 0.01)
            << std::hex << c.base;
    }
}

// Each case starts from default parameters on its own rig, so the cases can't affect each other
// and an empty setup tests the defaults.
TEST(EngineMeters, SnapshotsOnKnownSettings) {
    struct Case {
        const char* what;
        // A plain function pointer: the setup lambdas can't capture anything, so values such as
        // slope can appear in expect but not inside a setup.
        void (*setup)(GyrastelParams&);
        std::uint32_t id;
        double expect;
        double tol;
    };
    // The 1.001 keeps the divisor above zero even at Ratio 1. At 0.75 the slope is 1 / 0.251,
    // about 3.984.
    const double slope = 1.0 / (1.001 - 0.75);
    // The auto makeup expectation is 80% of the reduction a 0 dB level would get with the
    // threshold at -30: 30 / slope is 7.53, so -(-30 + 7.53) * 0.8 gives about 17.98 dB. In
    // silence the static gain is 0, so the linked gain must show this same figure.
    const Case cases[] = {
        {"slope at Ratio 0.75", [](GyrastelParams&) {}, mt::k_slope_l, slope, 1e-5},
        {"slope, negative Ratio 1",
         [](GyrastelParams& p) {
             // With the polarity switched, Ratio 1 uses another curve: tanh(2.5) is about 0.9866,
             // the divisor 0.95 + 0.0197 = 0.9697, and the slope about -1.0312.
             p.ratio_pct_l.set_plain(1);
             p.ratio_polarity_l.set_plain(1);
         },
         mt::k_slope_l, -1.0 / (0.95 + 0.020000000000000018 * std::tanh(2.5)), 1e-6},
        {"hard knee width", [](GyrastelParams&) {}, mt::k_knee_width_l, 0.0, 0.0},
        {"soft knee width 48", [](GyrastelParams& p) { p.knee_mode_r.set_plain(1); },
         mt::k_knee_width_l + 1, 48.0, 1e-5},
        {"attack time", [](GyrastelParams&) {}, mt::k_attack_time_l, 20.0, 1e-5},
        {"release time x10", [](GyrastelParams& p) { p.release_mode_r.set_plain(0); },
         mt::k_release_time_l + 1, 2000.0, 1e-3},
        {"release bypass", [](GyrastelParams& p) { p.release_mode_l.set_plain(2); },
         mt::k_release_time_l, 0.0, 0.0},
        {"auto attack shape 0.5", [](GyrastelParams& p) { p.auto_attack_pct_l.set_plain(0.5); },
         mt::k_attack_shape_l, 1.0 / 3.0, 1e-6},
        {"auto release shape 1", [](GyrastelParams& p) { p.auto_release_pct_r.set_plain(1); },
         mt::k_release_shape_l + 1, 1.0, 1e-6},
        {"auto makeup", [](GyrastelParams&) {}, mt::k_makeup_l, -(-30.0 + 30.0 / slope) * 0.8,
         1e-4},
        {"+60dB makeup",
         [](GyrastelParams& p) {
             p.output_gain_mode_l.set_plain(0);
             p.output_gain_db_l.set_plain(12);
         },
         mt::k_makeup_l, 12.0, 1e-5},
        {"-60dB makeup",
         [](GyrastelParams& p) {
             // Mode 2 turns the sign of the gain, so the same 12 dB that mode 0 shows as +12 reads
             // -12 here.
             p.output_gain_mode_r.set_plain(2);
             p.output_gain_db_r.set_plain(12);
         },
         mt::k_makeup_l + 1, -12.0, 1e-5},
        {"wet gain 0 dB", [](GyrastelParams&) {}, mt::k_wet_gain_l, 0.0, 1e-6},
        {"wet gain -45 dB", [](GyrastelParams& p) { p.wet_gain_db_r.set_plain(-45); },
         mt::k_wet_gain_l + 1, -45.0, 1e-5},
        {"feedback off", [](GyrastelParams&) {}, mt::k_feedback_ms_l, 0.0, 0.0},
        {"feedback manual 20 ms", [](GyrastelParams& p) { p.feedback_delay_mode_l.set_plain(1); },
         mt::k_feedback_ms_l, 20.0, 1e-5},
        {"feedback, Ext feed shows the base",
         [](GyrastelParams& p) { p.sidechain_feed_source.set_plain(1); }, mt::k_feedback_ms_l, 20.0,
         1e-5},
        {"silence: detector -120 dB", [](GyrastelParams&) {}, mt::k_detector_level_l, -120.0, 0.0},
        {"silence: no static gain", [](GyrastelParams&) {}, mt::k_static_gain_l, 0.0, 0.0},
        {"silence: linked gain is the makeup", [](GyrastelParams&) {}, mt::k_linked_gain_l,
         -(-30.0 + 30.0 / slope) * 0.8, 1e-4},
        {"silence: auto-knee state", [](GyrastelParams&) {}, mt::k_auto_knee_l, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Rig rig(48000);
        c.setup(rig.p());
        // The reset comes after the setup because the checks expect settled values, and the run
        // that follows lasts only 512 frames, about 11 ms.
        rig.reset();
        rig.run(Channels(4, std::vector<double>(512, 0.0)));
        EXPECT_NEAR(rig.m(c.id), c.expect, c.tol) << c.what;
    }
}

TEST(EngineMeters, DetectorAndGainOfASteadyDcLevel) {
    // A DC level the detector sees as it is (Lowpass at 20 kHz, DC coupled,
    // magnitude): level -6.02 dB, 23.98 dB over -30, reduced by 3/4 of it.
    Rig rig(48000);
    auto& p = rig.p();
    p.dc_coupling.set_plain(1);
    p.filter_response_l.set_plain(2);
    p.filter_freq_hz_l.set_plain(20000);
    // Chosen to make the slope a round number: 1.001 - 0.751 = 0.25, so the slope is 4 and the
    // reduction is 1 - 1/4 of the overshoot.
    p.ratio_pct_l.set_plain(0.751);
    // The right side keeps its default filter and ratio, so a linked gain would mix in a different
    // reduction and miss the expected value.
    p.stereo_mode_l.set_plain(2);  // unlinked
    rig.reset();
    rig.run(Channels(4, std::vector<double>(48000, 0.5)));
    const double level = 20.0 * std::log10(0.5);
    // 23.98 dB over the threshold times 0.75 gives a gain of about -17.98 dB.
    const double g = -(level + 30.0) * 0.75;
    EXPECT_NEAR(rig.m(mt::k_detector_level_l), level, 1e-4);
    EXPECT_NEAR(rig.m(mt::k_static_gain_l), g, 1e-3);
    // The makeup is 22.5 * 0.8 = 18 dB, which nearly cancels the reduction: the linked gain should
    // read about 0.015 dB.
    const double makeup = -(-30.0 + 30.0 / 4.0) * 0.8;
    EXPECT_NEAR(rig.m(mt::k_linked_gain_l), g + makeup, 1e-3);
    // The auto-knee state follows -g (about 2 s time constant: not there yet).
    EXPECT_GT(rig.m(mt::k_auto_knee_l), 0.0);
    // The gain is negative but the auto-knee state is positive, so the upper bound is -g.
    EXPECT_LT(rig.m(mt::k_auto_knee_l), -g);
}

TEST(EngineMeters, ClipHoldsAndTheirDecay) {
    struct Case {
        const char* what;
        double amp;
        double out_gain;
        std::uint32_t id;
        double hold;
    };
    // A clip hold is the part of the peak that the clipper removes. Input 2.0 becomes 0.7 / 3 +
    // 1.3 = 1.5333, leaving 0.4667. For the overload, 12 dB turns 0.5 into 0.5 * 10^0.6 = 1.9905,
    // which becomes 1 + tanh(0.9905) = 1.7576, leaving 0.2329. At 0 dB the peak of 0.5 stays below
    // 1, so nothing is held.
    const Case cases[] = {
        {"input clip +", 2.0, 0, mt::k_clip_pos_l, 2.0 - ((2.0 - 1.3) / 3.0 + 1.3)},
        {"input clip -", 2.0, 0, mt::k_clip_neg_l, 2.0 - ((2.0 - 1.3) / 3.0 + 1.3)},
        {"input clip right", 2.0, 0, mt::k_clip_pos_l + 1, 2.0 - ((2.0 - 1.3) / 3.0 + 1.3)},
        {"overload +", 0.5, 12, mt::k_overload_pos_l,
         0.5 * std::pow(10.0, 0.6) - (1.0 + std::tanh(0.5 * std::pow(10.0, 0.6) - 1.0))},
        {"overload -", 0.5, 12, mt::k_overload_neg_l + 1,
         0.5 * std::pow(10.0, 0.6) - (1.0 + std::tanh(0.5 * std::pow(10.0, 0.6) - 1.0))},
        {"no overload", 0.5, 0, mt::k_overload_pos_l, 0.0},
    };
    for (const Case& c : cases) {
        Rig rig(48000);
        make_neutral(rig.p());
        rig.p().output_gain_db_l.set_plain(c.out_gain);
        rig.p().output_gain_db_r.set_plain(c.out_gain);
        rig.reset();
        // 2 s to let the 1.6 Hz DC trackers (off here) and smoothers settle;
        // a 1 kHz sine peaks exactly at its amplitude at 48 kHz.
        const auto x = sine(1000, c.amp, 48000, 4800);
        rig.run(four(x, x));
        EXPECT_NEAR(rig.m(c.id), c.hold, 1e-5) << c.what;
        // Silence: each block shows 88% of the previous hold; the decay also
        // runs without a sink.
        rig.run(Channels(4, std::vector<double>(64, 0.0)));
        // The decay goes by blocks, not by samples, so this relies on the 64 frames running as one
        // block.
        EXPECT_NEAR(rig.m(c.id), c.hold * 0.88, 1e-5) << c.what;
        // This block publishes nothing, so its decay can only be seen in the next one: three steps
        // give 0.88^3 = 0.681 of the hold, where a skipped step would give 0.774. The input clip
        // goes 0.4667, 0.4107, then 0.3180.
        rig.with_sink = false;
        rig.run(Channels(4, std::vector<double>(64, 0.0)));
        rig.with_sink = true;
        rig.run(Channels(4, std::vector<double>(64, 0.0)));
        EXPECT_NEAR(rig.m(c.id), c.hold * 0.88 * 0.88 * 0.88, 1e-5) << c.what;
    }
}

TEST(EngineMeters, PeakHoldHoldsHalfASecondThenDecays) {
    Rig rig(48000);
    const std::size_t second = 48000;
    const auto x = sine(1000, 1.0, 48000, second);
    // Blocks of 480 frames hold ten whole periods of the sine, so the last block contains full
    // peaks and the live peak meter reads 1.
    rig.run(four(x, x), 2, 480);
    EXPECT_NEAR(rig.m(mt::k_input), 1.0, 1e-7);
    // A 250 ms one-pole after 1 s: 1 - e^-4 of the mean square.
    EXPECT_NEAR(rig.m(mt::k_input + mt::k_rms), std::sqrt(0.5 * (1.0 - std::exp(-4.0))), 1e-3);
    EXPECT_NEAR(rig.m(mt::k_input + mt::k_peak_hold), 1.0, 1e-7);
    // 0.45 s of silence: still held. (The last peak was within 1 ms of the end.)
    rig.run(Channels(4, std::vector<double>(second * 45 / 100, 0.0)), 2, 480);
    EXPECT_NEAR(rig.m(mt::k_input + mt::k_peak_hold), 1.0, 1e-7);
    // The live peak covers the latest block alone, so it is exactly 0 while the hold still shows
    // 1.
    EXPECT_EQ(rig.m(mt::k_input), 0.0f);
    // 0.5 s after the hold ended plus 300 ms: the square fell to 1/e, the
    // shown amplitude to 61%.
    rig.run(Channels(4, std::vector<double>(second * 35 / 100, 0.0)), 2, 480);
    // The last peak may lie up to 1 ms before the silence, which moves this value by only about
    // 0.001, well within the tolerance.
    EXPECT_NEAR(rig.m(mt::k_input + mt::k_peak_hold), std::exp(-0.5), 0.01);
}

// One level group the plain way, one host sample at a time.
struct PlainGroup {
    // Only peak is an amplitude. The other three are squares: rms is the mean square before any
    // root, and the holds keep squared values too.
    double peak = 0.0, rms = 0.0, peak_hold = 0.0, rms_hold = 0.0;
    std::uint64_t peak_count = 0, rms_count = 0;

    // A value at or above the held one renews the hold; below it, the count runs down first and
    // the decay starts after that. With a hold of 20, the 20 smaller samples after a maximum leave
    // it as it is and the 21st decays it. With 0, the first smaller sample decays.
    static void hold_step(double& held, std::uint64_t& count, double x, const MeterConstants& k) {
        // The <= lets an equal maximum restart the count. A NaN compares false, so it never
        // becomes the held value and just counts as a smaller sample.
        if (held <= x) {
            held = x;
            count = k.hold;
        } else if (count != 0) {
            --count;
        } else {
            held *= k.decay;
        }
    }
    void step(double x, const MeterConstants& k) {
        const double ax = std::fabs(x);
        // A NaN compares false here as well, so the peak keeps its last number. Nothing clears it,
        // so it covers the whole run.
        peak = ax > peak ? ax : peak;
        const double sq = x * x;
        // Keep this exact form: k * rms + (1 - k) * sq is the same on paper but rounds
        // differently, and the test compares bits. An infinite sample gives inf - inf, so the rms
        // becomes NaN and stays so.
        rms = sq + (rms - sq) * k.rms_coefficient;
        hold_step(peak_hold, peak_count, sq, k);
        // Takes the new rms, so it has to come after the update above.
        hold_step(rms_hold, rms_count, rms, k);
    }
};

// Unlike ==, this accepts a NaN with the same bits and tells -0 from +0.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The groups' update over whole chunks against the plain one, bit for bit:
// holds that outlast a chunk, holds that end inside one, decays, new
// maxima that equal the held one, NaN, infinities and signed zeros.
TEST(EngineMeters, LevelGroupsOverChunksMatchThePlainUpdateBitForBit) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::uint64_t hold;
        std::vector<std::size_t> chunks;  // chunk sizes, repeated to the end
        bool odd_values;                  // NaN, infinities, -0 now and then
        bool compare_counts;
    };
    const Case cases[] = {
        {"48 kHz hold, whole chunks", 24000, {64}, false, true},
        {"short hold ending inside chunks", 20, {64, 37, 1, 64}, false, true},
        {"hold of one sample", 1, {64, 3}, false, true},
        {"no hold", 0, {64, 5}, false, true},
        {"hold exactly a chunk", 64, {64}, false, true},
        {"odd values", 40, {64, 17}, true, true},
        // The longest hold is cut at 2^52 samples inside the update: the
        // levels stay the same, only the internal count differs.
        {"hold too long to end", ~std::uint64_t{0}, {64, 9}, true, false},
    };
    // The 0 is a placeholder for the hold, which each case fills in. The RMS constant is 250 ms
    // and the decay, applied to squares, 300 ms.
    const MeterConstants k{std::exp(-1.0 / (48000.0 * 0.25)), 0, std::exp(-1.0 / (48000.0 * 0.3))};
    for (const Case& c : cases) {
        MeterConstants kc = k;
        kc.hold = c.hold;
        LevelMeters groups;
        PlainGroup plain[k_group_slots];
        // A fixed start value gives every case the same random sequence.
        std::uint64_t seed = 12345;
        std::size_t at = 0, chunk = 0;
        const std::size_t total = 60000;
        while (at < total) {
            // The sizes repeat in turn and the last chunk is cut to the total. No size may exceed
            // 64, the number of rows in values.
            const std::size_t n = std::min(c.chunks[chunk++ % c.chunks.size()], total - at);
            double values[64][k_group_slots] = {};
            for (std::size_t i = 0; i < n; ++i) {
                // The signal depends on the absolute position, so the chunk sizes don't change it.
                const std::size_t t = at + i;
                for (std::size_t g = 0; g < k_group_slots; ++g) {
                    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                    // The top 53 bits give a fraction from 0 up to but not including 1, so u lies
                    // in [-0.5, 0.5).
                    const double u = static_cast<double>(seed >> 11) * 0x1.0p-53 - 0.5;
                    // Bursts at a different pace per group, silence between,
                    // so that holds both renew and run out.
                    const std::size_t period = 500 + 97 * g;
                    double x = (t % period) < 50 ? u : ((t / period) % 3 == 0 ? 0.0 : 0.01 * u);
                    // No burst sample is larger in magnitude than 0.5, so this meets a held peak
                    // of the same size again and again.
                    if ((t % period) == 49) x = 0.5;  // equal maxima
                    // Each group gets its odd value at a different sample, and the kind changes
                    // every 1009 samples.
                    if (c.odd_values && t % 1009 == g) {
                        const double odd[] = {nan, inf, -inf, -0.0};
                        x = odd[(t / 1009) % 4];
                    }
                    values[i][g] = x;
                    plain[g].step(x, kc);
                }
            }
            groups.update(values, n, kc);
            at += n;
            for (std::size_t g = 0; g < k_group_slots; ++g) {
                const PlainGroup& p = plain[g];
                // Checked after every chunk, with ASSERT, because the state carries over: one
                // difference would spread into all later chunks.
                ASSERT_TRUE(same_bits(groups.peak[g], p.peak))
                    << c.what << " group " << g << " at " << at;
                ASSERT_TRUE(same_bits(groups.rms[g], p.rms))
                    << c.what << " group " << g << " at " << at;
                ASSERT_TRUE(same_bits(groups.peak_hold[g], p.peak_hold))
                    << c.what << " group " << g << " at " << at;
                ASSERT_TRUE(same_bits(groups.rms_hold[g], p.rms_hold))
                    << c.what << " group " << g << " at " << at;
                if (c.compare_counts) {
                    ASSERT_EQ(groups.peak_hold_count[g], p.peak_count) << c.what << " group " << g;
                    ASSERT_EQ(groups.rms_hold_count[g], p.rms_count) << c.what << " group " << g;
                }
            }
        }
    }
}

TEST(EngineMeters, MonoBlocksKeepMidAndSideAtZero) {
    for (std::size_t outs : {1, 2}) {
        Rig rig(48000);
        const auto x = sine(1000, 0.5, 48000, 4800);
        const std::vector<double> z(x.size(), 0.0);
        // Three inputs: a mono main channel followed by a silent sidechain pair.
        rig.run({x, z, z}, outs);
        for (std::uint32_t id = mt::k_input_ms; id < mt::k_input_ms + 8; ++id)
            EXPECT_EQ(rig.m(id), 0.0f) << std::hex << id;
        for (std::uint32_t id = mt::k_output_ms; id < mt::k_output_ms + 8; ++id)
            EXPECT_EQ(rig.m(id), 0.0f) << std::hex << id;
        EXPECT_GT(rig.m(mt::k_input), 0.4f);
        EXPECT_EQ(rig.m(mt::k_input), rig.m(mt::k_input + 1));  // right copies left
        // With a single output the other groups also have to show the same value in both slots; k
        // steps by 2 to compare the pairs.
        if (outs == 1) {
            for (std::uint32_t base : {mt::k_dry, mt::k_sidechain, mt::k_wet, mt::k_output})
                for (std::uint32_t k = 0; k < 8; k += 2)
                    EXPECT_EQ(rig.m(base + k), rig.m(base + k + 1)) << std::hex << base + k;
        }
    }
}

TEST(EngineMeters, CompactViewFreezesTheLevelGroups) {
    Rig rig(48000);
    const auto loud = sine(1000, 0.8, 48000, 4800);
    rig.run(four(loud, loud));
    const auto before = rig.meter;
    rig.p().compact_view.store(1);
    // Clears the counts of the loud run, so that a write below can only come from the compact run.
    rig.clear_writes();
    // A second is long enough to expose groups that keep running: the loud part leaves an rms of
    // about 0.325, which would fall to about 0.083.
    const auto quiet = sine(1000, 0.1, 48000, 48000);
    rig.run(four(quiet, quiet));
    for (std::uint32_t id = mt::k_first; id < mt::k_first + mt::k_count; ++id) {
        if (gated_by_compact_view(id)) {
            EXPECT_EQ(rig.w(id), 0) << std::hex << id;
            EXPECT_EQ(rig.m(id), before[id - mt::k_first]) << std::hex << id;
        } else {
            EXPECT_GT(rig.w(id), 0) << std::hex << id;
        }
    }
    // Resuming: the groups continue from their frozen state. The rms of
    // the loud part is still there (not the second of quiet signal).
    rig.p().compact_view.store(0);
    rig.run(four(std::vector<double>(64, 0.0), std::vector<double>(64, 0.0)));
    // The 64 silent frames lower the rms by only about 0.3%, well within 0.01. Indexing before
    // with k_rms alone works because the input group comes first.
    EXPECT_NEAR(rig.m(mt::k_input + mt::k_rms), before[mt::k_rms], 0.01);
    EXPECT_EQ(rig.m(mt::k_input), 0.0f) << "the first peak covers only the blocks since";
}

TEST(EngineMeters, EmptyBlockPublishesZeroSnapshotsAndBaseDelays) {
    Rig rig(48000);
    rig.p().feedback_delay_mode_l.set_plain(1);
    rig.p().feedback_delay_sync_mode_r.set_plain(1);  // host 1/8: 250 ms
    rig.p().feedback_delay_mode_r.set_plain(1);
    rig.reset();
    std::vector<double> buf(16, 0.0);
    const double* ip[4] = {buf.data(), buf.data(), buf.data(), buf.data()};
    double* op[2] = {buf.data(), buf.data()};
    // The block is built by hand and passed straight to the engine, since it has no frames.
    quelm_core::AudioBuffer b({ip, 4}, {op, 2}, 0, 0);
    auto sink = [&](std::uint32_t id, float v) {
        rig.meter[id - mt::k_first] = v;
        ++rig.writes[id - mt::k_first];
    };
    // A marker no check expects: a meter that the block fails to publish keeps 99 and fails.
    rig.meter.fill(99.0f);
    quelm_core::ProcessContext ctx;
    ctx.meter_sink = sink;
    rig.engine.process(rig.p(), b, ctx);
    // These read 0 even where a block of silence would show a setting, such as a slope of 3.98 or
    // an attack of 20 ms.
    for (std::uint32_t id :
         {mt::k_detector_level_l, mt::k_static_gain_l, mt::k_linked_gain_l, mt::k_slope_l,
          mt::k_knee_width_l, mt::k_attack_time_l, mt::k_makeup_l, mt::k_wet_gain_l})
        EXPECT_EQ(rig.m(id), 0.0f) << std::hex << id;
    EXPECT_NEAR(rig.m(mt::k_feedback_ms_l), 20.0, 1e-5);
    // The feedback delays are the exception and show their base values; 250 ms is an eighth note
    // at 120 BPM.
    EXPECT_NEAR(rig.m(mt::k_feedback_ms_l + 1), 250.0, 1e-4);
    EXPECT_EQ(rig.m(mt::k_input), 0.0f);
}

}  // namespace
}  // namespace gyrastel
