#pragma once
// The gain computer (threshold, knee, ratio, auto knee), the
// attack/release ballistics with their auto times, the stereo link, and
// the modulation sources the ballistic state drives.

#include "chunk_runner.hpp"

namespace gyrastel::engine_detail {

// The argument of an auto time's exponential: the set time's logarithm
// lowered by the crest term.
[[gnu::always_inline]] inline F64x2 auto_time_arg(F64x2 ln_time, F64x2 lc, F64x2 shape) noexcept {
    return ln_time - lc * shape;
}
// The argument of a time's coefficient exponential.
[[gnu::always_inline]] inline F64x2 coefficient_arg(F64x2 time, F64x2 rate2) noexcept {
    return -1.0 / (rate2 * v2::max_num(time * 0.001, v2::splat(k_min_positive)));
}
// An auto time and its coefficient take the place of the set ones in the
// lanes of the sides that have it.
[[gnu::always_inline]] inline void take_auto_time(F64x2 time, F64x2 coef, U64x2 lanes,
                                                  F64x2& time_ms, F64x2& coefficient,
                                                  U64x2& instant) noexcept {
    time_ms = select(lanes, time, time_ms);
    coefficient = select(lanes, coef, coefficient);
    instant = (U64x2)(time_ms <= 0.0);
}

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::crest_term(const FrontOut& fo) noexcept {
    return v2::max_num(fo.peak / v2::max_num(fo.rms, v2::splat(k_min_positive)), v2::splat(1.0));
}

template <bool Wide>
inline void ChunkRunner<Wide>::level_and_crest(const FrontOut& fo, F64x2& level,
                                               F64x2& lc) noexcept {
    if (L.any_release_auto || L.any_attack_auto) {
        // Both logarithms in one call (the level's floor lanes take the
        // logarithm of 1, as level_db does).
        const U64x2 floor = (U64x2)(fo.power <= 1e-12);
        F64x2 ln_power, ln_crest;
        v2::log_pair<Wide>(select(floor, v2::splat(1.0), fo.power), crest_term(fo), ln_power,
                           ln_crest);
        level = select(floor, v2::splat(-120.0), k_db_per_neper_power * ln_power);
        lc = ln_crest * 3.0;
    } else {
        level = level_db(fo.power);
        lc = k_zero2;
    }
}

template <bool Wide>
inline Times ChunkRunner<Wide>::times_of(const FrontOut& fo) noexcept {
    const F64x2 lc =
        L.any_release_auto || L.any_attack_auto ? v2::log(crest_term(fo)) * 3.0 : k_zero2;
    return times_of(lc);
}

template <bool Wide>
inline Times ChunkRunner<Wide>::times_of(F64x2 lc) noexcept {
    Times tm{L.release_ms,         L.attack_ms,       L.release_coefficient,
             L.attack_coefficient, L.release_instant, L.attack_instant};
    if (L.any_release_auto && L.any_attack_auto) {
        // Both auto times, their exponentials two by two.
        F64x2 release, attack, release_coef, attack_coef;
        v2::exp_pair<Wide>(auto_time_arg(L.ln_release, lc, L.release_shape),
                           auto_time_arg(L.ln_attack, lc, L.attack_shape), release, attack);
        v2::exp_pair<Wide>(coefficient_arg(release, rate2), coefficient_arg(attack, rate2),
                           release_coef, attack_coef);
        take_auto_time(release, release_coef, L.release_auto, tm.release, tm.release_coefficient,
                       tm.release_instant);
        take_auto_time(attack, attack_coef, L.attack_auto, tm.attack, tm.attack_coefficient,
                       tm.attack_instant);
    } else if (L.any_release_auto) {
        const F64x2 time = v2::exp(auto_time_arg(L.ln_release, lc, L.release_shape));
        take_auto_time(time, v2::exp(coefficient_arg(time, rate2)), L.release_auto, tm.release,
                       tm.release_coefficient, tm.release_instant);
    } else if (L.any_attack_auto) {
        const F64x2 time = v2::exp(auto_time_arg(L.ln_attack, lc, L.attack_shape));
        take_auto_time(time, v2::exp(coefficient_arg(time, rate2)), L.attack_auto, tm.attack,
                       tm.attack_coefficient, tm.attack_instant);
    }
    return tm;
}

template <bool Wide>
inline F64x2 ChunkRunner<Wide>::gain_of(F64x2 level, const Times& tm) noexcept {
    // The knee width. The auto knee's state enters only where a
    // side has the auto knee, so that otherwise this sample's gain
    // does not wait for the previous sample's state.
    F64x2 width = L.fixed_width;
    if (L.any_auto_knee) {
        const F64x2 signed_knee = (F64x2)((U64x2)ls.auto_knee ^ L.upward_sign);
        width = select(L.knee_auto,
                       v2::min_num(3.0 * signed_knee * L.knee_fraction, L.auto_width_cap), width);
    }
    const F64x2 o = select(L.below, L.threshold - level, level - L.threshold);
    // (Hard knees on both sides: the knee shape reduces to max(o, 0).)
    const F64x2 over_knee =
        L.hard_knees ? v2::max_num(o - width * 0.5, k_zero2) : knee_overshoot(o, width);
    F64x2 G = over_knee - over_knee / L.slope;
    const F64x2 g = (F64x2)((U64x2)G ^ L.downward_sign);
    ls.auto_knee = (ls.auto_knee + g) * L.auto_knee - g;

    F64x2 out =
        select(tm.release_instant, G,
               select((U64x2)(G > ls.release), G, G + tm.release_coefficient * (ls.release - G)));
    ls.release = out;
    G = select(L.release_bypass, G, out);
    out = select(tm.attack_instant, G,
                 select((U64x2)(ls.attack > G), G, G + tm.attack_coefficient * (ls.attack - G)));
    ls.attack = out;
    G = select(L.attack_bypass, G, out);
    const F64x2 h = (F64x2)((U64x2)G ^ L.downward_sign);
    lgain = G;
    last_level = level;
    last_width = width;
    last_static = g;
    last_attack_time = tm.attack;
    last_release_time = tm.release;
    const F64x2 hm = h + L.makeup;
    const F64x2 gain_db = link_a2 * hm + link_b2 * swap_lanes(hm);
    last_linked = gain_db;
    return gain_db;
}

template <bool Wide>
inline void ChunkRunner<Wide>::update_mods(const FrontOut& fo, std::size_t k) noexcept {
    if (mod_every_sample || mod_every_host) {
        // Each source depends only on the detector and the gain, so the
        // sample's and the host sample's sources may be taken in any order.
        if (envelope_both) {
            // mod_source's envelope in both lanes.
            const F64x2 m = v2::min_num(v2::abs(lgain) / 24.0, v2::splat(1.0));
            lmod[0][3] = m[0];
            lmod[1][3] = m[1];
        } else {
#pragma GCC unroll 2
            for (std::size_t c = 0; c < 2; ++c) {
                if (sample_source[c] < 4)
                    mod_source(fo.peak[c], fo.rms[c], lgain[c], lmod[c], sample_source[c]);
            }
        }
        if (k + 1 == F) {
#pragma GCC unroll 2
            for (std::size_t c = 0; c < 2; ++c) {
                if (host_extra[c] < 4)
                    mod_source(fo.peak[c], fo.rms[c], lgain[c], lmod[c], host_extra[c]);
            }
        }
    }
}

}  // namespace gyrastel::engine_detail
