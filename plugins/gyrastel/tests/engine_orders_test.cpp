// The engine's execution orders give the same bits: where the detector
// feed does not depend on the output, batches of samples run step by step
// (each step over the whole batch), and while both feedback taps rest at
// delay 0 a chunk's feedback line writes go in one piece; elsewhere and
// under the test seam every sample runs its whole chain before the next.

#include <gyrastel/engine.hpp>
#include <gyrastel/engine_meters.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "engine_test_rig.hpp"

namespace gyrastel {
namespace {

using test::Rig;
using Channels = std::vector<std::vector<double>>;

// Noise with loud bursts on the main inputs (clipping and overload both
// happen), quieter noise on the sidechain.
Channels stimulus(std::size_t frames, std::size_t channels) {
    std::mt19937_64 gen(31);
    std::normal_distribution<double> n(0.0, 1.0);
    Channels in(channels, std::vector<double>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        const double a = (i % 2400) < 500 ? 0.9 : 0.05;
        for (std::size_t c = 0; c < channels; ++c) in[c][i] = (c < 2 ? a : 0.1) * n(gen);
    }
    return in;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(EngineOrders, BatchesGiveTheBitsOfTheSampleBySampleOrder) {
    struct Case {
        const char* name;
        std::function<void(GyrastelParams&)> set;
        std::size_t inputs = 4, outputs = 2;
        // The change between the two runs.
        std::function<void(GyrastelParams&)> change = [](GyrastelParams& p) {
            p.threshold_db_l.set_plain(-12);
        };
    };
    const Case cases[] = {
        {"defaults", [](GyrastelParams&) {}},
        {"8x", [](GyrastelParams& p) { p.oversampling.set_plain(3); }},
        {"64x Ultra",
         [](GyrastelParams& p) {
             p.oversampling.set_plain(6);
             p.oversampling_quality.set_plain(2);
         }},
        {"sidechain feed, feed mix 0.3",
         [](GyrastelParams& p) {
             p.sidechain_feed_source.set_plain(1);
             p.feed_mix_pct_l.set_plain(0.3);
             p.feed_mix_pct_r.set_plain(0.3);
         }},
        {"sum/diff, DC coupling, 2x",
         [](GyrastelParams& p) {
             p.routing_mode.set_plain(1);
             p.dc_coupling.set_plain(1);
             p.oversampling.set_plain(1);
         }},
        {"lookahead 20 ms, warm, dry/mix outputs",
         [](GyrastelParams& p) {
             p.lookahead.set_plain(6);
             p.warm_mode_l.set_plain(0);
             p.warm_mode_r.set_plain(1);
             p.diff_mix_mode_l.set_plain(0);
             p.diff_mix_mode_r.set_plain(1);
         }},
        // Feed mix below 1: sample by sample, the lookahead line's reads
        // taken ahead of segments no longer than the delay (24 samples).
        {"lookahead 0.5 ms, feed mix 0.5",
         [](GyrastelParams& p) {
             p.lookahead.set_plain(1);
             p.feed_mix_pct_l.set_plain(0.5);
             p.feed_mix_pct_r.set_plain(0.5);
         }},
        {"lookahead 20 ms, feed mix 0.3, 8x, then 2 ms",
         [](GyrastelParams& p) {
             p.lookahead.set_plain(6);
             p.oversampling.set_plain(3);
             p.feed_mix_pct_l.set_plain(0.3);
             p.feed_mix_pct_r.set_plain(0.3);
             p.warm_mode_l.set_plain(0);
         },
         4, 2, [](GyrastelParams& p) { p.lookahead.set_plain(3); }},
        // The feed mix glides to 1 within a chunk, which then goes on in
        // batches.
        {"lookahead 1 ms, feed mix 0.5, then 1, 2x",
         [](GyrastelParams& p) {
             p.lookahead.set_plain(2);
             p.oversampling.set_plain(1);
             p.feed_mix_pct_l.set_plain(0.5);
             p.feed_mix_pct_r.set_plain(0.5);
         },
         4, 2,
         [](GyrastelParams& p) {
             p.feed_mix_pct_l.set_plain(1.0);
             p.feed_mix_pct_r.set_plain(1.0);
         }},
        {"auto knee and times, modes differing by side",
         [](GyrastelParams& p) {
             p.knee_mode_l.set_plain(2);
             p.knee_mode_r.set_plain(1);
             p.auto_attack_pct_l.set_plain(1.0);
             p.auto_release_pct_r.set_plain(0.7);
             p.filter_response_l.set_plain(1);
             p.filter_function_r.set_plain(0);
             p.gain_computer_input_l.set_plain(1);
             p.gain_computer_input_r.set_plain(2);
             p.upward_downward_r.set_plain(0);
             p.release_mode_l.set_plain(2);
         }},
        {"feedback delay on the envelope, modulated, gliding",
         [](GyrastelParams& p) {
             p.feedback_delay_mode_l.set_plain(5);
             p.feedback_delay_mode_r.set_plain(3);
             p.feedback_auto_mod_pct_l.set_plain(50);
             p.feedback_auto_mod_pct_r.set_plain(-30);
             p.feedback_pitch_amount_l.set_plain(40);
         }},
        {"filter modulated by the crest factor, 4x",
         [](GyrastelParams& p) {
             p.filter_freq_mod_mode_l.set_plain(2);
             p.filter_freq_mod_mode_r.set_plain(4);
             p.filter_freq_mod_pct_l.set_plain(50);
             p.filter_freq_mod_pct_r.set_plain(-50);
             p.oversampling.set_plain(2);
         }},
        {"compact view, mono in and out", [](GyrastelParams& p) { p.compact_view.store(1); }, 3, 1},
        // The taps leave delay 0 and read what was written while they rested
        // there: the left jumps, the right glides.
        {"feedback delay off, then on (feed mix 0.5, 8x)",
         [](GyrastelParams& p) {
             p.feed_mix_pct_l.set_plain(0.5);
             p.feed_mix_pct_r.set_plain(0.5);
             p.feedback_pitch_amount_l.set_plain(0);
             p.oversampling.set_plain(3);
         },
         4, 2,
         [](GyrastelParams& p) {
             p.feedback_delay_mode_l.set_plain(1);
             p.feedback_delay_mode_r.set_plain(1);
             p.feedback_delay_time_ms_l.set_plain(3);
             p.feedback_delay_time_ms_r.set_plain(40);
         }},
        {"feedback delay off, then on (feed mix 1, 64x)",
         [](GyrastelParams& p) {
             p.feedback_pitch_amount_l.set_plain(0);
             p.oversampling.set_plain(6);
         },
         4, 2,
         [](GyrastelParams& p) {
             p.feedback_delay_mode_l.set_plain(1);
             p.feedback_delay_mode_r.set_plain(1);
             p.feedback_delay_time_ms_l.set_plain(3);
             p.feedback_delay_time_ms_r.set_plain(1);
             p.feed_mix_pct_l.set_plain(0.2);
         }},
        // Lookahead switched on reads what the line took in while there was
        // none (batches write it as one block each).
        {"lookahead off, then 20 ms", [](GyrastelParams&) {}, 4, 2,
         [](GyrastelParams& p) { p.lookahead.set_plain(6); }},
        {"lookahead off, then 5 ms (8x)", [](GyrastelParams& p) { p.oversampling.set_plain(3); }, 4,
         2, [](GyrastelParams& p) { p.lookahead.set_plain(4); }},
    };
    const Channels in4 = stimulus(9000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Channels in(in4.begin(), in4.begin() + static_cast<std::ptrdiff_t>(c.inputs));
        Rig batched, sample_by_sample;
        sample_by_sample.engine.set_step_batches_for_testing(false);
        for (Rig* r : {&batched, &sample_by_sample}) {
            c.set(r->p());
            r->reset();
        }
        // The first run glides the smoothers (the per-host-sample control),
        // the threshold change before the second unsettles them again.
        Channels a = batched.run(in, c.outputs, 512);
        Channels b = sample_by_sample.run(in, c.outputs, 512);
        for (Rig* r : {&batched, &sample_by_sample}) c.change(r->p());
        const Channels a2 = batched.run(in, c.outputs, 300);
        const Channels b2 = sample_by_sample.run(in, c.outputs, 300);
        for (std::size_t ch = 0; ch < c.outputs; ++ch) {
            EXPECT_TRUE(same_bits(a[ch], b[ch])) << "channel " << ch;
            EXPECT_TRUE(same_bits(a2[ch], b2[ch])) << "channel " << ch << " after the change";
        }
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit-exact on purpose
        EXPECT_EQ(0, std::memcmp(batched.meter.data(), sample_by_sample.meter.data(),
                                 sizeof batched.meter));
    }
}

}  // namespace
}  // namespace gyrastel
