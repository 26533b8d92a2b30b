/*
 * Turns the FrontOut values and a gain into output samples, a feedback value and meter values, two
 * lanes at a time. Delayed samples come singly from lookahead_period or in segments from
 * lookahead_frame, which look_start prepares and look_stop closes; output_of does the rest. The
 * trackers in ls carry over from call to call, so samples must come in order, once each.
 */
#pragma once
// The output stage of one oversampled sample: the lookahead line, the
// output DC tracker, the overload curve, the warm stage, the wet gain, the
// feedback value, the difference mix with its DC trackers, and the meter
// values of the host sample it ends.

#include "chunk_runner.hpp"

namespace gyrastel::engine_detail {

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::warm_of(F64x2 x) noexcept {
    // Both arms are computed, so a lane without the warm stage gets x back unchanged. With keep
    // 0.5, blend 0.5 and warm_gain 2, an x of 0.5 gives 0.25 + 0.5 * tanh(1), about 0.63.
    return L.any_warm ? select(L.warm, x * L.keep + L.blend * v2::tanh(x * L.warm_gain), x) : x;
}

// x and y come by value, so one variable may be both input and result, as output_of does with f.
template <bool Wide>
inline void ChunkRunner<Wide>::warm_pair(F64x2 x, F64x2 y, F64x2& wx, F64x2& wy) noexcept {
    if (!L.any_warm) {
        wx = x;
        wy = y;
        return;
    }
    F64x2 tx, ty;
    v2::tanh_pair<Wide>(x * L.warm_gain, y * L.warm_gain, tx, ty);
    wx = select(L.warm, x * L.keep + L.blend * tx, x);
    wy = select(L.warm, y * L.keep + L.blend * ty, y);
}

template <bool Wide>
inline void ChunkRunner<Wide>::look_start(std::size_t n) noexcept {
    // A segment's delayed samples are read before its own inputs are written, so its length is
    // held to what reads_ahead(D) reports.
    const std::size_t ahead = undelayed ? k_look_segment : io.lookahead.reads_ahead(D);
    look_frames = step_batches && ahead > 0;
    look_ahead = std::min(ahead, k_look_segment);
    look_limit = n;
    // Equal bounds make the lookahead_frame call at index 0 open a segment. With look_ahead 32 and
    // n 80 the segments are 0 to 32, 32 to 64 and 64 to 80.
    look_begin = look_end = 0;
}

// Writes just the inputs gathered so far, so a segment may be cut short. No later sample closes a
// run's last segment, so a call must follow it, and also precede a switch to lookahead_period, or
// the line would miss the pending samples.
template <bool Wide>
inline void ChunkRunner<Wide>::look_stop(std::size_t idx) noexcept {
    if (look_frames) {
        const double* const in[4] = {io.look_writes[0], io.look_writes[1], io.look_writes[2],
                                     io.look_writes[3]};
        io.lookahead.write_block4(in, idx - look_begin);
    }
    look_frames = false;
    look_begin = look_end = idx;
}

template <bool Wide>
inline void ChunkRunner<Wide>::lookahead_period(const FrontOut& fo, F64x2& dv, F64x2& dr) noexcept {
    io.lookahead.write4(fo.proc[0], fo.proc[1], fo.rest[0], fo.rest[1]);
    if (undelayed) {
        dv = fo.proc;
        dr = fo.rest;
    } else {
        const auto r4 = io.lookahead.read4(D);
        dv = v2::make(r4[0], r4[1]);
        dr = v2::make(r4[2], r4[3]);
    }
    io.lookahead.advance();
}

template <bool Wide>
inline void ChunkRunner<Wide>::lookahead_frame(std::size_t idx, const FrontOut& fo, F64x2& dv,
                                               F64x2& dr) noexcept {
    if (idx == look_end) [[unlikely]] {
        // The finished segment's inputs must be in the line before the next block is read from it.
        look_stop(idx);
        look_frames = true;
        look_begin = idx;
        look_end = std::min(idx + look_ahead, look_limit);
        if (!undelayed) {
            double* const out[4] = {io.look_reads[0], io.look_reads[1], io.look_reads[2],
                                    io.look_reads[3]};
            io.lookahead.read_block4(D, look_end - look_begin, out);
        }
    }
    const std::size_t k = idx - look_begin;
    io.look_writes[0][k] = fo.proc[0];
    io.look_writes[1][k] = fo.proc[1];
    io.look_writes[2][k] = fo.rest[0];
    io.look_writes[3][k] = fo.rest[1];
    if (undelayed) {
        dv = fo.proc;
        dr = fo.rest;
    } else {
        dv = v2::make(io.look_reads[0][k], io.look_reads[1][k]);
        dr = v2::make(io.look_reads[2][k], io.look_reads[3][k]);
    }
}

template <bool Wide>
template <bool Staged>
inline void ChunkRunner<Wide>::output(std::size_t idx, const FrontOut& fo, F64x2 kg) noexcept {
    F64x2 dv, dr;
    // The staged form gathers the line's inputs without writing them and takes the undelayed
    // sample as the delayed one, so it fits only where the two are the same.
    if constexpr (Staged) {
        const std::size_t at = idx - lookahead_staged_from;
        io.lookahead_staged[0][at] = fo.proc[0];
        io.lookahead_staged[1][at] = fo.proc[1];
        io.lookahead_staged[2][at] = fo.rest[0];
        io.lookahead_staged[3][at] = fo.rest[1];
        dv = fo.proc;
        dr = fo.rest;
    } else {
        lookahead_period(fo, dv, dr);
    }
    output_of(idx, fo, kg, dv, dr);
}

template <bool Wide>
inline void ChunkRunner<Wide>::output_of(std::size_t idx, const FrontOut& fo, F64x2 kg, F64x2 dv,
                                         F64x2 dr) noexcept {
    F64x2 ev;
    if (dc) {
        ls.output_dc = k_zero2;
        ev = dv;
    } else {
        // With adc 0.75, a step from 0 to 1 moves the tracker to 0.25 and lets 0.75 through.
        ls.output_dc = dv + (ls.output_dc - dv) * adc;
        ev = dv - ls.output_dc;
    }
    const F64x2 tt = kg * ev;
    F64x2 oc = tt;  // identity up to magnitude 1 (residue 0)
    {
        const U64x2 over = overloading(tt);
        if (v2::any(over)) {
            oc = overload_curve(tt);
            track_residue(over, tt, oc, over_pos, over_neg);
        }
    }
    // The feedback value: the wet sample when the delayed and
    // undelayed samples agree (without lookahead they are the same
    // sample), else the undelayed one through its own DC tracker
    // and the same curves (both warm stages in one call).
    const U64x2 same = (U64x2)(v2::abs(dv - fo.proc) < 1e-12);
    F64x2 wet;
    if (undelayed || v2::all(same)) {
        wet = warm_of(oc) * L.wet_gain;
        // Copying the output's tracker gives the feedback path a matching state to go on from once
        // the two samples differ.
        ls.feedback_dc = ls.output_dc;
        ls.feedback = wet;
    } else {
        F64x2 fdc, f;
        if (dc) {
            fdc = k_zero2;
            f = fo.proc;
        } else {
            fdc = fo.proc + (ls.feedback_dc - fo.proc) * adc;
            f = fo.proc - fdc;
        }
        f = kg * f;
        if (v2::any(overloading(f))) f = overload_curve(f);
        F64x2 w;
        warm_pair(oc, f, w, f);
        wet = w * L.wet_gain;
        ls.feedback_dc = select(same, ls.output_dc, fdc);
        ls.feedback = select(same, wet, f * L.wet_gain);
    }
    const F64x2 mix = dr * L.rest_weight + wet * L.wet_weight;
    F64x2 rc2, mc, wc;
    if (dc) {
        ls.rest_dc = ls.mix_dc = ls.wet_dc = k_zero2;
        rc2 = dr, mc = mix, wc = wet;
    } else {
        // Each tracker advances whichever signal a lane puts out, so a change of out_dry or
        // out_mix finds its tracker already following.
        ls.rest_dc = dr + (ls.rest_dc - dr) * adc;
        rc2 = dr - ls.rest_dc;
        ls.mix_dc = mix + (ls.mix_dc - mix) * adc;
        mc = mix - ls.mix_dc;
        ls.wet_dc = wet + (ls.wet_dc - wet) * adc;
        wc = wet - ls.wet_dc;
    }
    const F64x2 so = select(L.out_dry, rc2, select(L.out_mix, mc, wc));
    if (sum_diff) {
        // Undoes mid = (l + r) / 2 and side = l - r: 0.8 and 0.4 have mid 0.6 and side 0.4, and
        // 0.6 ± 0.2 gives them back.
        io.over_out[0][idx] = so[0] + so[1] / 2.0;
        io.over_out[1][idx] = so[0] - so[1] / 2.0;
    } else {
        io.over_out[0][idx] = so[0];
        io.over_out[1][idx] = so[1];
    }
    // The mask needs F to be a power of two, and the shift needs it to be 1 << stages: with F 4
    // and stages 2, idx 7 fills row 1.
    if (!compact && (idx & (F - 1)) == F - 1) {
        // The host sample's dry, sidechain, wet and output mid and
        // side values are its last sub-sample's.
        double* mv = io.meter_values[idx >> stages];
        mv[g_dry_l] = fo.proc[0];
        mv[g_dry_r] = mono_out ? fo.proc[0] : fo.proc[1];
        mv[g_sc_l] = fo.band[0];
        mv[g_sc_r] = mono_out ? fo.band[0] : fo.band[1];
        mv[g_wet_l] = wc[0];
        mv[g_wet_r] = mono_out ? wc[0] : wc[1];
        if (sum_diff) {
            mv[g_out_mid] = so[0];
            mv[g_out_side] = so[1];
        } else if (mono) {
            mv[g_out_mid] = 0.0;
            mv[g_out_side] = 0.0;
        } else {
            mv[g_out_mid] = (so[0] + so[1]) / 2.0;
            mv[g_out_side] = so[0] - so[1];
        }
    }
}

}  // namespace gyrastel::engine_detail
