#pragma once
// The feedback delay line's period: the taps' modulated times, their
// targets and glide, the write of the last feedback values and the read of
// the detector feed.

#include "chunk_runner.hpp"

namespace gyrastel::engine_detail {

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::modulated_arg() noexcept {
    // The source of a side whose taps follow one, else +0.
    const F64x2 src = v2::make(lmod[0][tap_source[0]], lmod[1][tap_source[1]]);
    return (F64x2)((U64x2)src & tap_source_lanes) * delay_depth2 + ln_base_feedback2;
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
    const F64x2 from = v2::make(io.feedback.current_delay(), io.feedback.target_delay());
    F64x2 cur = from;
    if (taps_fixed && from[0] == sb[0].fixed_target && from[1] == sb[1].fixed_target) {
        // Both taps rest on their fixed targets: nothing below
        // would change them.
        feedback_ms[0] = fixed_ms[0];
        feedback_ms[1] = fixed_ms[1];
    } else {
        const F64x2 ms = select(tap_moving, v2::make(mod_ms[0], mod_ms[1]), fixed_ms2);
        feedback_ms[0] = ms[0];
        feedback_ms[1] = ms[1];
        F64x2 target = fixed_target2;
        if (v2::any(tap_moving))
            target = select(tap_moving, round_counts(ms * 0.001 * rate2, io.feedback.size() - 2),
                            fixed_target2);
        const F64x2 step = target - from;
        const U64x2 glide = glide_lanes & (U64x2)(v2::abs(step) > 0.0001);
        cur = select(glide, from + step * glide2, target);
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
