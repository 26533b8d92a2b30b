// Engine behaviour on generated signals: the static curve, attack and
// release times, lookahead, oversampling, routing, mixing, silence and
// bad input.

#include <gyrastel/engine.hpp>
#include <gyrastel/engine_kernels.hpp>
#include <gyrastel/engine_meters.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine_test_rig.hpp"

namespace gyrastel {
namespace {

using test::db;
using test::peak_of;
using test::Rig;
using test::rms_of;
using test::sine;
using Channels = std::vector<std::vector<double>>;

// Every stage neutral: DC coupling on, threshold 0 dB (inputs stay below
// it), makeup 0 dB, Warm Clean, Wet 0 dB, Filter Function Sidechain, Diff
// Mix Mode Wet (the last three are the defaults).
void make_neutral(GyrastelParams& p) {
    p.dc_coupling.set_plain(1);
    p.threshold_db_l.set_plain(0);
    p.threshold_db_r.set_plain(0);
    p.output_gain_mode_l.set_plain(0);
    p.output_gain_mode_r.set_plain(0);
    p.output_gain_db_l.set_plain(0);
    p.output_gain_db_r.set_plain(0);
}

std::vector<double> noise(std::size_t n, double amp, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-amp, amp);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

Channels stereo4(const std::vector<double>& l, const std::vector<double>& r) {
    return {l, r, std::vector<double>(l.size(), 0.0), std::vector<double>(l.size(), 0.0)};
}

bool all_finite(const Channels& c) {
    for (const auto& ch : c)
        for (double x : ch)
            if (!std::isfinite(x)) return false;
    return true;
}

// Magnitude at frequency hz (per-sample amplitude) over [from, from + n).
double tone_amplitude(const std::vector<double>& v, double hz, double rate, std::size_t from,
                      std::size_t n) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ph = 2.0 * test::k_pi * hz * static_cast<double>(i) / rate;
        re += v[from + i] * std::cos(ph);
        im += v[from + i] * std::sin(ph);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

TEST(EngineProcess, SineAboveThresholdSettlesOnTheStaticCurve) {
    // Ratio 0.751 is slope 4 (4:1); RMS detector, hard knee, no makeup.
    struct Case {
        double amp;
        double threshold;
    };
    const Case cases[] = {{0.5, -30.0}, {0.25, -20.0}, {0.9, -40.0}};
    for (const Case& c : cases) {
        Rig rig(48000);
        auto& p = rig.p();
        p.dc_coupling.set_plain(1);
        p.ratio_pct_l.set_plain(0.751);
        p.ratio_pct_r.set_plain(0.751);
        p.threshold_db_l.set_plain(c.threshold);
        p.threshold_db_r.set_plain(c.threshold);
        p.gain_computer_input_l.set_plain(2);
        p.gain_computer_input_r.set_plain(2);
        p.rms_time_ms_l.set_plain(50);
        p.rms_time_ms_r.set_plain(50);
        p.output_gain_mode_l.set_plain(0);
        p.output_gain_mode_r.set_plain(0);
        p.output_gain_db_l.set_plain(0);
        p.output_gain_db_r.set_plain(0);
        rig.reset();
        const std::size_t n = 96000;
        const auto x = sine(1000, c.amp, 48000, n);
        const auto out = rig.run(stereo4(x, x));
        const double level = 10.0 * std::log10(c.amp * c.amp / 2.0);
        const double slope = 1.0 / (1.001 - 0.751);
        const double reduction = (level - c.threshold) * (1.0 - 1.0 / slope);
        const double want = db(c.amp / std::sqrt(2.0)) - reduction;
        EXPECT_NEAR(db(rms_of(out[0], n - 24000, n)), want, 0.1) << c.amp;
        EXPECT_NEAR(db(rms_of(out[1], n - 24000, n)), want, 0.1) << c.amp;
        EXPECT_NEAR(rig.m(meters::k_static_gain_l), -reduction, 0.1);
        EXPECT_NEAR(rig.m(meters::k_linked_gain_l), -reduction, 0.1);
    }
}

// Runs a DC step (level 0.5, then 0.001) through a detector that sees the
// signal itself (Lowpass at 20 kHz, Magnitude) and returns the gain
// change in dB per sample (out/in), so the ballistics can be timed.
std::vector<double> gain_curve(double attack_mode, double release_mode, std::size_t high,
                               std::size_t low) {
    Rig rig(48000);
    auto& p = rig.p();
    p.dc_coupling.set_plain(1);
    p.filter_response_l.set_plain(2);
    p.filter_response_r.set_plain(2);
    p.filter_freq_hz_l.set_plain(20000);
    p.filter_freq_hz_r.set_plain(20000);
    p.ratio_pct_l.set_plain(0.751);
    p.ratio_pct_r.set_plain(0.751);
    p.output_gain_mode_l.set_plain(0);
    p.output_gain_mode_r.set_plain(0);
    p.output_gain_db_l.set_plain(0);
    p.output_gain_db_r.set_plain(0);
    p.attack_mode_l.set_plain(attack_mode);
    p.attack_mode_r.set_plain(attack_mode);
    p.release_mode_l.set_plain(release_mode);
    p.release_mode_r.set_plain(release_mode);
    rig.reset();
    std::vector<double> x(high + low, 0.5);
    for (std::size_t i = high; i < x.size(); ++i) x[i] = 0.001;
    const auto out = rig.run(stereo4(x, x));
    std::vector<double> g(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) g[i] = db(out[0][i] / x[i]);
    return g;
}

TEST(EngineProcess, AttackAndReleaseReach63PercentInTheirTimes) {
    // Level 0.5 is -6.02 dB, 23.98 dB over -30; slope 4 reduces it by
    // 17.98 dB. The attack stage reaches 1 - 1/e of that after the attack
    // time; the release falls to 1/e after the release time.
    const double full = (20.0 * std::log10(0.5) + 30.0) * 0.75;
    struct Case {
        double attack_mode, release_mode;
        double attack_ms, release_ms;
    };
    const Case cases[] = {{1, 1, 20.0, 200.0}, {0, 0, 200.0, 2000.0}};
    for (const Case& c : cases) {
        const std::size_t high = 48000 * 2, low = 48000 * 5;
        const auto g = gain_curve(c.attack_mode, c.release_mode, high, low);
        EXPECT_NEAR(-g[high - 1], full, 0.01);
        std::size_t n63 = 0;
        while (n63 < high && -g[n63] < full * (1.0 - std::exp(-1.0))) ++n63;
        EXPECT_NEAR(static_cast<double>(n63), c.attack_ms * 48.0, 3.0) << c.attack_ms;
        std::size_t r63 = high;
        while (r63 < g.size() && -g[r63] > full * std::exp(-1.0)) ++r63;
        EXPECT_NEAR(static_cast<double>(r63 - high), c.release_ms * 48.0, 3.0) << c.release_ms;
    }
}

TEST(EngineProcess, BypassedAttackFollowsTheReleaseStageAlone) {
    const auto g = gain_curve(2, 1, 48000, 48000);
    const double full = (20.0 * std::log10(0.5) + 30.0) * 0.75;
    // Instant rise: the full reduction within the detector filter's lag.
    EXPECT_NEAR(-g[8], full, 0.05);
    // Both bypassed: the static curve, instantly back to 0.
    const auto s = gain_curve(2, 2, 48000, 48000);
    EXPECT_NEAR(s[48000 + 8], 0.0, 1e-6);
}

TEST(EngineProcess, LookaheadDelaysTheOutputByTheLatency) {
    struct Case {
        double index;
        double rate;
        std::size_t latency;
    };
    const Case cases[] = {
        {1, 48000, 24}, {3, 48000, 96}, {4, 48000, 240}, {6, 48000, 960}, {6, 44100, 882}};
    for (const Case& c : cases) {
        Rig rig(c.rate);
        make_neutral(rig.p());
        rig.p().lookahead.set_plain(c.index);
        rig.reset();
        EXPECT_EQ(rig.engine.latency(), c.latency);
        const auto x = noise(8000, 0.5, 7);
        const auto out = rig.run(stereo4(x, x), 2, 300);
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double want = i < c.latency ? 0.0 : x[i - c.latency];
            worst = std::fmax(worst, std::fabs(out[0][i] - want));
        }
        EXPECT_LT(worst, 1e-9) << c.index;
    }
}

TEST(EngineProcess, LookaheadGainActsBeforeTheTransient) {
    // 5 ms lookahead: a loud burst after quiet; the gain change starts in
    // the output before the delayed burst arrives.
    Rig rig(48000);
    auto& p = rig.p();
    p.dc_coupling.set_plain(1);
    p.lookahead.set_plain(4);
    p.output_gain_mode_l.set_plain(0);
    p.output_gain_mode_r.set_plain(0);
    p.output_gain_db_l.set_plain(0);
    p.output_gain_db_r.set_plain(0);
    p.filter_response_l.set_plain(2);
    p.filter_response_r.set_plain(2);
    p.filter_freq_hz_l.set_plain(20000);
    p.filter_freq_hz_r.set_plain(20000);
    rig.reset();
    std::vector<double> x(9600, 0.001);
    for (std::size_t i = 4800; i < x.size(); ++i) x[i] = 0.5;
    const auto out = rig.run(stereo4(x, x));
    // Just before the delayed burst (at 4800 + 240) the quiet signal is
    // already attenuated.
    EXPECT_LT(out[0][4800 + 239] / 0.001, 0.8);
    // The gain of output sample n comes from input n, so the change starts
    // exactly when the burst enters, 240 samples before it is heard.
    EXPECT_NEAR(out[0][4799] / 0.001, 1.0, 1e-6) << "no gain change before the cause";
}

TEST(EngineProcess, OversamplingKeepsA1kHzSine) {
    const std::size_t n = 24000;
    const auto x = sine(1000, 0.5, 48000, n);
    double ref = 0.0;
    for (double factor_index : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
        Rig rig(48000);
        make_neutral(rig.p());
        rig.p().oversampling.set_plain(factor_index);
        rig.reset();
        const auto out = rig.run(stereo4(x, x));
        ASSERT_TRUE(all_finite(out));
        const double level = db(rms_of(out[0], n / 2, n));
        if (factor_index == 0.0) ref = level;
        EXPECT_NEAR(level, ref, 0.1) << "factor index " << factor_index;
        EXPECT_NEAR(level, db(0.5 / std::sqrt(2.0)), 0.1);
    }
}

// Energy that the overload curve folds back below Nyquist, relative to
// the fundamental, for a 5 kHz sine driven 12 dB into the curve.
double alias_ratio_db(double factor_index) {
    Rig rig(48000);
    make_neutral(rig.p());
    rig.p().output_gain_db_l.set_plain(12);
    rig.p().output_gain_db_r.set_plain(12);
    rig.p().oversampling.set_plain(factor_index);
    rig.reset();
    const std::size_t n = 9600;
    const auto x = sine(5000, 0.5, 48000, n);
    const auto out = rig.run(stereo4(x, x));
    const double fund = tone_amplitude(out[0], 5000, 48000, 4800, 4800);
    double alias = 0.0;
    // Harmonics 25, 35, 45, 55, 65 kHz fold to 23, 13, 3, 7, 17 kHz.
    for (double hz : {3000.0, 7000.0, 13000.0, 17000.0, 23000.0}) {
        const double a = tone_amplitude(out[0], hz, 48000, 4800, 4800);
        alias += a * a;
    }
    return 10.0 * std::log10(alias) - 20.0 * std::log10(fund);
}

TEST(EngineProcess, OversamplingRemovesTheAliasingOfTheOverloadCurve) {
    const double at1 = alias_ratio_db(0);
    EXPECT_GT(at1, -50.0) << "the test signal must alias at 1x";
    for (double f : {1.0, 3.0}) EXPECT_LT(alias_ratio_db(f), at1 - 20.0) << f;
    EXPECT_LT(alias_ratio_db(3.0), -70.0);
}

TEST(EngineProcess, SilenceInSilenceOut) {
    for (double factor_index : {0.0, 3.0}) {
        Rig rig(48000);
        rig.p().oversampling.set_plain(factor_index);
        rig.p().lookahead.set_plain(6);
        rig.p().feedback_delay_mode_l.set_plain(5);
        rig.p().feedback_delay_mode_r.set_plain(5);
        rig.reset();
        const std::vector<double> z(48000, 0.0);
        const auto out = rig.run({z, z, z, z});
        for (const auto& ch : out)
            for (double v : ch) ASSERT_EQ(v, 0.0);
    }
}

TEST(EngineProcess, NoDcAndNoDenormalsAfterSignal) {
    Rig rig(48000);
    rig.reset();
    // A DC offset under noise, then silence: the output carries no DC and
    // decays without subnormal values.
    auto x = noise(48000 * 3, 0.2, 3);
    for (double& v : x) v += 0.3;
    x.resize(48000 * 6, 0.0);
    const auto out = rig.run(stereo4(x, x));
    double mean = 0.0;
    for (std::size_t i = 48000 * 2; i < 48000 * 3; ++i) mean += out[0][i];
    mean /= 48000.0;
    EXPECT_LT(std::fabs(mean), 1e-3);
    for (const auto& ch : out)
        for (double v : ch) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
    EXPECT_LT(peak_of(out[0], 48000 * 5, 48000 * 6), 1e-6);
}

TEST(EngineProcess, NeutralSumDiffRoundTrip) {
    Rig rig(48000);
    make_neutral(rig.p());
    rig.p().routing_mode.set_plain(1);
    rig.reset();
    const auto l = noise(4800, 0.4, 11), r = noise(4800, 0.4, 12);
    const auto out = rig.run(stereo4(l, r));
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_NEAR(out[0][i], l[i], 1e-9) << i;
        ASSERT_NEAR(out[1][i], r[i], 1e-9) << i;
    }
}

TEST(EngineProcess, MixModes) {
    struct Case {
        const char* what;
        double function;
        double mix;
        double mode;
        double wet_db;
        double gain;
    };
    const Case cases[] = {
        {"wet -45 dB", 2, 0.5, 2, -45, std::pow(10.0, -45.0 / 20.0)},
        {"diff mix -1 inverts the rest", 2, -1.0, 1, 0, -1.0},
        {"diff mix 0 is the wet alone", 2, 0.0, 1, 0, 1.0},
        {"multiband 0.5 recombines", 0, 0.5, 1, 0, 1.0},
        {"dry passes the rest", 2, 0.5, 0, -45, 1.0},
    };
    for (const Case& c : cases) {
        Rig rig(48000);
        make_neutral(rig.p());
        auto& p = rig.p();
        p.filter_function_l.set_plain(c.function);
        p.filter_function_r.set_plain(c.function);
        p.diff_mix_pct_l.set_plain(c.mix);
        p.diff_mix_pct_r.set_plain(c.mix);
        p.diff_mix_mode_l.set_plain(c.mode);
        p.diff_mix_mode_r.set_plain(c.mode);
        p.wet_gain_db_l.set_plain(c.wet_db);
        p.wet_gain_db_r.set_plain(c.wet_db);
        rig.reset();
        const auto x = sine(440, 0.5, 48000, 4800);
        const auto out = rig.run(stereo4(x, x));
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(out[0][i], c.gain * x[i], 1e-6 * 0.5) << c.what << " at " << i;
    }
}

TEST(EngineProcess, MonoLayoutsAverageTheSides) {
    const auto x = sine(440, 0.5, 48000, 4800);
    const std::vector<double> z(x.size(), 0.0);
    Rig stereo(48000);
    const auto ref = stereo.run({x, x, z, z});
    Rig mono_out(48000);
    const auto single = mono_out.run({x, z, z}, 1);
    EXPECT_EQ(mono_out.p().mono_bus.load(), 1);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(single[0][i], ref[0][i], 1e-12);
    Rig mono_in(48000);
    const auto two = mono_in.run({x, z, z}, 2);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(two[1][i], ref[1][i], 1e-12);
    EXPECT_EQ(stereo.p().mono_bus.load(), 0);
}

TEST(EngineProcess, MonoFlagAndEmptyBuses) {
    struct Case {
        std::size_t in, out;
        int mono;
    };
    const Case cases[] = {{4, 2, 0}, {2, 2, 0}, {3, 2, 1}, {3, 1, 1}, {1, 2, 1}, {4, 1, 1}};
    for (const Case& c : cases) {
        Rig rig(48000);
        rig.run(Channels(c.in, std::vector<double>(64, 0.1)), c.out);
        EXPECT_EQ(rig.p().mono_bus.load(), c.mono) << c.in << "/" << c.out;
    }
    // No input or no output channel: nothing processed, nothing published.
    Rig rig(48000);
    rig.p().mono_bus.store(7);
    rig.run(Channels{}, 2);
    std::vector<double> o(64, 5.0);
    std::vector<double*> op{o.data()};
    quelm_core::AudioBuffer buf({}, {op.data(), 1}, 0, 64);
    rig.engine.process(rig.p(), buf, quelm_core::ProcessContext{});
    EXPECT_EQ(rig.p().mono_bus.load(), 7);
    EXPECT_EQ(o[0], 5.0);
    for (int w : rig.writes) EXPECT_EQ(w, 0);
}

TEST(EngineProcess, ExternalFeedWithoutAuxChannelsHearsSilence) {
    Rig rig(48000);
    auto& p = rig.p();
    p.sidechain_feed_source.set_plain(1);
    p.feed_mix_pct_l.set_plain(0);
    p.feed_mix_pct_r.set_plain(0);
    rig.reset();
    const auto x = sine(1000, 0.9, 48000, 4800);
    rig.run({x, x}, 2);
    EXPECT_EQ(rig.m(meters::k_detector_level_l), -120.0f);
    EXPECT_EQ(rig.m(meters::k_detector_level_l + 1), -120.0f);
}

TEST(EngineProcess, FeedbackTapTimeBySyncModeAndTempo) {
    struct Case {
        const char* what;
        double sync;
        double division;
        double pitch;
        double tempo;
        double ms;
        double tol;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"free", 0, 15, 48, 120, 20.0, 1e-4},
        {"host 1/8 at 120", 1, 15, 48, 120, 250.0, 1e-3},
        {"host 1/4 at 60", 1, 24, 48, 60, 1000.0, 1e-3},
        {"tempo 0 counts as 120", 1, 15, 48, 0, 250.0, 1e-3},
        {"tempo NaN counts as 120", 1, 15, 48, nan, 250.0, 1e-3},
        {"tempo 10 counts as 120", 1, 15, 48, 10, 250.0, 1e-3},
        {"tempo 1000 counts as 120", 1, 15, 48, 1000, 250.0, 1e-3},
        {"pitch C4", 2, 15, 48, 120, 3.822, 0.001},
    };
    for (const Case& c : cases) {
        Rig rig(48000);
        auto& p = rig.p();
        p.feedback_delay_mode_l.set_plain(1);
        p.feedback_delay_sync_mode_l.set_plain(c.sync);
        p.feedback_delay_division_l.set_plain(c.division);
        p.feedback_delay_pitch_l.set_plain(c.pitch);
        rig.transport.tempo = c.tempo;
        rig.reset();
        rig.run(Channels(4, std::vector<double>(512, 0.0)));
        EXPECT_NEAR(rig.m(meters::k_feedback_ms_l), c.ms, c.tol) << c.what;
        // Delay mode Off on the right side: 0 ms.
        EXPECT_EQ(rig.m(meters::k_feedback_ms_l + 1), 0.0f) << c.what;
    }
}

TEST(EngineProcess, FeedbackDelayEchoesTheWetSignal) {
    // Feed Mix 0 with a 10 ms feedback tap: the detector hears the wet
    // output 10 ms late, so an attack on a burst starts 10 ms after it.
    Rig rig(48000);
    auto& p = rig.p();
    p.dc_coupling.set_plain(1);
    p.feed_mix_pct_l.set_plain(0);
    p.feed_mix_pct_r.set_plain(0);
    p.feedback_delay_mode_l.set_plain(1);
    p.feedback_delay_mode_r.set_plain(1);
    p.feedback_delay_time_ms_l.set_plain(10);
    p.feedback_delay_time_ms_r.set_plain(10);
    p.output_gain_mode_l.set_plain(0);
    p.output_gain_mode_r.set_plain(0);
    p.output_gain_db_l.set_plain(0);
    p.output_gain_db_r.set_plain(0);
    p.filter_response_l.set_plain(2);
    p.filter_response_r.set_plain(2);
    p.filter_freq_hz_l.set_plain(20000);
    p.filter_freq_hz_r.set_plain(20000);
    rig.reset();
    std::vector<double> x(4800, 0.001);
    for (std::size_t i = 1000; i < x.size(); ++i) x[i] = 0.5;
    const auto out = rig.run(stereo4(x, x));
    EXPECT_NEAR(out[0][1000 + 470] / 0.5, 1.0, 1e-6) << "no reduction before the echo";
    EXPECT_LT(out[0][1000 + 480 + 200] / 0.5, 0.95) << "reduction after the echo";
}

TEST(EngineProcess, BadInputNeverCrashesOrLeaksNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 3.4e38 is the largest sample a 32-bit device can deliver.
    for (double bad : {nan, inf, -inf, 3.4e38, -3.4e38}) {
        Rig rig(48000);
        rig.p().oversampling.set_plain(2);
        rig.p().feedback_delay_mode_l.set_plain(5);
        rig.p().feedback_auto_mod_pct_l.set_plain(50);
        rig.reset();
        auto x = sine(1000, 0.5, 48000, 9600);
        x[100] = bad;
        x[2000] = bad;
        auto sc = x;
        const auto out = rig.run({x, x, sc, sc});
        EXPECT_TRUE(all_finite(out)) << bad;
        // Normal signal after the bad samples.
        EXPECT_GT(rms_of(out[0], 8000, 9600), 0.01) << bad;
        for (std::size_t i = 0; i < 90; ++i)
            EXPECT_TRUE(std::isfinite(rig.meter[i])) << i << " " << bad;
    }
}

TEST(EngineProcess, ExtremeValuesOfEveryParameter) {
    // Every parameter at huge, negative, infinite and NaN plain values
    // (the holders clamp enums to their last variant and ignore
    // non-finite floats): no crash, no NaN out.
    const double values[] = {1e9, -1e9, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        Rig rig(48000);
        for (const auto& info : rig.p().param_infos()) {
            if (info.id == rig.p().oversampling.info().id) continue;  // keep the test fast
            rig.p().set_plain(info.id, v);
        }
        rig.reset();
        const auto x = sine(1000, 0.5, 48000, 4800);
        const auto out = rig.run(stereo4(x, x));
        EXPECT_TRUE(all_finite(out)) << v;
    }
}

TEST(EngineProcess, ExtremeSampleRates) {
    struct Case {
        double rate;
        double factor_index;
    };
    const Case cases[] = {{8000, 0},
                          {8000, 6},
                          {384000, 0},
                          {384000, 2},
                          {0, 0},
                          {-1, 1},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        Rig rig(c.rate);
        rig.p().oversampling.set_plain(c.factor_index);
        rig.p().lookahead.set_plain(6);
        rig.p().feedback_delay_mode_l.set_plain(1);
        rig.reset();
        const auto x = sine(1000, 0.5, 48000, 2048);
        const auto out = rig.run(stereo4(x, x));
        EXPECT_TRUE(all_finite(out)) << c.rate << " " << c.factor_index;
    }
}

TEST(EngineProcess, FactorAndQualityChangesMidStream) {
    Rig rig(48000);
    make_neutral(rig.p());
    rig.reset();
    const auto x = sine(1000, 0.5, 48000, 4800);
    for (double q : {0.0, 2.0, 1.0, 7.0}) {
        for (double f : {0.0, 2.0, 6.0, 1.0}) {
            rig.p().oversampling.set_plain(f);
            rig.p().oversampling_quality.set_plain(q);
            const auto out = rig.run(stereo4(x, x));
            ASSERT_TRUE(all_finite(out));
            EXPECT_NEAR(db(rms_of(out[0], 2400, 4800)), db(0.5 / std::sqrt(2.0)), 0.1)
                << q << " " << f;
        }
    }
}

TEST(EngineProcess, DetectorFilterFollowsPitchTrackingAndTheNoteOffset) {
    // The detector's lowpass band of a 440 Hz sine is the same whenever the
    // filter lands on the same frequency, whichever way it gets there.
    struct Setting {
        bool track;
        double note;
        double freq;
        double offset;
    };
    struct Case {
        const char* what;
        Setting a, b;
    };
    const Case cases[] = {
        {"note A4 at 440 Hz tuning is 440 Hz", {true, 57, 20, 0}, {false, 57, 440, 0}},
        {"note-on 72 raises it an octave", {true, 57, 20, 12}, {false, 57, 880, 0}},
        {"the offset also moves a fixed frequency", {false, 57, 220, 12}, {false, 57, 440, 0}},
        {"limited to 20 kHz", {false, 57, 15000, 12}, {false, 57, 20000, 0}},
        {"note outside the list counts as 0", {true, 0, 20, 0}, {false, 57, 20, 0}},
    };
    const auto band_rms = [](const Setting& st) {
        Rig rig(48000);
        auto& p = rig.p();
        p.filter_response_l.set_plain(2);
        p.filter_pitch_track.set_plain(st.track ? 1 : 0);
        p.filter_note_l.set_plain(st.note);
        p.filter_freq_hz_l.set_plain(st.freq);
        rig.reset();
        rig.engine.set_pitch_offset(st.offset);
        const auto x = sine(440, 0.5, 48000, 24000);
        rig.run(stereo4(x, x));
        return static_cast<double>(rig.m(meters::k_sidechain + meters::k_rms));
    };
    for (const Case& c : cases) {
        const double a = band_rms(c.a), b = band_rms(c.b);
        EXPECT_GT(b, 0.0) << c.what;
        EXPECT_NEAR(a / b, 1.0, 1e-5) << c.what;
    }
    // And the frequency matters: a one-pole lowpass at 440 Hz passes 1/sqrt(2)
    // of a 440 Hz sine (the meter's 250 ms mean square has reached 1 - e^-2
    // of its value after 0.5 s).
    const double at440 = band_rms({false, 57, 440, 0});
    const double settled = std::sqrt(1.0 - std::exp(-2.0));
    EXPECT_NEAR(at440 / (0.5 / std::sqrt(2.0) * settled), 1.0 / std::sqrt(2.0), 0.005);
}

TEST(EngineProcess, StereoLinkShareOfTheGainChange) {
    // Left loud, right silent. Linked (Stereo/Stereo) both sides get the
    // average gain change; with Mono on one side each keeps its own.
    struct Case {
        double left_mode, right_mode;
        double a;
    };
    const Case cases[] = {{0, 0, 0.5}, {0, 1, 0.75}, {1, 1, 0.83}, {2, 0, 1.0}, {1, 2, 1.0}};
    for (const Case& c : cases) {
        Rig rig(48000);
        auto& p = rig.p();
        p.stereo_mode_l.set_plain(c.left_mode);
        p.stereo_mode_r.set_plain(c.right_mode);
        for (auto* f : {&p.output_gain_db_l, &p.output_gain_db_r}) f->set_plain(0);
        for (auto* e : {&p.output_gain_mode_l, &p.output_gain_mode_r}) e->set_plain(0);
        p.filter_response_l.set_plain(2);
        p.filter_freq_hz_l.set_plain(20000);
        p.dc_coupling.set_plain(1);
        rig.reset();
        const std::vector<double> loud(9600, 0.5), silent(9600, 0.0);
        rig.run(stereo4(loud, silent));
        const double hl = rig.m(meters::k_static_gain_l);  // left's own static gain
        EXPECT_LT(hl, -10.0);
        const double gl = rig.m(meters::k_linked_gain_l), gr = rig.m(meters::k_linked_gain_l + 1);
        // gain L = a h_L, gain R = b h_L (h_R = 0): their ratio is b / a.
        EXPECT_NEAR(gr / gl, (1.0 - c.a) / c.a, 1e-6) << c.left_mode << " " << c.right_mode;
    }
}

}  // namespace
}  // namespace gyrastel
