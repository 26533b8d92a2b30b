// Golden values of the gain computer and its ballistics, through the host
// path (block driver, processor wrapper, meter slots): static compression
// points of every direction and knee, the auto knee's settled width, the
// stereo link weights, and attack and release times at several rates and
// oversampling factors. References come from the documented formulas,
// written out here.

#include <gyrastel/engine_meters.hpp>

#include <gtest/gtest.h>

#include <cmath>

#include "golden_rig.hpp"

namespace gyrastel::golden {
namespace {

// Smoothed parameter values reach the engine at 32-bit precision.
double f32(double v) {
    return static_cast<double>(static_cast<float>(v));
}

struct Curve {
    bool downward = true;
    bool compress = true;
    bool negative = false;
    double threshold = -30.0;
    double ratio = 0.75;
};

double slope_of(double ratio, bool negative) {
    double r = std::fmax(ratio, 0.001);
    if (negative) {
        if (r > 0.95)
            r = 0.95 + 0.020000000000000018 * std::tanh((r - 0.95) / 0.020000000000000018);
        return -1.0 / r;
    }
    return 1.0 / (1.001 - r);
}

// Static gain reduction G (dB, before the sign of the direction) of level L
// with knee width W.
double reduction(const Curve& c, double level, double width) {
    const double o = (c.compress != c.downward) ? c.threshold - level : level - c.threshold;
    double e;
    if (width > 0.0) {
        if (o <= -width / 2)
            e = 0.0;
        else if (o >= width / 2)
            e = o;
        else
            e = (o + width / 2) * (o + width / 2) / (2.0 * width);
    } else {
        e = std::fmax(o, 0.0);
    }
    const double s = slope_of(f32(c.ratio), c.negative);
    return e - e / s;
}

// The host's DC-level detector: DC coupling on, Lowpass at 20 kHz (the band
// is the DC level itself), Magnitude input, makeup 0 dB unless set.
void dc_detector(GyrastelParams& p) {
    p.dc_coupling.set_plain(1);
    both(p.filter_response_l, p.filter_response_r, 2);
    both(p.filter_freq_hz_l, p.filter_freq_hz_r, 20000);
    both(p.output_gain_mode_l, p.output_gain_mode_r, 0);
    both(p.output_gain_db_l, p.output_gain_db_r, 0);
}

void set_curve(GyrastelParams& p, const Curve& c) {
    both(p.upward_downward_l, p.upward_downward_r, c.downward ? 1 : 0);
    both(p.expand_compress_l, p.expand_compress_r, c.compress ? 1 : 0);
    both(p.ratio_polarity_l, p.ratio_polarity_r, c.negative ? 1 : 0);
    both(p.threshold_db_l, p.threshold_db_r, c.threshold);
    both(p.ratio_pct_l, p.ratio_pct_r, c.ratio);
}

TEST(GoldenStaticCurve, SteadyLevelsLandOnTheCurve) {
    // Tolerances: the meters are 32-bit floats (1e-3 dB covers them); the
    // output has settled for 2 s on a DC level (0.005 dB).
    struct Case {
        const char* what;
        Curve curve;
        int knee_mode;
        double knee_db;
        double level_db;
        double makeup_mode;  // 0 "+60dB" (at 0 dB), 1 Auto
        double output_gain_db;
        double want_signed_gain;  // the worked value where one is documented, else NaN
    };
    const double nan = std::nan("");
    // clang-format off
    const Case cases[] = {
        {"hard, 30 dB over, slope 3.98", {}, 0, 48, 0.0, 0, 0, -30.0 * (1.0 - 1.0 / 3.98)},
        {"hard, below the threshold", {}, 0, 48, -40.0, 0, 0, 0.0},
        {"hard, 4:1 at -20", {true, true, false, -20.0, 0.751}, 0, 48, -8.0, 0, 0, nan},
        {"ratio 0 is 1:1", {true, true, false, -30.0, 0.0}, 0, 48, -10.0, 0, 0, nan},
        {"soft 48 dB at the threshold", {}, 1, 48, -30.0, 0, 0, -6.0 * (1.0 - 1.0 / 3.98)},
        {"soft, lower knee edge", {}, 1, 48, -54.0, 0, 0, 0.0},
        {"soft, inside the knee", {}, 1, 48, -42.0, 0, 0, -1.5 * (1.0 - 1.0 / 3.98)},
        {"soft, upper knee edge", {}, 1, 48, -6.0, 0, 0, -24.0 * (1.0 - 1.0 / 3.98)},
        {"soft 0 dB is hard", {}, 1, 0, -20.0, 0, 0, nan},
        {"upward compression below", {false, true, false, -20.0, 0.75}, 0, 48, -40.0, 0, 0, nan},
        {"upward compression above", {false, true, false, -20.0, 0.75}, 0, 48, -10.0, 0, 0, 0.0},
        {"downward expansion below", {true, false, false, -20.0, 0.75}, 0, 48, -40.0, 0, 0, nan},
        {"upward expansion below", {false, false, false, -20.0, 0.75}, 0, 48, -40.0, 0, 0, 0.0},
        {"upward expansion above", {false, false, false, -20.0, 0.75}, 0, 48, -10.0, 0, 0, nan},
        {"negative polarity over-compresses",
         {true, true, true, -30.0, 1.0},
         0,
         48,
         -20.0,
         0,
         0,
         nan},
        {"auto makeup", {}, 0, 48, -20.0, 1, 12, nan},
    };
    // clang-format on
    for (const Case& c : cases) {
        Host host(48000);
        auto& p = host.p();
        dc_detector(p);
        set_curve(p, c.curve);
        both(p.knee_mode_l, p.knee_mode_r, c.knee_mode);
        both(p.knee_db_l, p.knee_db_r, c.knee_db);
        both(p.output_gain_mode_l, p.output_gain_mode_r, c.makeup_mode);
        both(p.output_gain_db_l, p.output_gain_db_r, c.output_gain_db);
        host.reset();
        const double a = std::pow(10.0, c.level_db / 20.0);
        const std::size_t n = 48000 * 2;
        const auto out = host.run(layout0(std::vector<double>(n, a), std::vector<double>(n, a)));

        const double width = c.knee_mode == 1 ? -2.0 * c.curve.threshold * c.knee_db / 60.0 : 0.0;
        const double g = reduction(c.curve, c.level_db, width);
        const double signed_g = c.curve.downward ? -g : g;
        if (!std::isnan(c.want_signed_gain)) {
            // The worked values round the slope to 3.98.
            ASSERT_NEAR(signed_g, c.want_signed_gain, 0.01) << c.what << ": reference model";
        }
        double makeup = 0.0;
        if (c.makeup_mode == 1) {
            const double t = c.curve.threshold, s = slope_of(f32(c.curve.ratio), false);
            makeup = -(t - t / s) * c.output_gain_db / 60.0;
        }
        EXPECT_NEAR(host.meter(meters::k_static_gain_l), signed_g, 1e-3) << c.what;
        EXPECT_NEAR(host.meter(meters::k_static_gain_l + 1), signed_g, 1e-3) << c.what;
        EXPECT_NEAR(host.meter(meters::k_knee_width_l), width, 1e-3) << c.what;
        EXPECT_NEAR(host.meter(meters::k_makeup_l), makeup, 1e-3) << c.what;
        EXPECT_NEAR(host.meter(meters::k_detector_level_l), c.level_db, 1e-3) << c.what;
        EXPECT_NEAR(db(out[0][n - 1] / a), signed_g + makeup, 0.005) << c.what;
        EXPECT_NEAR(db(out[1][n - 1] / a), signed_g + makeup, 0.005) << c.what;
    }
}

TEST(GoldenStaticCurve, SineAtRatio4SettlesOnTheCurveAtEveryRate) {
    // RMS detector (50 ms): the level is the sine's mean power, so the
    // output settles at its input RMS level minus the static reduction.
    // Tolerance 0.05 dB: the detector filter (Highpass 20 Hz) takes 0.002 dB
    // off a 1 kHz tone and the RMS ripple moves the gain by under 0.01 dB.
    struct Case {
        double rate, factor_index, amp, threshold;
    };
    const Case cases[] = {{48000, 2, 0.5, -30},
                          {44100, 1, 0.25, -20},
                          {96000, 3, 0.9, -40},
                          {8000, 0, 0.5, -24},
                          {192000, 1, 0.5, -30}};
    for (const Case& c : cases) {
        Host host(c.rate);
        auto& p = host.p();
        p.dc_coupling.set_plain(1);
        Curve curve;
        curve.threshold = c.threshold;
        curve.ratio = 0.751;
        set_curve(p, curve);
        both(p.gain_computer_input_l, p.gain_computer_input_r, 2);
        both(p.rms_time_ms_l, p.rms_time_ms_r, 50);
        both(p.output_gain_mode_l, p.output_gain_mode_r, 0);
        both(p.output_gain_db_l, p.output_gain_db_r, 0);
        p.oversampling.set_plain(c.factor_index);
        host.reset();
        ASSERT_NEAR(slope_of(f32(0.751), false), 4.0, 1e-5);
        const auto n = static_cast<std::size_t>(c.rate);
        const auto x = sine(1000, c.amp, c.rate, n);
        const auto out = host.run(layout0(x, x));
        const double level = db(c.amp / std::sqrt(2.0));
        const double want = level - reduction(curve, level, 0.0);
        const std::size_t from = n / 2;
        EXPECT_NEAR(db(rms_of(out[0], from, n)), want, 0.05) << c.rate << " Hz";
        EXPECT_NEAR(db(rms_of(out[1], from, n)), want, 0.05) << c.rate << " Hz";
    }
}

TEST(GoldenStaticCurve, AutoKneeSettlesOnItsFixedPoint) {
    // Auto knee: W = min(3 s kf, -2T), the state s following G (downward).
    // On a steady level the loop settles where W(G(W)) = W; the reference
    // finds that point by iterating the same two formulas.
    struct Case {
        double threshold, ratio, knee_db, level_db;
    };
    // clang-format off
    const Case cases[] = {
        {-30.0, 1.0, 60.0, -25.0},   // settles inside the knee
        {-30.0, 0.75, 48.0, -20.0},  // settles with the level above the knee
        {-6.0, 1.0, 60.0, -4.0},     // capped at twice the threshold's distance
    };
    // clang-format on
    for (const Case& c : cases) {
        Host host(48000);
        auto& p = host.p();
        dc_detector(p);
        Curve curve;
        curve.threshold = c.threshold;
        curve.ratio = c.ratio;
        set_curve(p, curve);
        both(p.knee_mode_l, p.knee_mode_r, 2);
        both(p.knee_db_l, p.knee_db_r, c.knee_db);
        both(p.auto_knee_smooth_l, p.auto_knee_smooth_r, 0.2);
        host.reset();
        const double a = std::pow(10.0, c.level_db / 20.0);
        const std::size_t n = 48000 * 4;
        host.run(layout0(std::vector<double>(n, a), std::vector<double>(n, a)));

        double w = 0.0, g = 0.0;
        for (int i = 0; i < 2000; ++i) {
            g = reduction(curve, c.level_db, w);
            w = std::fmin(3.0 * g * c.knee_db / 60.0, -2.0 * c.threshold);
        }
        EXPECT_NEAR(host.meter(meters::k_knee_width_l), w, 0.01) << c.level_db;
        EXPECT_NEAR(host.meter(meters::k_auto_knee_l), g, 0.01) << c.level_db;
        EXPECT_NEAR(host.meter(meters::k_static_gain_l), -g, 0.01) << c.level_db;
    }
}

TEST(GoldenStereoLink, ModePairsWeightTheSides) {
    // Left side over the threshold, right side silent (no reduction of its
    // own): the linked gains are a * hL and b * hL.
    struct Case {
        double mode_l, mode_r, a, b;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0.5, 0.5}, {0, 1, 0.75, 0.25}, {0, 2, 1, 0}, {1, 0, 0.75, 0.25}, {1, 1, 0.83, 0.17},
        {1, 2, 1, 0},     {2, 0, 1, 0},       {2, 1, 1, 0}, {2, 2, 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Host host(48000);
        auto& p = host.p();
        dc_detector(p);
        p.stereo_mode_l.set_plain(c.mode_l);
        p.stereo_mode_r.set_plain(c.mode_r);
        host.reset();
        const std::size_t n = 48000;
        const double a = 0.1;  // -20 dB: 10 dB over -30
        host.run(layout0(std::vector<double>(n, a), std::vector<double>(n, 0.0)));
        const double h = -reduction(Curve{}, -20.0, 0.0);
        EXPECT_NEAR(host.meter(meters::k_linked_gain_l), c.a * h, 2e-3) << c.mode_l << c.mode_r;
        EXPECT_NEAR(host.meter(meters::k_linked_gain_l + 1), c.b * h, 2e-3) << c.mode_l << c.mode_r;
    }
}

TEST(GoldenBallistics, CrestFactorShortensTheAutoTimes) {
    // Times = set time x crest^(-6 shape), shape = 0.5 a / (a + 0.5 - a^2):
    // a sine has crest^2 = 2 (peak A^2 over mean power A^2 / 2), a square
    // wave (20 Hz, so that the detector filter's two-sample edges hardly
    // count) and DC have 1. Tolerance 1 %: the peak state droops by under
    // 0.2 % between the sine's peaks.
    struct Case {
        const char* what;
        int wave;  // 0 sine, 1 square, 2 DC
        double auto_attack, auto_release, attack_mode;
        double want_attack_ms, want_release_ms;
    };
    const Case cases[] = {
        {"sine, shapes 1 and 1/3", 0, 1.0, 0.5, 1, 20.0 / 8.0, 200.0 / 2.0},
        {"sine, attack x10", 0, 1.0, 0.0, 0, 200.0 / 8.0, 200.0},
        {"sine, shape 0 keeps the set time", 0, 0.0, 0.0, 1, 20.0, 200.0},
        {"square wave has no crest", 1, 1.0, 1.0, 1, 20.0, 200.0},
        {"DC has no crest", 2, 1.0, 1.0, 1, 20.0, 200.0},
    };
    for (const Case& c : cases) {
        Host host(48000);
        auto& p = host.p();
        p.dc_coupling.set_plain(1);
        both(p.filter_response_l, p.filter_response_r, 2);
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, 20000);
        both(p.auto_attack_pct_l, p.auto_attack_pct_r, c.auto_attack);
        both(p.auto_release_pct_l, p.auto_release_pct_r, c.auto_release);
        both(p.attack_mode_l, p.attack_mode_r, c.attack_mode);
        host.reset();
        const std::size_t n = 48000 * 2;
        std::vector<double> x(n, 0.5);
        if (c.wave == 0) x = sine(1000, 0.5, 48000, n);
        if (c.wave == 1)
            for (std::size_t i = 0; i < n; ++i) x[i] = (i / 1200) % 2 ? -0.5 : 0.5;
        host.run(layout0(x, x));
        EXPECT_NEAR(host.meter(meters::k_attack_time_l), c.want_attack_ms, 0.01 * c.want_attack_ms)
            << c.what;
        EXPECT_NEAR(host.meter(meters::k_release_time_l), c.want_release_ms,
                    0.01 * c.want_release_ms)
            << c.what;
        EXPECT_NEAR(host.meter(meters::k_attack_time_l + 1), c.want_attack_ms,
                    0.01 * c.want_attack_ms)
            << c.what;
    }
}

// The gain of a DC main signal while the external sidechain steps from
// 0.5 (24 dB over -30) to 0.001 (silent for the detector): attack and release
// are timed on the output alone, which the main signal's steady level keeps
// free of the cascades' step response. Tolerance: 1 % of the time plus two
// samples (the detector filter's lag and the one-sample grid).
TEST(GoldenBallistics, AttackAndReleaseReach63PercentInTheirTimes) {
    struct Case {
        double rate;
        double factor_index;
        double attack_ms, attack_mode;
        double release_ms, release_mode;
        double want_attack_ms, want_release_ms;
    };
    // clang-format off
    const Case cases[] = {
        {48000, 3, 1.0, 1, 20.0, 1, 1.0, 20.0},       // 8x
        {48000, 1, 5.0, 1, 500.0, 1, 5.0, 500.0},     // 2x
        {48000, 2, 100.0, 1, 50.0, 0, 100.0, 500.0},  // 4x, release x10
        {48000, 0, 0.5, 0, 2000.0, 1, 5.0, 2000.0},   // attack x10
        {44100, 1, 10.0, 1, 100.0, 1, 10.0, 100.0},  {96000, 2, 2.0, 1, 30.0, 1, 2.0, 30.0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Host host(c.rate);
        auto& p = host.p();
        dc_detector(p);
        p.sidechain_feed_source.set_plain(1);
        both(p.feed_mix_pct_l, p.feed_mix_pct_r, 0);
        both(p.ratio_pct_l, p.ratio_pct_r, 0.751);
        both(p.attack_time_ms_l, p.attack_time_ms_r, c.attack_ms);
        both(p.attack_mode_l, p.attack_mode_r, c.attack_mode);
        both(p.release_time_ms_l, p.release_time_ms_r, c.release_ms);
        both(p.release_mode_l, p.release_mode_r, c.release_mode);
        // A lower detector corner keeps the sidechain cascade's ringing at
        // the step out of the release stage's peak hold.
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, 5000);
        p.oversampling.set_plain(c.factor_index);
        host.reset();
        const double per_ms = c.rate / 1000.0;
        const auto pre = static_cast<std::size_t>(0.05 * c.rate);
        const auto high = static_cast<std::size_t>(
                              std::fmax(c.want_attack_ms * 12, c.want_release_ms * 4) * per_ms) +
                          pre;
        const auto low = static_cast<std::size_t>(c.want_release_ms * 6 * per_ms) + pre;
        const std::size_t n = pre + high + low;
        std::vector<double> sc(n, 0.001);
        for (std::size_t i = pre; i < pre + high; ++i) sc[i] = 0.5;
        const double main = 0.1;
        const auto out =
            host.run({std::vector<double>(n, main), std::vector<double>(n, main), sc, sc});

        Curve curve;
        curve.ratio = 0.751;
        const double full = reduction(curve, db(0.5), 0.0);
        auto gain_db = [&](std::size_t i) { return db(out[0][i] / main); };
        ASSERT_NEAR(gain_db(pre - 1), 0.0, 1e-4) << "no reduction before the step";
        ASSERT_NEAR(-gain_db(pre + high - 1), full, 0.02);
        // Each stage is timed from its onset (the first sample past 0.5 % of
        // the change), so the cascades' group delay at higher factors drops
        // out; the exponential needs 0.005 of its time to get there.
        auto first = [&](std::size_t from, auto pred) {
            while (from < n && !pred(-gain_db(from))) ++from;
            return from;
        };
        const std::size_t a0 = first(pre, [&](double r) { return r > 0.005 * full; });
        const std::size_t a63 =
            first(pre, [&](double r) { return r >= (1.0 - std::exp(-1.0)) * full; });
        const double a_tol = 0.01 * c.want_attack_ms * per_ms + 2.0;
        EXPECT_NEAR(static_cast<double>(a63 - a0), c.want_attack_ms * per_ms * (1.0 - 0.005), a_tol)
            << "attack at " << c.rate << " Hz, factor index " << c.factor_index;
        EXPECT_LE(static_cast<double>(a0 - pre), 8.0 + 0.006 * c.want_attack_ms * per_ms)
            << "onset lag at factor index " << c.factor_index;
        const std::size_t r0 =
            first(pre + high, [&](double r) { return r < (1.0 - 0.005) * full; });
        const std::size_t r37 =
            first(pre + high, [&](double r) { return r <= std::exp(-1.0) * full; });
        EXPECT_NEAR(static_cast<double>(r37 - r0), c.want_release_ms * per_ms * (1.0 - 0.005),
                    0.01 * c.want_release_ms * per_ms + 2.0)
            << "release at " << c.rate << " Hz, factor index " << c.factor_index;
    }
}

}  // namespace
}  // namespace gyrastel::golden
