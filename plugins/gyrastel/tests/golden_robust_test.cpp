// Golden behaviour of the engine at its limits, through the host path:
// every oversampling factor and quality against 1x, aliasing of the input
// clipper, silence, denormals and DC at high factors with every stage
// active, non-finite device samples, and parameter events with values no
// control produces at the lowest and highest device rates.

#include <gyrastel/engine_meters.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "golden_rig.hpp"

namespace gyrastel::golden {
namespace {

using quelm_core::EventBody;

// The heavy setting of the benchmark: auto knee and auto times, lookahead
// 20 ms, warm stage, feedback delay modulated by the envelope, filter
// modulation by the crest factor, Sum/Diff routing, half feedback.
void make_heavy(GyrastelParams& p) {
    both(p.knee_mode_l, p.knee_mode_r, 2);
    both(p.auto_attack_pct_l, p.auto_attack_pct_r, 1);
    both(p.auto_release_pct_l, p.auto_release_pct_r, 1);
    p.lookahead.set_plain(6);
    both(p.warm_mode_l, p.warm_mode_r, 0);
    both(p.feedback_delay_mode_l, p.feedback_delay_mode_r, 5);
    both(p.feedback_auto_mod_pct_l, p.feedback_auto_mod_pct_r, 50);
    both(p.filter_freq_mod_mode_l, p.filter_freq_mod_mode_r, 2);
    both(p.filter_freq_mod_pct_l, p.filter_freq_mod_pct_r, 50);
    p.routing_mode.set_plain(1);
    both(p.feed_mix_pct_l, p.feed_mix_pct_r, 0.5);
}

TEST(GoldenOversampling, EveryFactorAndQualityKeepsA1kHzSine) {
    // Within 0.1 dB of the 1x level (the cascades' passband is flat to
    // 1e-7 dB; the margin is for the measurement window).
    const double rates[] = {44100, 96000};
    for (double rate : rates) {
        const std::size_t n = static_cast<std::size_t>(rate / 4);
        const auto x = sine(1000, 0.5, rate, n);
        double ref = 0.0;
        for (double quality : {0.0, 2.0}) {
            for (double factor = 0; factor <= 6; ++factor) {
                Host host(rate);
                make_neutral(host.p());
                host.p().oversampling.set_plain(factor);
                host.p().oversampling_quality.set_plain(quality);
                host.reset();
                const auto out = host.run(layout0(x, x));
                ASSERT_TRUE(all_finite(out));
                const std::size_t from = n / 2, len = static_cast<std::size_t>(rate / 1000) * 100;
                const double level =
                    db(tone_amplitude(out[0], 1000, rate, from, std::min(len, n - from)));
                if (factor == 0 && quality == 0.0) ref = level;
                EXPECT_NEAR(level, ref, 0.1)
                    << rate << " Hz, quality " << quality << ", factor " << factor;
            }
        }
    }
}

// Energy folded below Nyquist by the input clipper (input gain +10 dB drives
// a 0.9 sine to 2.85, deep into its slope-1/3 part; the overload curve
// bends it further) relative to the fundamental. The tone is 4.3 kHz: no odd
// harmonic falls in the last halfband's transition band (21.6 to 26.4 kHz),
// where no cascade can remove it, so every folded component is one that
// oversampling must remove. The bins are the folded odd harmonics up to the
// 99th that coincide with no harmonic of their own.
double clipper_alias_db(double factor, double quality) {
    constexpr double rate = 48000, tone = 4300;
    Host host(rate);
    auto& p = host.p();
    make_neutral(p);
    both(p.input_gain_db_l, p.input_gain_db_r, 10);
    both(p.ratio_pct_l, p.ratio_pct_r, 0);  // slope ~1: no gain change
    p.oversampling.set_plain(factor);
    p.oversampling_quality.set_plain(quality);
    host.reset();
    const std::size_t n = 9600;  // the second half holds 430 periods
    const auto x = sine(tone, 0.9, rate, n);
    const auto out = host.run(layout0(x, x));
    const double fund = tone_amplitude(out[0], tone, rate, n / 2, n / 2);
    std::vector<double> bins;
    for (int k = 3; k < 100; k += 2) {
        const double h = k * tone;
        if (h < rate / 2) continue;
        const double folded = std::fabs(h - rate * std::round(h / rate));
        bool own = false;
        for (int m = 1; m * tone < rate / 2; m += 2) own = own || std::fabs(folded - m * tone) < 50;
        for (double b : bins) own = own || std::fabs(folded - b) < 1;
        if (!own && folded > 100) bins.push_back(folded);
    }
    double alias = 0.0;
    for (double hz : bins) {
        const double a = tone_amplitude(out[0], hz, rate, n / 2, n / 2);
        alias += a * a;
    }
    return 10.0 * std::log10(alias) - 20.0 * std::log10(fund);
}

TEST(GoldenOversampling, HigherFactorsRemoveTheClippersAliasing) {
    const double at1 = clipper_alias_db(0, 1);
    ASSERT_GT(at1, -40.0) << "the clipper must alias at 1x for the test to mean anything";
    struct Case {
        double factor, quality, below_db;
    };
    // Limits (measured -48, -76, -91, -122 dB at 2x, 4x, 8x, 16x and up,
    // Standard): 2x leaves the harmonics that fold twice; from 16x every
    // folded harmonic lies deep in the cascades' stopband.
    const Case cases[] = {{1, 1, -40},  {2, 1, -65}, {3, 1, -80}, {4, 1, -105}, {5, 1, -105},
                          {6, 1, -105}, {3, 0, -80}, {3, 2, -80}, {6, 2, -130}};
    for (const Case& c : cases) {
        const double a = clipper_alias_db(c.factor, c.quality);
        EXPECT_LT(a, c.below_db) << "factor index " << c.factor << ", quality " << c.quality
                                 << " (1x: " << at1 << " dB)";
    }
}

TEST(GoldenHostBlocks, OutputDoesNotDependOnHowTheHostCutsBlocks) {
    // Everything the engine does per block (modes, tempo, taps, the tuning
    // step of a style-None smoother) is constant on a steady setting, and
    // every state runs per sample, so device blocks of any length, and
    // splits at value events that change nothing, give the same output bit
    // for bit.
    struct Case {
        double factor;
        bool heavy;
    };
    const Case cases[] = {{0, false}, {0, true}, {2, true}, {6, true}};
    for (const Case& c : cases) {
        const std::size_t n = c.factor >= 6 ? 3000 : 12000;
        auto x = noise(n, 0.6, 50);
        auto y = noise(n, 0.6, 51);
        for (std::size_t i = n / 3; i < n / 2; ++i) {
            x[i] *= 0.05;
            y[i] *= 0.05;
        }
        const Channels in = {x, y, noise(n, 0.3, 52), noise(n, 0.3, 53)};
        Channels ref;
        for (std::size_t block : {512, 1, 37, 4096, 0}) {
            Host host(48000);
            if (c.heavy) make_heavy(host.p());
            host.p().oversampling.set_plain(c.factor);
            host.reset();
            std::vector<TimedEvent> events;
            if (block == 0) {
                // 512-frame blocks split by value events that set what is
                // already set.
                const auto& p = host.p();
                for (std::size_t at = 45; at < n; at += 301)
                    events.push_back({at, EventBody::param_value(p.threshold_db_l.info().id,
                                                                 p.threshold_db_l.value())});
                block = 512;
            }
            const auto out = host.run(in, 2, events, block);
            if (ref.empty()) {
                ref = out;
                continue;
            }
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(out[ch][i], ref[ch][i])
                        << "block " << block << ", factor index " << c.factor << ", heavy "
                        << c.heavy << ", ch " << ch << " at " << i;
        }
    }
}

TEST(GoldenSilence, SilenceInSilenceOutAtEveryStage) {
    for (double factor : {0.0, 6.0}) {
        for (bool heavy : {false, true}) {
            Host host(48000);
            if (heavy) make_heavy(host.p());
            host.p().oversampling.set_plain(factor);
            host.reset();
            const std::vector<double> z(factor > 0 ? 4800 : 48000, 0.0);
            const auto out = host.run({z, z, z, z});
            for (const auto& ch : out)
                for (double v : ch) ASSERT_EQ(v, 0.0) << "factor " << factor << " heavy " << heavy;
            for (std::uint32_t id = meters::k_first; id < meters::k_first + 0x38; ++id)
                ASSERT_EQ(host.meter(id), 0.0f) << std::hex << id;
        }
    }
}

TEST(GoldenSilence, TailsDecayWithoutDenormalsOrDc) {
    // A DC offset under noise for 2 s, then 4 s of silence, every stage
    // active and DC coupling off: the signal part carries no DC, the tail
    // holds no subnormal sample and falls under -120 dBFS.
    for (double factor : {0.0, 3.0}) {
        Host host(48000);
        make_heavy(host.p());
        host.p().oversampling.set_plain(factor);
        host.reset();
        auto x = noise(48000 * 2, 0.2, 21);
        for (double& v : x) v += 0.3;
        auto y = noise(48000 * 2, 0.2, 22);
        for (double& v : y) v -= 0.2;
        x.resize(48000 * 6, 0.0);
        y.resize(48000 * 6, 0.0);
        const auto out = host.run(layout0(x, y));
        for (std::size_t ch = 0; ch < 2; ++ch) {
            double mean = 0.0;
            for (std::size_t i = 48000; i < 48000 * 2; ++i) mean += out[ch][i];
            mean /= 48000.0;
            EXPECT_LT(std::fabs(mean), 2e-3) << "DC, factor " << factor << " channel " << ch;
            for (double v : out[ch]) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << factor;
            double tail = 0.0;
            for (std::size_t i = 48000 * 5; i < 48000 * 6; ++i)
                tail = std::fmax(tail, std::fabs(out[ch][i]));
            EXPECT_LT(tail, 1e-6) << "tail, factor " << factor << " channel " << ch;
        }
    }
}

TEST(GoldenBadInput, NonFiniteSamplesCountAsSilence) {
    // A device sample that is NaN or infinite enters the plugin as 0: the
    // whole output equals that of the same stream with 0 there, bit for bit,
    // and stays finite afterwards.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::size_t inputs, outputs, channel;
        double bad;
        double factor;
        std::size_t block = 512;  // odd blocks leave chunks of odd lengths
    };
    const Case cases[] = {{4, 2, 0, nan, 0},      {4, 2, 1, inf, 2},      {4, 2, 2, -inf, 0},
                          {4, 2, 3, nan, 2},      {3, 2, 0, inf, 0},      {3, 1, 2, nan, 2},
                          {3, 1, 0, -inf, 0},     {4, 2, 0, nan, 0, 509}, {4, 2, 3, inf, 1, 509},
                          {3, 1, 1, -inf, 0, 509}};
    for (const Case& c : cases) {
        Channels clean(c.inputs);
        for (std::size_t ch = 0; ch < c.inputs; ++ch)
            clean[ch] = noise(6000, 0.5, static_cast<unsigned>(30 + ch));
        Channels dirty = clean;
        // Bad samples in every lane of a vector, and (4580 with 509-frame
        // blocks) in the odd sample at the end of a chunk.
        for (std::size_t at : {100u, 102u, 1500u, 1501u, 4000u, 4003u, 4580u}) {
            clean[c.channel][at] = 0.0;
            dirty[c.channel][at] = c.bad;
        }
        Channels outs[2];
        for (int k = 0; k < 2; ++k) {
            Host host(48000);
            make_heavy(host.p());
            host.p().sidechain_feed_source.set_plain(c.channel >= 2 ? 1 : 0);
            host.p().oversampling.set_plain(c.factor);
            host.reset();
            outs[k] = host.run(k == 0 ? clean : dirty, c.outputs, {}, c.block);
            for (std::uint32_t id = meters::k_first; id < meters::k_first + meters::k_count; ++id)
                ASSERT_TRUE(std::isfinite(host.meter(id))) << std::hex << id;
        }
        ASSERT_TRUE(all_finite(outs[1])) << c.inputs << "/" << c.outputs << " ch " << c.channel;
        for (std::size_t ch = 0; ch < c.outputs; ++ch)
            for (std::size_t i = 0; i < outs[0][ch].size(); ++i)
                ASSERT_EQ(outs[0][ch][i], outs[1][ch][i])
                    << c.inputs << "/" << c.outputs << " ch " << c.channel << " at " << i;
    }
}

TEST(GoldenBadInput, WildParameterEventsAtExtremeRates) {
    // Seeded streams of value events for random parameters with values no
    // control produces (NaN, infinities, huge, negative, past the last
    // variant), at random frames, on a loud signal at the lowest and
    // highest device rates: no crash, every output sample and meter finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double wild[] = {nan, inf, -inf, 1e300, -1e300, -1, 7, 6, 149, 1e9, 0.5, 3, 0, 1, 2};
    for (double rate : {8000.0, 384000.0}) {
        Host host(rate);
        host.reset();
        const auto& infos = host.p().param_infos();
        std::mt19937 gen(static_cast<unsigned>(rate));
        std::uniform_int_distribution<std::size_t> which(0, infos.size() - 1);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(wild) - 1);
        const std::size_t n = 8192;
        std::uniform_int_distribution<std::size_t> frame(0, n - 1);
        std::vector<TimedEvent> events;
        for (int i = 0; i < 400; ++i) {
            const auto& info = infos[which(gen)];
            // The factor stays low so that 384 kHz keeps the test short;
            // its own wild values are in the second half.
            if (info.id == host.p().oversampling.info().id) continue;
            events.push_back({frame(gen), EventBody::param_value(info.id, wild[pick(gen)])});
        }
        const auto osc = host.p().oversampling.info().id;
        for (double v : {nan, 1e9, -3.0, 2.0})
            events.push_back({n / 2 + static_cast<std::size_t>(v == 2.0) * 1000,
                              EventBody::param_value(osc, v)});
        auto x = noise(n, 1.0, 40);
        const auto out = host.run({x, x, x, x}, 2, events, 256);
        EXPECT_TRUE(all_finite(out)) << rate;
        for (std::uint32_t id = meters::k_first; id < meters::k_first + meters::k_count; ++id)
            EXPECT_TRUE(std::isfinite(host.meter(id))) << std::hex << id << " at " << rate;
    }
}

}  // namespace
}  // namespace gyrastel::golden
