// Golden behaviour of the engine's signal path through the host path:
// lookahead latency at several rates and Lookahead changes mid-stream, the
// feedback tap of the three sync modes timed on the signal it delays, the
// detector filter's exact response, and the output stage's worked points.

#include <gyrastel/engine.hpp>
#include <gyrastel/engine_meters.hpp>
#include <velmora-dsp/tempo_division.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string_view>

#include "golden_rig.hpp"

namespace gyrastel::golden {
namespace {

using quelm_core::EventBody;

double f32(double v) {
    return static_cast<double>(static_cast<float>(v));
}
double gain_of_db(double d) {
    return std::exp(d * 0.11512925464970229);
}

// The wet gain's divider law (linear gain of Wet Gain in dB).
double divider_law(double wet_db) {
    const double s = std::clamp((wet_db + 45.0) / 45.0, 0.0, 1.0);
    const double u = std::fmax((1.0 - s) * 10000.0, 0.000001);
    const double sp = std::fmax(s * 10000.0, 0.000001);
    return 1.0 / (1.0 + u / 20000.0 + 2.0 * u / (sp + 113.42501815061514));
}

std::size_t samples_of(double seconds, double rate) {
    return static_cast<std::size_t>(std::round(seconds * rate));
}

constexpr double k_lookahead_s[] = {0.0, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02};

TEST(GoldenLookahead, OutputIsTheInputDelayedByTheLatency) {
    // Tolerance: the neutral chain's wet gain falls 3e-10 short of 1.
    struct Case {
        double rate;
        double index;
        std::size_t latency;
    };
    const Case cases[] = {{48000, 6, 960}, {8000, 6, 160},  {384000, 6, 7680},
                          {44100, 1, 22},  {96000, 5, 960}, {48000, 2, 48}};
    for (const Case& c : cases) {
        Host host(c.rate);
        make_neutral(host.p());
        host.p().lookahead.set_plain(c.index);
        host.reset();
        EXPECT_EQ(host.wrapper().engine().latency(), c.latency) << c.rate;
        const auto x = noise(c.latency * 3 + 1500, 0.4, 5);
        const auto out = host.run(layout0(x, x), 2, {}, 480);
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double want = i < c.latency ? 0.0 : x[i - c.latency];
            worst = std::fmax(worst, std::fabs(out[0][i] - want) + std::fabs(out[1][i] - want));
        }
        EXPECT_LT(worst, 1e-9) << c.rate << " Hz, index " << c.index;
    }
}

TEST(GoldenLookahead, ChangeTakesEffectAtTheEventWithoutCrossfade) {
    // The line is written at every sample whatever the setting, so the new
    // delay reads real history at once: the output jumps from x[n - old] to
    // x[n - new] at the event's frame, which the driver splits at.
    struct Case {
        double from, to;
    };
    const Case cases[] = {{0, 6}, {6, 4}, {4, 0}, {1, 5}};
    const double rate = 48000;
    const std::size_t at = 5120 + 300;  // inside the eleventh device block
    for (const Case& c : cases) {
        Host host(rate);
        make_neutral(host.p());
        host.p().lookahead.set_plain(c.from);
        host.reset();
        const auto x = noise(12000, 0.4, 9);
        const auto id = host.p().lookahead.info().id;
        const auto out = host.run(layout0(x, x), 2, {{at, EventBody::param_value(id, c.to)}});
        const std::size_t d0 = samples_of(k_lookahead_s[static_cast<int>(c.from)], rate);
        const std::size_t d1 = samples_of(k_lookahead_s[static_cast<int>(c.to)], rate);
        double worst = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const std::size_t d = i < at ? d0 : d1;
            const double want = i < d ? 0.0 : x[i - d];
            worst = std::fmax(worst, std::fabs(out[0][i] - want));
        }
        EXPECT_LT(worst, 1e-9) << c.from << " -> " << c.to;
        EXPECT_EQ(host.wrapper().engine().latency(), d1) << c.from << " -> " << c.to;
    }
}

std::size_t division_index(std::string_view label) {
    const auto& labels = velmora_dsp::k_tempo_division_labels;
    return static_cast<std::size_t>(std::find(labels.begin(), labels.end(), label) -
                                    labels.begin());
}

// Feed Mix 0 and Attack Mode Bypass: the detector hears only the wet output
// fed back through the tap, so a burst is first reduced exactly one tap
// (plus the one sample the feedback value waits) after it enters. Tolerance:
// one sample for the onset, half a sample for the tap-time meter.
TEST(GoldenFeedbackTap, SyncModesDelayTheDetectorFeed) {
    struct Case {
        const char* what;
        double rate;
        double sync_mode;  // 0 Free, 1 Host, 2 Pitch
        double time_ms;
        std::size_t division;
        double pitch_index;
        double tuning;
        double tempo;
        bool playing;
        double pitch_shift;
        double want_ms;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t d16 = division_index("1/16"), d8 = division_index("1/8"),
                      d41 = division_index("4/1");
    const Case cases[] = {
        {"free 10 ms", 48000, 0, 10, d8, 48, 440, 120, false, 0, 10.0},
        {"free 2000 ms, the range's top", 48000, 0, 2000, d8, 48, 440, 120, false, 0, 2000.0},
        {"host 1/16 at 150 BPM", 48000, 1, 20, d16, 48, 440, 150, true, 0, 100.0},
        {"host 1/8, tempo NaN counts as 120", 48000, 1, 20, d8, 48, 440, nan, true, 0, 250.0},
        {"host 4/1 at 11 BPM limited to 32 s", 8000, 1, 20, d41, 48, 440, 11, true, 0, 32000.0},
        {"host 1/16 at 150 BPM after the glide from 120", 48000, 1, 20, d16, 48, 440, 150, true,
         100, 100.0},
        {"pitch A4 at 440 Hz", 48000, 2, 20, d8, 39, 440, 120, false, 0, 1000.0 / 440.0},
        {"pitch A5 at 400 Hz", 48000, 2, 20, d8, 27, 400, 120, false, 0, 1000.0 / 800.0},
        {"pitch C-4", 48000, 2, 20, d8, 144, 440, 120, false, 0,
         1000.0 / (440.0 * std::pow(2.0, -105.0 / 12.0))},
        {"pitch C8", 48000, 2, 20, d8, 0, 440, 120, false, 0,
         1000.0 / (440.0 * std::pow(2.0, 39.0 / 12.0))},
    };
    ASSERT_LT(d41, velmora_dsp::k_tempo_division_count);
    for (const Case& c : cases) {
        Host host(c.rate);
        auto& p = host.p();
        p.dc_coupling.set_plain(1);
        both(p.filter_response_l, p.filter_response_r, 2);
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, 20000);
        both(p.output_gain_mode_l, p.output_gain_mode_r, 0);
        both(p.output_gain_db_l, p.output_gain_db_r, 0);
        both(p.feed_mix_pct_l, p.feed_mix_pct_r, 0);
        both(p.attack_mode_l, p.attack_mode_r, 2);
        both(p.feedback_delay_mode_l, p.feedback_delay_mode_r, 1);
        both(p.feedback_delay_sync_mode_l, p.feedback_delay_sync_mode_r, c.sync_mode);
        both(p.feedback_delay_time_ms_l, p.feedback_delay_time_ms_r, c.time_ms);
        both(p.feedback_delay_division_l, p.feedback_delay_division_r,
             static_cast<double>(c.division));
        both(p.feedback_delay_pitch_l, p.feedback_delay_pitch_r, c.pitch_index);
        both(p.feedback_pitch_amount_l, p.feedback_pitch_amount_r, c.pitch_shift);
        p.master_tuning_hz.set_plain(c.tuning);
        host.transport.tempo = c.tempo;
        host.transport.playing = c.playing ? 1 : 0;
        host.reset();
        const std::size_t tap = samples_of(c.want_ms * 0.001, c.rate);
        const std::size_t burst = samples_of(1.0, c.rate);
        const std::size_t n = burst + tap + 600;
        std::vector<double> x(n, 0.001);
        for (std::size_t i = burst; i < n; ++i) x[i] = 0.5;
        const auto out = host.run(layout0(x, x));
        std::size_t onset = burst;
        while (onset < n && std::fabs(out[0][onset] / x[onset] - 1.0) < 1e-6) ++onset;
        EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(burst + tap + 1), 1.0)
            << c.what;
        EXPECT_NEAR(host.meter(meters::k_feedback_ms_l), c.want_ms,
                    0.5e3 / c.rate + 1e-4 * c.want_ms)
            << c.what;
    }
}

// One-pole detector filter with c = exp(-2 pi f / R): lowpass (1 - c) /
// (1 - c z^-1), highpass 1 - lowpass, bandpass the lowpass of the highpass.
double response(int kind, double fc, double tone, double rate) {
    const double c = std::exp(-6.283185307179586 * fc / rate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * k_pi * tone / rate);
    const std::complex<double> lp = (1.0 - c) / (1.0 - c * z1);
    const std::complex<double> hp = 1.0 - lp;
    return std::abs(kind == 2 ? lp : (kind == 0 ? hp : lp * hp));
}

TEST(GoldenDetectorFilter, FrequencyFromFreqNotePitchTrackAndLimits) {
    // The RMS detector over 500 ms measures the band's mean power, which the
    // detector-level meter shows: A^2 |H|^2 / 2 of a sine. Tolerance 0.005
    // dB covers the RMS ripple and the meter's 32-bit value.
    struct Case {
        const char* what;
        double factor_index;
        int response;  // 0 Highpass, 1 Bandpass, 2 Lowpass
        bool track;
        double freq, note, tuning;
        int note_on;  // -1 none
        double tone;
        double want_fc;
    };
    const Case cases[] = {
        {"lowpass at its frequency", 0, 2, false, 1000, 57, 440, -1, 1000, 1000},
        {"highpass 20 Hz passes 1 kHz", 0, 0, false, 20, 57, 440, -1, 1000, 20},
        {"lowpass 20 Hz removes 1 kHz", 0, 2, false, 20, 57, 440, -1, 1000, 20},
        {"bandpass", 0, 1, false, 2000, 57, 440, -1, 1000, 2000},
        {"pitch track A4", 0, 2, true, 20, 57, 440, -1, 440, 440},
        {"pitch track A4, note 72", 0, 2, true, 20, 57, 440, 72, 440, 880},
        {"pitch track A5 at 400 Hz", 0, 2, true, 20, 69, 400, -1, 800, 800},
        {"pitch track C0 limited to 20 Hz", 0, 0, true, 20, 0, 440, -1, 100, 20},
        {"freq 15 kHz, note 72: limited to 20 kHz", 0, 2, false, 15000, 57, 440, 72, 10000, 20000},
        {"freq 1 kHz, note 48: an octave down", 0, 2, false, 1000, 57, 440, 48, 1000, 500},
        {"lowpass at 4x", 2, 2, false, 1000, 57, 440, -1, 1000, 1000},
    };
    const double rate = 48000, amp = 0.5;
    for (const Case& c : cases) {
        Host host(rate);
        auto& p = host.p();
        p.dc_coupling.set_plain(1);
        both(p.gain_computer_input_l, p.gain_computer_input_r, 2);
        both(p.rms_time_ms_l, p.rms_time_ms_r, 500);
        both(p.filter_response_l, p.filter_response_r, c.response);
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, c.freq);
        both(p.filter_note_l, p.filter_note_r, c.note);
        p.filter_pitch_track.set_plain(c.track ? 1 : 0);
        p.master_tuning_hz.set_plain(c.tuning);
        p.oversampling.set_plain(c.factor_index);
        host.reset();
        std::vector<TimedEvent> events;
        if (c.note_on >= 0)
            events.push_back({0, EventBody::note_on(0, static_cast<std::uint8_t>(c.note_on), 100)});
        const auto x = sine(c.tone, amp, rate, 48000 * 4);
        host.run(layout0(x, x), 2, events);
        const double big_r = rate * std::exp2(c.factor_index);
        const double h = response(c.response, c.want_fc, c.tone, big_r);
        const double want = 10.0 * std::log10(amp * amp * h * h / 2.0);
        EXPECT_NEAR(host.meter(meters::k_detector_level_l), want, 0.005) << c.what;
        EXPECT_NEAR(host.meter(meters::k_detector_level_l + 1), want, 0.005) << c.what;
    }
}

TEST(GoldenRouting, DetectorHearsTheDocumentedChannels) {
    // DC levels on every input channel (0.5, 0.1, 0.05, 0.02) and a detector
    // that measures the DC level itself (Lowpass 20 kHz, Magnitude): the
    // detector-level meters name the channel, or the mid and side, each
    // side listens to. Sum/Diff decodes the side from the original samples
    // (L - R), also for the sidechain, and is never used on a mono block.
    struct Case {
        const char* what;
        std::size_t inputs, outputs;
        double routing;  // 0 Stereo, 1 Sum/Diff
        bool external;   // Ext (In 3/4) with Feed Mix 0, else the input (Feed Mix 1)
        double want_l, want_r;
    };
    const Case cases[] = {
        {"stereo input", 4, 2, 0, false, 0.5, 0.1},
        {"sum/diff input", 4, 2, 1, false, 0.3, 0.4},
        {"stereo sidechain", 4, 2, 0, true, 0.05, 0.02},
        {"sum/diff sidechain", 4, 2, 1, true, 0.035, 0.03},
        {"layout 1: sidechain is channels 1 and 2", 3, 2, 0, true, 0.1, 0.05},
        {"layout 1: sum/diff ignored when mono", 3, 2, 1, false, 0.5, 0.5},
        {"layout 2: main on both sides", 3, 1, 0, false, 0.5, 0.5},
        {"two inputs, mono out: channel 1 on both", 2, 1, 0, true, 0.1, 0.1},
        {"two inputs, stereo: no sidechain", 2, 2, 0, true, 0.0, 0.0},
        {"one input: no sidechain", 1, 2, 0, true, 0.0, 0.0},
    };
    const double level[] = {0.5, 0.1, 0.05, 0.02};
    auto want_db = [](double a) { return a == 0.0 ? -120.0 : 20.0 * std::log10(a); };
    for (const Case& c : cases) {
        Host host(48000);
        auto& p = host.p();
        p.dc_coupling.set_plain(1);
        both(p.filter_response_l, p.filter_response_r, 2);
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, 20000);
        p.routing_mode.set_plain(c.routing);
        p.sidechain_feed_source.set_plain(c.external ? 1 : 0);
        both(p.feed_mix_pct_l, p.feed_mix_pct_r, c.external ? 0 : 1);
        host.reset();
        Channels in;
        for (std::size_t ch = 0; ch < c.inputs; ++ch) in.emplace_back(2048, level[ch]);
        host.run(in, c.outputs);
        EXPECT_NEAR(host.meter(meters::k_detector_level_l), want_db(c.want_l), 1e-3) << c.what;
        EXPECT_NEAR(host.meter(meters::k_detector_level_l + 1), want_db(c.want_r), 1e-3) << c.what;
    }
}

TEST(GoldenModulation, SourcesMoveTheFeedbackTap) {
    // Tap = clamp(exp(s x depth + ln base), 0.2, 32000) ms, depth = Auto Mod
    // / 100 x ln 10000, with the sources of a steady signal: peak and RMS
    // (10 log10(power) + 60) / 60, crest ln(crest^2) / ln 400, envelope
    // |G| / 24. The meter shows the tap's time; tolerance 0.1 % (32-bit
    // meter, the sine's peak droop).
    struct Case {
        const char* what;
        double mode;  // 1 Manual, 2 Crest, 3 Peak, 4 RMS, 5 Envelope
        double auto_mod;
        bool sine_wave;
        double amp;
        double base_ms;
        double source;  // the expected source value
    };
    const double over = 10.0 * (1.0 - (1.001 - 0.75));  // G of 10 dB over at slope 1/(1.001-0.75)
    const Case cases[] = {
        {"manual ignores the source", 1, 50, false, 0.1, 10, 0.0},
        {"peak of DC at -20 dB", 3, 50, false, 0.1, 10, 40.0 / 60.0},
        {"rms of DC at -20 dB", 4, 50, false, 0.1, 10, 40.0 / 60.0},
        {"crest of DC is 0", 2, 100, false, 0.1, 10, 0.0},
        {"crest of a sine", 2, 100, true, 0.5, 10, std::log(2.0) / std::log(400.0)},
        {"peak of a sine at -6 dB", 3, 30, true, 0.5, 40, (20.0 * std::log10(0.5) + 60.0) / 60.0},
        {"envelope of 10 dB over -30", 5, 50, false, 0.1, 10, over / 24.0},
        {"negative depth to the 0.2 ms floor", 3, -100, false, 0.1, 10, 40.0 / 60.0},
        {"full depth to the 32 s ceiling", 3, 100, false, 1.0, 10, 1.0},
        {"no depth: the base time", 3, 0, false, 0.1, 10, 0.0},
    };
    for (const Case& c : cases) {
        Host host(48000);
        auto& p = host.p();
        p.dc_coupling.set_plain(1);
        both(p.filter_response_l, p.filter_response_r, 2);
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, 20000);
        both(p.feedback_delay_mode_l, p.feedback_delay_mode_r, c.mode);
        both(p.feedback_auto_mod_pct_l, p.feedback_auto_mod_pct_r, c.auto_mod);
        both(p.feedback_delay_time_ms_l, p.feedback_delay_time_ms_r, c.base_ms);
        both(p.feedback_pitch_amount_l, p.feedback_pitch_amount_r, 0);
        host.reset();
        const std::size_t n = 48000 * 3;
        const auto x = c.sine_wave ? sine(1000, c.amp, 48000, n) : std::vector<double>(n, c.amp);
        host.run(layout0(x, x));
        const double depth = c.auto_mod / 100.0 * std::log(10000.0);
        const double want =
            std::clamp(std::exp(c.source * depth + std::log(c.base_ms)), 0.2, 32000.0);
        EXPECT_NEAR(host.meter(meters::k_feedback_ms_l), want, 1e-3 * want) << c.what;
        EXPECT_NEAR(host.meter(meters::k_feedback_ms_l + 1), want, 1e-3 * want) << c.what;
    }
}

// One DC tracker: tracker := x + (tracker - x) a, output x - tracker; a one
// pole at 1.592 Hz, a = exp(-10.002831009029903 / R).
struct DcBlocker {
    double a, state = 0.0;
    double operator()(double x) {
        state = x + (state - x) * a;
        return x - state;
    }
};

TEST(GoldenDcCoupling, OffBlocksDcWithEachPathsTrackers) {
    // DC coupling off on a chain without gain change: the input tracker
    // blocks the main signal; the wet path adds the output tracker and the
    // wet candidate's own, the rest candidate its own, the mix candidate its
    // own after the mix is formed. Reference: the same trackers run here on
    // an offset sine; tolerance 1e-9 (the wet gain's 3e-10 shortfall).
    struct Case {
        const char* what;
        double mode;  // Diff Mix Mode: 0 Dry, 1 Mix, 2 Wet
    };
    const Case cases[] = {{"wet", 2}, {"dry", 0}, {"mix", 1}};
    const double rate = 48000;
    const double wet_gain = divider_law(0.0);
    for (const Case& c : cases) {
        Host host(rate);
        make_neutral(host.p());
        host.p().dc_coupling.set_plain(0);
        both(host.p().diff_mix_mode_l, host.p().diff_mix_mode_r, c.mode);
        host.reset();
        const std::size_t n = 24000;
        auto x = sine(50, 0.2, rate, n);
        for (double& v : x) v += 0.3;
        const auto out = host.run(layout0(x, x));
        const double a = std::exp(-10.002831009029903 / rate);
        DcBlocker input{a}, output{a}, wet_dc{a}, rest_dc{a}, mix_dc{a};
        double worst = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double y = input(x[i]);
            const double wet = output(y) * wet_gain;
            const double wet_c = wet_dc(wet), rest_c = rest_dc(y),
                         mix_c = mix_dc(0.5 * y + 0.5 * wet);
            const double want = c.mode == 2 ? wet_c : (c.mode == 0 ? rest_c : mix_c);
            worst = std::fmax(worst, std::fabs(out[0][i] - want));
        }
        EXPECT_LT(worst, 1e-9) << c.what;
    }
}

TEST(GoldenModulation, SourcesMoveTheDetectorFilter) {
    // DynEq with a Lowpass band: the output is the band, so a small 2 kHz
    // probe tone on a DC level of -20 dB shows the filter's corner. The DC
    // level sets the RMS source near 2/3; the probe's share of the band
    // (which depends on the corner) moves it a little, so the reference
    // solves source and corner together. (The crest source, which the probe
    // itself modulates, is timed on the feedback tap instead.) The
    // corner is clamp(exp(s x depth + ln base), 20, 20000) Hz with depth =
    // Filter Freq Mod / 100 x ln 1000. Tolerance 0.01 dB on the probe.
    struct Case {
        const char* what;
        double mode;  // 0 Off, 1 Manual, 4 RMS, 5 Envelope
        double amount;
        double base_hz;
    };
    const Case cases[] = {
        {"rms up a decade", 4, 50, 200},
        {"rms down a decade", 4, -50, 2000},
        {"limited to 20 kHz", 4, 100, 200},
        {"limited to 20 Hz", 4, -100, 200},
        {"manual uses no source", 1, 50, 200},
        {"off", 0, 50, 200},
        {"envelope without gain change", 5, 100, 200},
    };
    const double rate = 48000, probe = 0.001, level = 0.1;
    for (const Case& c : cases) {
        Host host(rate);
        auto& p = host.p();
        make_neutral(p);
        both(p.filter_function_l, p.filter_function_r, 1);
        both(p.filter_response_l, p.filter_response_r, 2);
        both(p.filter_freq_hz_l, p.filter_freq_hz_r, c.base_hz);
        both(p.filter_freq_mod_mode_l, p.filter_freq_mod_mode_r, c.mode);
        both(p.filter_freq_mod_pct_l, p.filter_freq_mod_pct_r, c.amount);
        host.reset();
        const std::size_t n = 48000 * 2;
        auto x = sine(2000, probe, rate, n);
        for (double& v : x) v += level;
        const auto out = host.run(layout0(x, x));
        const double depth = c.amount / 100.0 * std::log(1000.0);
        double fc = c.base_hz;
        for (int i = 0; i < 50; ++i) {
            const double band = probe * response(2, fc, 2000, rate);
            const double power = level * level + band * band / 2.0;
            double source = 0.0;
            if (c.mode == 4) source = (10.0 * std::log10(power) + 60.0) / 60.0;
            fc = std::clamp(std::exp(source * depth + std::log(c.base_hz)), 20.0, 20000.0);
        }
        const double want = db(probe * response(2, fc, 2000, rate));
        EXPECT_NEAR(db(tone_amplitude(out[0], 2000, rate, n - 4800, 4800)), want, 0.01) << c.what;
        EXPECT_NEAR(db(tone_amplitude(out[1], 2000, rate, n - 4800, 4800)), want, 0.01) << c.what;
    }
}

TEST(GoldenOutputStage, WorkedPoints) {
    // A steady DC level through a chain without gain reduction (threshold 0
    // dB, level below it) and with DC coupling on: the output is the stage's
    // value of the level, exactly.
    struct Case {
        const char* what;
        double input;
        std::function<void(GyrastelParams&)> set;
        double want;
        double tol;
    };
    const double drive6 = gain_of_db(6.0), drive12 = gain_of_db(12.0);
    const double k3 = gain_of_db(f32(20.0 * std::log10(6.0)));
    auto overload = [](double t) {
        return std::fabs(t) <= 1 ? t : std::copysign(1.0 + std::tanh(std::fabs(t) - 1.0), t);
    };
    auto gain = [](double db_value) {
        return [db_value](GyrastelParams& p) {
            both(p.output_gain_db_l, p.output_gain_db_r, db_value);
        };
    };
    auto wet = [](double db_value) {
        return [db_value](GyrastelParams& p) { both(p.wet_gain_db_l, p.wet_gain_db_r, db_value); };
    };
    auto warm = [](double mode, double blend, double drive_db) {
        return [=](GyrastelParams& p) {
            both(p.warm_mode_l, p.warm_mode_r, mode);
            both(p.warm_blend_l, p.warm_blend_r, blend);
            both(p.warm_gain_db_l, p.warm_gain_db_r, drive_db);
        };
    };
    const Case cases[] = {
        {"gained 3.0 leaves the overload curve at 1 + tanh(2)", 0.5, gain(20.0 * std::log10(6.0)),
         overload(0.5 * k3), 1e-9},
        {"documented 1.964", 0.5, gain(20.0 * std::log10(6.0)), 1.964, 5e-4},
        {"negative side of the curve", -0.5, gain(20.0 * std::log10(6.0)), -overload(0.5 * k3),
         1e-9},
        {"0.5 stays 0.5", 0.5, gain(0), 0.5 * divider_law(0), 1e-12},
        {"warm, 6 dB, 0.5", 0.5, warm(0, 0, 6), std::tanh(0.5 * drive6), 1e-9},
        {"documented 0.761", 0.5, warm(0, 0, 6), 0.761, 5e-4},
        {"blend 50%", 0.4, warm(1, 0, 12), 0.4 * 0.5 + 0.5 * std::tanh(0.4 * drive12), 1e-9},
        {"blend 25%", 0.4, warm(1, 1, 12), 0.4 * 0.75 + 0.25 * std::tanh(0.4 * drive12), 1e-9},
        {"blend 10%", 0.4, warm(1, 2, 12), 0.4 * 0.9 + 0.1 * std::tanh(0.4 * drive12), 1e-9},
        {"wet 0 dB within 3e-10", 0.5, wet(0), 0.5, 0.5 * 3e-10},
        {"wet -45 dB", 0.5, wet(-45), 0.5 * gain_of_db(-45), 0.5 * gain_of_db(-45) * 1e-6},
        {"wet -22.5 dB is -10.12 dB", 0.5, wet(-22.5), 0.5 * gain_of_db(-10.12), 0.5 * 1e-3},
        {"wet -10 dB by the divider law", 0.5, wet(-10), 0.5 * divider_law(-10), 1e-9},
    };
    for (const Case& c : cases) {
        Host host(48000);
        make_neutral(host.p());
        c.set(host.p());
        host.reset();
        const std::size_t n = 2048;
        const auto out =
            host.run(layout0(std::vector<double>(n, c.input), std::vector<double>(n, c.input)));
        EXPECT_NEAR(out[0][n - 1], c.want, c.tol) << c.what;
        EXPECT_NEAR(out[1][n - 1], c.want, c.tol) << c.what;
    }
}

}  // namespace
}  // namespace gyrastel::golden
