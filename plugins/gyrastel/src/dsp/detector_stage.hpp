#pragma once
// The front of the chain for one oversampled sample: input DC tracker,
// input gain, input clipper, the detector feed, the detector filter and
// the level detector (rms and peak followers).

#include "chunk_runner.hpp"

namespace gyrastel::engine_detail {

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::sides_of(std::size_t ch, std::size_t idx) noexcept {
    const double l = io.over_in[ch][idx], r = io.over_in[ch + 1][idx];
    return sum_diff ? v2::make((l + r) / 2.0, l - r) : v2::make(l, r);
}

template <bool Wide>
inline FrontOut ChunkRunner<Wide>::front(std::size_t idx, F64x2 e, bool feed_here) noexcept {
    const F64x2 x = sides_of(0, idx);
    F64x2 xp;
    if (dc) {
        ls.input_dc = k_zero2;
        if (feed_here) ls.feed_dc = k_zero2;
        xp = x * L.input_gain;
    } else {
        ls.input_dc = x + (ls.input_dc - x) * adc;
        xp = (x - ls.input_dc) * L.input_gain;
        if (feed_here) {
            ls.feed_dc = e + (ls.feed_dc - e) * adc;
            e = e - ls.feed_dc;
        }
    }
    F64x2 y = xp;
    {
        const U64x2 clip = clipping(xp);
        if (v2::any(clip)) {
            y = input_clipper(xp);
            track_residue(clip, xp, y, clip_pos, clip_neg);
        }
    }
    // With the feed mix at 1 on both sides the detector hears the
    // input only (the feed's weight is 0).
    const F64x2 d = L.input_only ? y : e * L.feed_rest + y * L.feed_mix;
    ls.lp = d + (ls.lp - d) * L.filter;
    const F64x2 hp = d - ls.lp;
    ls.bp = hp + (ls.bp - hp) * L.filter;
    FrontOut fo;
    fo.band = select(L.band_hp, hp, select(L.band_bp, ls.bp, ls.lp));
    fo.proc = select(L.proc_band, fo.band, y);
    fo.rest = select(L.rest_split, y - fo.band, y);
    const F64x2 p = fo.band * fo.band;
    ls.rms = p + (ls.rms - p) * L.rms;
    ls.peak = select((U64x2)(ls.peak < p), p, p + (ls.peak - p) * L.rms);
    fo.power = select(L.power_magnitude, p, select(L.power_peak, ls.peak, ls.rms));
    fo.peak = ls.peak;
    fo.rms = ls.rms;
    return fo;
}

}  // namespace gyrastel::engine_detail
