#pragma once
// What the engine's block set-up decides for the whole block (BlockPlan),
// and what the chunks of a block carry from one to the next (ChunkState).

#include "engine_lanes.hpp"
#include "engine_settings.hpp"
#include "level_meters.hpp"

#include <velmora-dsp/oversampling.hpp>

#include <cstddef>
#include <cstdint>

namespace gyrastel::engine_detail {

// Host samples per chunk: the cascades run over a chunk at a time, so the
// scratch holds chunk × 64 oversampled samples per signal.
constexpr std::size_t k_chunk = 64;
constexpr std::size_t k_scratch = k_chunk * velmora_dsp::k_max_oversampling_factor;

constexpr double k_lookahead_seconds[7] = {0.0, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02};

// Blocks of independent values (a batch's detector powers, its gains):
// n doubles, a multiple of k_block_lanes, in vectors of V.
constexpr std::size_t k_block_lanes = 8;

// Oversampled samples per batch of the step-by-step order.
constexpr std::size_t k_batch = 64;

// At most this many oversampled samples of the sample-by-sample order
// take their lookahead line reads in one piece ahead and their writes in
// one piece after (small enough for the first-level cache).
constexpr std::size_t k_look_segment = 256;

// Block-level values of one side (computed at block start).
struct SideBlock {
    ModMode delay_mode = ModMode::Off;  // Feedback Delay Mode
    double base_feedback_ms = 0.0;      // limited to [0.2, 32000]
    double ln_base_feedback = 0.0;
    bool delay_mod_active = false;
    double delay_depth = 0.0;
    double base_filter_hz = 20.0;
    double ln_base_filter = 0.0;
    bool filter_mod_active = false;
    double filter_depth = 0.0;
    bool glide_active = false;
    double glide_coefficient = 0.0;
    bool delay_fixed = true;    // the tap target is the same all block
    double fixed_target = 0.0;  // oversampled samples
};

// Per-block snapshot meters (0 at block start).
struct Snapshot {
    double level_db = 0.0;
    double slope = 0.0;
    double knee_width = 0.0;
    double static_gain = 0.0;
    double attack_time = 0.0;
    double release_time = 0.0;
    double attack_shape = 0.0;
    double release_shape = 0.0;
    double makeup = 0.0;
    double linked_gain = 0.0;
    double wet_gain_db = 0.0;
    double feedback_ms = 0.0;
};

// The block's constants, as its set-up computes them.
struct BlockPlan {
    const BlockSettings* settings = nullptr;
    SideBlock sb[2];
    bool mono = false;      // one main input or output channel (or three inputs)
    bool mono_out = false;  // one output channel
    bool sum_diff = false;  // Sum/Diff routing, after the mono override
    bool ext = false;       // the sidechain feeds the detector
    bool dc = false;        // DC coupling: no DC trackers
    bool compact = false;   // the editor's compact view: level groups frozen
    unsigned stages = 0;    // cascade stages: factor F = 2^stages
    std::size_t F = 1;
    double D = 0.0;         // lookahead, oversampled samples
    bool undelayed = true;  // no lookahead
    double R = 44100.0;     // oversampled rate
    MeterConstants mk;
    // Which consumers need the modulation sources, and how often: only the
    // sources a consumer reads are kept current during the block (each is
    // a pure function of the side's last detector values); all of them are
    // brought up to date at the block end. 4: none.
    bool mod_every_sample = false;
    bool mod_every_host = false;
    std::size_t sample_source[2] = {4, 4};
    std::size_t host_source[2] = {4, 4};
    // Derived from those, so that the sample loop does not branch on them:
    // both sides' sample source is the envelope (kept current in lanes);
    // the host sources that are not also the side's sample source (4:
    // none); per side the source index the taps read (0 where none) and
    // the lanes that read one.
    bool envelope_both = false;
    std::size_t host_extra[2] = {4, 4};
    std::size_t tap_source[2] = {0, 0};
    U64x2 tap_source_lanes = {0, 0};
    // Taps whose target is fixed for the block, and their times.
    bool taps_fixed = false;
    double fixed_ms[2] = {0.0, 0.0};
    // The same per lane for the taps' period: the lanes whose target
    // follows a source, the fixed times and targets, the lanes that glide
    // and their coefficients.
    U64x2 tap_moving = {0, 0};
    F64x2 fixed_ms2 = k_zero2, fixed_target2 = k_zero2;
    U64x2 glide_lanes = {0, 0};
    F64x2 glide2 = k_zero2;
    // Both feedback taps fixed at delay 0 for the whole block (Feedback
    // Delay Mode Off on both sides, once the taps have glided there).
    bool taps_at_zero = false;
    // Settled smoothers (their steps change nothing) and an unmodulated
    // detector filter: the control of a host sample then changes nothing.
    bool settled = false;
    bool hz_fixed = true;
    F64x2 delay_depth2 = k_zero2, ln_base_feedback2 = k_zero2;
    F64x2 adc = k_zero2, rate2 = k_zero2;
    F64x2 link_a2 = k_zero2, link_b2 = k_zero2;
};

// Fills the plan's per-lane forms of the modulation sources and the taps
// from its per-side values (the last step of the block's set-up).
inline void plan_lanes(BlockPlan& p) noexcept {
    p.envelope_both = p.sample_source[0] == 3 && p.sample_source[1] == 3;
    for (std::size_t c = 0; c < 2; ++c) {
        p.host_extra[c] = p.host_source[c] != p.sample_source[c] ? p.host_source[c] : 4;
        p.tap_source[c] = p.sample_source[c] < 4 ? p.sample_source[c] : 0;
    }
    p.tap_source_lanes = lane_mask(p.sample_source[0] < 4, p.sample_source[1] < 4);
    p.tap_moving = lane_mask(!p.sb[0].delay_fixed, !p.sb[1].delay_fixed);
    p.fixed_ms2 = v2::make(p.fixed_ms[0], p.fixed_ms[1]);
    p.fixed_target2 = v2::make(p.sb[0].fixed_target, p.sb[1].fixed_target);
    p.glide_lanes = lane_mask(p.sb[0].glide_active, p.sb[1].glide_active);
    p.glide2 = v2::make(p.sb[0].glide_coefficient, p.sb[1].glide_coefficient);
}

// The state a chunk runs on and hands to the next: the recursive state of
// both sides, the modulation sources, and the block's running meter values
// (the last per-sample values of the snapshot meters, the clip maxima, the
// feedback taps' times).
struct ChunkState {
    LaneState ls;
    F64x2 lgain = k_zero2;   // the last ballistic gain reduction
    double lmod[2][4] = {};  // per side: crest, peak, RMS, envelope
    F64x2 last_level = k_zero2, last_width = k_zero2, last_static = k_zero2;
    F64x2 last_attack_time = k_zero2, last_release_time = k_zero2, last_linked = k_zero2;
    F64x2 clip_pos = k_zero2, clip_neg = k_zero2, over_pos = k_zero2, over_neg = k_zero2;
    double feedback_ms[2] = {0.0, 0.0};
};

}  // namespace gyrastel::engine_detail
