#pragma once
// The feedback delay line's period: the taps' modulated times, their
// targets and glide, the write of the last feedback values and the read of
// the detector feed.

#include "chunk_runner.hpp"

namespace gyrastel::engine_detail {

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::modulated_arg() noexcept {
    double src[2];
    for (std::size_t c = 0; c < 2; ++c) {
        const ModMode dm = sb[c].delay_mode;
        src[c] = follows_source(dm) && sb[c].delay_mod_active ? lmod[c][source_of(dm)] : 0.0;
    }
    return v2::make(src[0], src[1]) * delay_depth2 + ln_base_feedback2;
}

template <bool Wide>
inline void ChunkRunner<Wide>::modulated_ms_of(F64x2 x, double (&ms)[2]) noexcept {
    // clamp(exp(source · depth + ln base), 0.2, 32000) for both
    // sides at once (NaN stays NaN).
    const F64x2 lo = v2::splat(0.2), hi = v2::splat(32000.0);
    const F64x2 v = select((U64x2)(x < lo), lo, select((U64x2)(x > hi), hi, x));
    ms[0] = v[0];
    ms[1] = v[1];
}

template <bool Wide>
inline void ChunkRunner<Wide>::modulated_ms(double (&ms)[2]) noexcept {
    modulated_ms_of(v2::exp(modulated_arg()), ms);
}

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::feedback_period(const double (&mod_ms)[2]) noexcept {
    if (taps_at_zero) {
        // Both taps rest at delay 0: the feed is the value just
        // written, and nothing reads the line during the block. So
        // the chunk's values go to the line in one piece at its
        // end: stores to that far-away memory cost much less in a
        // burst than spread one per sample among the chain's work.
        if (step_batches) {
            io.feedback_staged[0][staged] = ls.feedback[0];
            io.feedback_staged[1][staged] = ls.feedback[1];
            ++staged;
        } else {
            io.feedback.write2(ls.feedback[0], ls.feedback[1]);
            io.feedback.advance();
        }
        return ls.feedback;
    }
    double cur[2] = {io.feedback.current_delay(), io.feedback.target_delay()};
    const std::uint64_t limit = io.feedback.size() - 2;
    if (taps_fixed && cur[0] == sb[0].fixed_target && cur[1] == sb[1].fixed_target) {
        // Both taps rest on their fixed targets: nothing below
        // would change them.
        feedback_ms[0] = fixed_ms[0];
        feedback_ms[1] = fixed_ms[1];
    } else {
#pragma GCC unroll 2
        for (std::size_t c = 0; c < 2; ++c) {
            const ModMode dm = sb[c].delay_mode;
            const SideBlock& b = sb[c];
            double ms;
            if (dm == ModMode::Off) {
                ms = 0.0;
            } else if (dm == ModMode::Manual || !b.delay_mod_active) {
                ms = b.base_feedback_ms;
            } else {
                ms = mod_ms[c];
            }
            feedback_ms[c] = ms;
            const double target =
                b.delay_fixed ? b.fixed_target
                              : static_cast<double>(std::min(round_count(ms * 0.001 * R), limit));
            if (b.glide_active && std::fabs(target - cur[c]) > 0.0001) {
                cur[c] += (target - cur[c]) * b.glide_coefficient;
            } else {
                cur[c] = target;
            }
        }
    }
    io.feedback.set_current_delay(cur[0]);
    io.feedback.set_target_delay(cur[1]);
    io.feedback.write2(ls.feedback[0], ls.feedback[1]);
    const F64x2 e =
        v2::make(io.feedback.read_channel(0, cur[0]), io.feedback.read_channel(1, cur[1]));
    io.feedback.advance();
    return e;
}

}  // namespace gyrastel::engine_detail
