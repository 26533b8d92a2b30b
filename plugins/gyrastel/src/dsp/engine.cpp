#include <gyrastel/engine.hpp>
#include <gyrastel/engine_coefficients.hpp>
#include <gyrastel/engine_kernels.hpp>
#include <gyrastel/engine_meters.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/process_context.hpp>
#include <velmora-dsp/cpu_dispatch.hpp>
#include <velmora-dsp/lookahead_delay.hpp>
#include <velmora-dsp/oversampling.hpp>
#include <velmora-dsp/tempo_division.hpp>
#include <velmora-dsp/vec2.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "engine_settings.hpp"
#include "level_meters.hpp"

// The wide vector types (four and eight doubles) appear only in functions
// that are always inlined or have internal linkage, so no calling
// convention between differently built code applies to them; GCC's note
// that their convention differs without AVX is moot here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace gyrastel {

using namespace kernels;

namespace {

// Host samples per chunk: the cascades run over a chunk at a time, so the
// scratch holds chunk × 64 oversampled samples per signal.
constexpr std::size_t k_chunk = 64;
constexpr std::size_t k_scratch = k_chunk * velmora_dsp::k_max_oversampling_factor;

constexpr double k_lookahead_seconds[7] = {0.0, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02};

// trunc(x) into an unsigned count, 0 for NaN and negatives, saturating.
std::uint64_t trunc_count(double x) noexcept {
    if (!(x > 0.0)) return 0;
    if (x >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(x);
}

// Copies n samples, each that is not finite as 0 (x - x is 0 exactly for
// every finite x and NaN otherwise; the loop vectorizes).
void copy_finite(const double* src, double* dst, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) {
        const double x = src[i];
        dst[i] = x - x == 0.0 ? x : 0.0;
    }
}

std::uint64_t factor_of(std::uint64_t index) noexcept {
    return index <= 6 ? (std::uint64_t{1} << index) : 1;
}

// Base feedback delay time (ms) of one side by its sync mode, before the
// [0.2, 32000] limit; whole_note_ms is the length of a whole note.
double base_feedback_ms(const SideSettings& s, double whole_note_ms, double tuning) noexcept {
    if (s.sync_mode == 1) {
        const auto d = velmora_dsp::division_from_index(s.division);
        return velmora_dsp::division_whole_notes(d) * whole_note_ms;
    }
    if (s.sync_mode == 2) {
        const std::uint64_t k = (s.pitch_index >= 1 && s.pitch_index <= 144) ? s.pitch_index : 0;
        const double f = tuning * std::exp2((39.0 - static_cast<double>(k)) / 12.0);
        return f > 0.0 ? 1000.0 / f : 20.0;
    }
    return s.feedback_time_ms;
}

// Both sides side by side in two-lane vectors (left in lane 0): each
// lane does exactly the scalar IEEE operations (no contraction), so each
// gives the scalar result, on SSE2, AVX and NEON alike.
using velmora_dsp::vec2::F64x2;
using velmora_dsp::vec2::U64x2;
namespace v2 = velmora_dsp::vec2;

// Lane helpers beyond the vector library's.
constexpr F64x2 k_zero2 = {0.0, 0.0};

inline U64x2 lane_mask(bool left, bool right) noexcept {
    return U64x2{left ? ~std::uint64_t{0} : 0, right ? ~std::uint64_t{0} : 0};
}
// {right, left}
inline F64x2 swap_lanes(F64x2 v) noexcept { return __builtin_shuffle(v, U64x2{1, 0}); }



// The block maxima of a curve's residue x - curved and of its negation,
// in the lanes the curve changed. The maxima start at +0 and never become
// NaN, so the zero residue of the other lanes cannot change them.
[[gnu::always_inline]] inline void track_residue(U64x2 changed, F64x2 x, F64x2 curved, F64x2& pos,
                                                 F64x2& neg) noexcept {
    const F64x2 residue = select(changed, x - curved, k_zero2);
    pos = v2::max_num(pos, residue);
    neg = v2::max_num(neg, -residue);
}

// The fifteen values of persistent state of both sides, left in lane 0
// and right in lane 1.
struct LaneState {
    F64x2 input_dc = k_zero2;
    F64x2 feed_dc = k_zero2;
    F64x2 lp = k_zero2;
    F64x2 bp = k_zero2;
    F64x2 peak = k_zero2;
    F64x2 rms = k_zero2;
    F64x2 auto_knee = k_zero2;
    F64x2 attack = k_zero2;
    F64x2 release = k_zero2;
    F64x2 output_dc = k_zero2;
    F64x2 feedback = k_zero2;
    F64x2 feedback_dc = k_zero2;
    F64x2 rest_dc = k_zero2;
    F64x2 mix_dc = k_zero2;
    F64x2 wet_dc = k_zero2;
};

// The squared crest factor of a side's detector state (at least 1).
inline double crest_squared(double peak, double rms) noexcept {
    return max_num(peak / max_num(rms, k_min_positive), 1.0);
}

// Modulation source `which` (0 crest, 1 peak, 2 RMS, 3 envelope) of a
// side from its detector state and last ballistic gain reduction.
inline void mod_source(double peak, double rms, double gain, double (&mod)[4],
                       std::size_t which) noexcept {
    switch (which) {
        case 0: mod[0] = clamp_nan(std::log(crest_squared(peak, rms)) / k_ln_400, 0.0, 1.0); break;
        case 1: mod[1] = clamp_nan((10.0 * std::log10(max_num(peak, 1e-12)) + 60.0) / 60.0, 0.0, 1.0); break;
        case 2: mod[2] = clamp_nan((10.0 * std::log10(max_num(rms, 1e-12)) + 60.0) / 60.0, 0.0, 1.0); break;
        default: mod[3] = min_num(std::fabs(gain) / 24.0, 1.0); break;
    }
}

// Blocks of independent values (a batch's detector powers, its gains):
// n doubles, a multiple of k_block_lanes, in vectors of V.
constexpr std::size_t k_block_lanes = 8;

template <class V>
[[gnu::always_inline]] inline void levels_lanes(const double* power, double* level, std::size_t n) noexcept {
    constexpr std::size_t w = sizeof(V) / sizeof(double);
    static_assert(k_block_lanes % w == 0);
    for (std::size_t i = 0; i < n; i += w) v2::store(level + i, level_db(v2::load<V>(power + i)));
}
template <class V>
[[gnu::always_inline]] inline void exps_lanes(const double* x, double* y, std::size_t n) noexcept {
    constexpr std::size_t w = sizeof(V) / sizeof(double);
    for (std::size_t i = 0; i < n; i += w) v2::store(y + i, v2::exp(v2::load<V>(x + i)));
}

// Detector levels in dB of n powers, and e^x of n values.
#if VELMORA_CPU_DISPATCH_VERSIONS
VELMORA_VERSION_BASELINE void levels_of(const double* power, double* level, std::size_t n) noexcept {
    levels_lanes<F64x2>(power, level, n);
}
VELMORA_VERSION_AVX2 void levels_of(const double* power, double* level, std::size_t n) noexcept {
    levels_lanes<v2::F64x4>(power, level, n);
}
VELMORA_VERSION_AVX512 void levels_of(const double* power, double* level, std::size_t n) noexcept {
    levels_lanes<v2::F64x8>(power, level, n);
}
VELMORA_VERSION_BASELINE void exps_of(const double* x, double* y, std::size_t n) noexcept {
    exps_lanes<F64x2>(x, y, n);
}
VELMORA_VERSION_AVX2 void exps_of(const double* x, double* y, std::size_t n) noexcept {
    exps_lanes<v2::F64x4>(x, y, n);
}
VELMORA_VERSION_AVX512 void exps_of(const double* x, double* y, std::size_t n) noexcept {
    exps_lanes<v2::F64x8>(x, y, n);
}
#else
void levels_of(const double* power, double* level, std::size_t n) noexcept { levels_lanes<F64x2>(power, level, n); }
void exps_of(const double* x, double* y, std::size_t n) noexcept { exps_lanes<F64x2>(x, y, n); }
#endif

// Block-level values of one side (computed at block start).
struct SideBlock {
    double base_feedback_ms = 0.0;  // limited to [0.2, 32000]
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

// Per side: the ballistic coefficients of the set attack and release
// times and the logarithms of the times (for the auto times), recomputed
// only when a time or the rate changes.
struct BallisticCache {
    double attack_ms = std::numeric_limits<double>::quiet_NaN();
    double release_ms = std::numeric_limits<double>::quiet_NaN();
    double rate = std::numeric_limits<double>::quiet_NaN();
    double attack_coefficient = 0.0;
    double release_coefficient = 0.0;
    double ln_attack = 0.0;
    double ln_release = 0.0;

    void update(const ChannelCoefficients& C, double r) noexcept {
        if (!(C.attack_ms == attack_ms) || !(r == rate)) {
            attack_ms = C.attack_ms;
            attack_coefficient = time_coefficient(C.attack_ms * 0.001, r);
            ln_attack = std::log(C.attack_ms);
        }
        if (!(C.release_ms == release_ms) || !(r == rate)) {
            release_ms = C.release_ms;
            release_coefficient = time_coefficient(C.release_ms * 0.001, r);
            ln_release = std::log(C.release_ms);
        }
        rate = r;
    }
};

// Both sides' coefficients side by side for the sample loop: the values
// of their ChannelCoefficients and BallisticCache records, the modes as
// lane masks, and the products the scalar chain would form per sample
// (the same operands in the same order, so the same bits).
struct LaneCoefficients {
    F64x2 input_gain, feed_mix, feed_rest, filter, rms;
    U64x2 band_hp, band_bp;       // else lowpass
    U64x2 proc_band, rest_split;  // Multiband or DynEq; Multiband
    U64x2 power_magnitude, power_peak;  // else RMS
    U64x2 knee_auto;
    bool any_auto_knee = false;
    bool hard_knees = false;  // both sides
    F64x2 threshold, knee_fraction, auto_width_cap, slope;
    F64x2 fixed_width;  // the hard and soft knees' widths (0 for the auto knee)
    U64x2 below;  // the overshoot is T - L
    U64x2 downward_sign, upward_sign;  // the sign bit in the lanes to negate
    F64x2 auto_knee;
    F64x2 release_ms, attack_ms, release_coefficient, attack_coefficient;
    U64x2 release_instant, attack_instant;  // the set times that are 0 (or less)
    F64x2 ln_release, ln_attack, release_shape, attack_shape;
    U64x2 release_auto, attack_auto;
    bool any_release_auto = false, any_attack_auto = false;
    U64x2 release_bypass, attack_bypass;
    F64x2 makeup, blend, keep, warm_gain, wet_gain, rest_weight, wet_weight;
    U64x2 warm;
    bool any_warm = false;
    U64x2 out_dry, out_mix;  // else wet
    bool input_only = false;  // feed mix 1 on both sides

    void load(const ChannelCoefficients& l, const ChannelCoefficients& r, const BallisticCache& bl,
              const BallisticCache& br) noexcept {
        input_gain = v2::make(l.input_gain, r.input_gain);
        feed_mix = v2::make(l.feed_mix, r.feed_mix);
        feed_rest = v2::make(1.0 - l.feed_mix, 1.0 - r.feed_mix);
        filter = v2::make(l.filter_coefficient, r.filter_coefficient);
        rms = v2::make(l.rms_coefficient, r.rms_coefficient);
        band_hp = lane_mask(l.filter_response == 0, r.filter_response == 0);
        band_bp = lane_mask(l.filter_response == 1, r.filter_response == 1);
        proc_band = lane_mask(l.filter_function <= 1, r.filter_function <= 1);
        rest_split = lane_mask(l.filter_function == 0, r.filter_function == 0);
        power_magnitude = lane_mask(l.detector_input == 0, r.detector_input == 0);
        power_peak = lane_mask(l.detector_input == 1, r.detector_input == 1);
        const U64x2 knee_soft = lane_mask(l.knee_mode == 1, r.knee_mode == 1);
        knee_auto = lane_mask(l.knee_mode == 2, r.knee_mode == 2);
        any_auto_knee = v2::any(knee_auto);
        hard_knees = l.knee_mode == 0 && r.knee_mode == 0;
        threshold = v2::make(l.threshold_db, r.threshold_db);
        knee_fraction = v2::make(l.knee_fraction, r.knee_fraction);
        fixed_width = select(knee_soft,
                             v2::make(-2.0 * l.threshold_db * l.knee_fraction, -2.0 * r.threshold_db * r.knee_fraction),
                             k_zero2);
        auto_width_cap = v2::make(-2.0 * l.threshold_db, -2.0 * r.threshold_db);
        slope = v2::make(l.slope, r.slope);
        const U64x2 downward = lane_mask(l.downward, r.downward);
        downward_sign = downward & v2::k_sign_bit;
        upward_sign = ~downward & v2::k_sign_bit;
        below = lane_mask(l.compress != l.downward, r.compress != r.downward);
        auto_knee = v2::make(l.auto_knee_coefficient, r.auto_knee_coefficient);
        release_ms = v2::make(l.release_ms, r.release_ms);
        attack_ms = v2::make(l.attack_ms, r.attack_ms);
        release_instant = (U64x2)(release_ms <= 0.0);
        attack_instant = (U64x2)(attack_ms <= 0.0);
        release_coefficient = v2::make(bl.release_coefficient, br.release_coefficient);
        attack_coefficient = v2::make(bl.attack_coefficient, br.attack_coefficient);
        ln_release = v2::make(bl.ln_release, br.ln_release);
        ln_attack = v2::make(bl.ln_attack, br.ln_attack);
        release_shape = v2::make(l.auto_release_shape, r.auto_release_shape);
        attack_shape = v2::make(l.auto_attack_shape, r.auto_attack_shape);
        release_auto = lane_mask(l.auto_release_shape != 0.0, r.auto_release_shape != 0.0);
        attack_auto = lane_mask(l.auto_attack_shape != 0.0, r.auto_attack_shape != 0.0);
        any_release_auto = v2::any(release_auto);
        any_attack_auto = v2::any(attack_auto);
        release_bypass = lane_mask(l.release_mode == 2, r.release_mode == 2);
        attack_bypass = lane_mask(l.attack_mode == 2, r.attack_mode == 2);
        makeup = v2::make(l.makeup_db, r.makeup_db);
        blend = v2::make(l.warm_blend, r.warm_blend);
        keep = v2::make(1.0 - l.warm_blend, 1.0 - r.warm_blend);
        warm_gain = v2::make(l.warm_gain, r.warm_gain);
        wet_gain = v2::make(l.wet_gain, r.wet_gain);
        rest_weight = v2::make(l.diff_rest_weight, r.diff_rest_weight);
        wet_weight = v2::make(l.diff_wet_weight, r.diff_wet_weight);
        warm = lane_mask(l.warm_blend > 0.0, r.warm_blend > 0.0);
        any_warm = v2::any(warm);
        out_dry = lane_mask(l.diff_mix_mode == 0, r.diff_mix_mode == 0);
        out_mix = lane_mask(l.diff_mix_mode == 1, r.diff_mix_mode == 1);
        input_only = l.feed_mix == 1.0 && r.feed_mix == 1.0;
    }
};

// What the front of the chain gives the later steps for one sample.
struct FrontOut {
    F64x2 proc, rest, band, power, peak, rms;
};

// A sample's release and attack times (ms) and their coefficients.
struct Times {
    F64x2 release, attack, release_coefficient, attack_coefficient;
    U64x2 release_instant, attack_instant;  // the times that are 0 (or less)
};

// Oversampled samples per batch of the step-by-step order.
constexpr std::size_t k_batch = 64;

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

}  // namespace

struct Engine::State {
    velmora_dsp::LookaheadDelay lookahead{4};
    velmora_dsp::LookaheadDelay feedback{2};
    double host_rate = 44100.0;   // the working rate
    double given_rate = 44100.0;  // as the host set it
    LaneState side;
    double clip_holds[8] = {};  // L: +clip, -clip, +over, -over; then R
    LevelMeters groups;
    velmora_dsp::Upsampler up[4];
    velmora_dsp::Downsampler down[2];
    std::uint64_t factor = 1;
    double mod[2][4] = {};  // per side: crest, peak, RMS, envelope
    double pitch_offset = 0.0;
    std::uint32_t latency = 0;
    std::uint8_t quality = 1;
    std::atomic<bool> growth_failed{false};
    bool step_batches = true;  // off only in tests comparing the orders

    // The last ballistic gain reduction per side, for the envelope source.
    double last_gain[2] = {0.0, 0.0};

    CoefficientCache cache[2];
    BallisticCache ballistics[2];
    LaneCoefficients lanes;
    BlockSettings settings;

    // Scratch (no allocation while processing).
    alignas(64) double host_in[4][k_chunk];
    alignas(64) double over_in[4][k_scratch];
    alignas(64) double over_out[2][k_scratch];
    // The feedback values of a chunk while both taps rest at delay 0.
    alignas(64) double feedback_staged[2][k_scratch];
    alignas(64) double meter_values[k_chunk][k_group_slots] = {};
    alignas(64) FrontOut batch_front[k_batch] = {};
    alignas(64) double batch_in[2 * k_batch + k_block_lanes] = {};
    alignas(64) double batch_out[2 * k_batch + k_block_lanes] = {};
    double batch_ms[k_batch][2] = {};

    // Sizes the lines for an oversampled rate of f × fs. The lookahead line
    // is never read deeper than the longest lookahead at the highest factor
    // for the host rate, so it stores only that much (the size it reports
    // stays two seconds): a factor change keeps its samples, and its writes
    // stay in the caches instead of streaming through 256 MiB at 64x.
    void grow(double fs, double f) noexcept {
        const double deepest = fs * static_cast<double>(velmora_dsp::k_max_oversampling_factor) *
                               k_lookahead_seconds[6];
        bool ok = lookahead.keep_history(round_count(deepest));
        const double rate = f * fs;
        ok = lookahead.ensure_capacity(round_count(2.0 * rate)) && ok;
        ok = feedback.ensure_capacity(round_count(32.0 * rate)) && ok;
        if (!ok) growth_failed.store(true, std::memory_order_relaxed);
    }

    PrepareResult prepare(const BlockSettings& s, bool reset_delays) noexcept;
    void reset() noexcept;
    void update_mod_sources(std::size_t c) noexcept {
        for (std::size_t w = 0; w < 4; ++w) mod_source(side.peak[c], side.rms[c], last_gain[c], mod[c], w);
    }
    VELMORA_CPU_DISPATCH void process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                 const quelm_core::ProcessContext& ctx) noexcept;
};

PrepareResult Engine::State::prepare(const BlockSettings& s, bool reset_delays) noexcept {
    const double fs = host_rate;
    const double f = static_cast<double>(factor_of(s.oversampling));
    const double rate = f * fs;
    grow(fs, f);

    const double secs = s.lookahead < 7 ? k_lookahead_seconds[s.lookahead] : 0.0;
    const std::uint64_t lat = round_count(secs * fs);
    latency = lat > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(lat);
    const std::uint64_t la_limit = lookahead.size() - 2;
    const double la = static_cast<double>(std::min(round_count(rate * secs), la_limit));
    if (reset_delays) {
        lookahead.set_current_delay(la);
        lookahead.set_target_delay(la);
    }
    double taps[2];
    const std::uint64_t fb_limit = feedback.size() - 2;
    for (std::size_t c = 0; c < 2; ++c) {
        const SideSettings& ss = s.side[c];
        const double ms = clamp_nan(base_feedback_ms(ss, 2000.0, s.master_tuning), 0.2, 32000.0);
        const double seconds = ss.feedback_delay_mode == 0 ? 0.0 : ms * 0.001;
        taps[c] = static_cast<double>(std::min(round_count(rate * seconds), fb_limit));
    }
    if (reset_delays) {
        feedback.set_current_delay(taps[0]);
        feedback.set_target_delay(taps[1]);
    }
    return {la, max_num(taps[0], taps[1]), rate};
}

void Engine::State::reset() noexcept {
    side = LaneState{};
    std::memset(clip_holds, 0, sizeof clip_holds);
    groups = LevelMeters{};
    std::memset(mod, 0, sizeof mod);
    last_gain[0] = last_gain[1] = 0.0;
    pitch_offset = 0.0;
    for (auto& u : up) u.reset();
    for (auto& d : down) d.reset();
    cache[0].invalidate();
    cache[1].invalidate();
    const double f = static_cast<double>(std::max<std::uint64_t>(factor, 1));
    grow(host_rate, f);
    lookahead.clear();
    feedback.clear();
}

void Engine::State::process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                            const quelm_core::ProcessContext& ctx) noexcept {
    const std::size_t n_in = buffer.input_channel_count();
    const std::size_t n_out = buffer.output_channel_count();
    if (n_in == 0 || n_out == 0) return;

    // Block start.
    const bool mono = n_in == 1 || n_out == 1 || n_in == 3;
    const bool mono_out = n_out == 1;
    store_mono_bus(params, mono);

    BlockSettings& s = settings;
    read_block_settings(params, s);
    const std::uint64_t new_factor = factor_of(s.oversampling);
    if (new_factor != factor) {
        factor = new_factor;
        prepare(s, true);
    }
    if (s.quality != quality) {
        const auto q = static_cast<velmora_dsp::OversamplingQuality>(s.quality);
        for (auto& u : up) u.set_quality(q);
        for (auto& d : down) d.set_quality(q);
        quality = s.quality;
    }
    const bool compact = load_compact_view(params);

    const double t = ctx.transport.tempo;
    const double tempo = (std::isfinite(t) && t > 10.0 && t < 1000.0) ? t : 120.0;
    const double whole_note_ms = 240000.0 / tempo;

    const PrepareResult pr = prepare(s, false);
    const double D = pr.lookahead_delay;
    // The line's delay members as every sample of the block leaves them.
    lookahead.set_current_delay(D <= 0.0001 ? 0.0 : D);
    lookahead.set_target_delay(D <= 0.0001 ? 0.0 : D);
    const double R = pr.oversampled_rate;
    const double fs = host_rate;

    MeterConstants mk;
    mk.rms_coefficient = std::exp(-1.0 / (fs * 0.25));
    mk.hold = trunc_count(fs * 0.5);
    mk.decay = std::exp(-1.0 / (fs * 0.3));
    const double a_dc = std::exp(-k_dc_omega / R);

    // Stereo link pair.
    double link_a = 1.0, link_b = 0.0;
    {
        const std::uint8_t ml = s.side[0].stereo_mode, mr = s.side[1].stereo_mode;
        if (ml == 2 || mr == 2) {
            link_a = 1.0, link_b = 0.0;
        } else if (ml == 0 && mr == 0) {
            link_a = 0.5, link_b = 0.5;
        } else if (ml == 1 && mr == 1) {
            link_a = 0.83, link_b = 0.17;
        } else {
            link_a = 0.75, link_b = 0.25;
        }
    }
    const bool sum_diff = s.sum_diff && !mono;
    const bool ext = s.external_feed;
    const bool dc = s.dc_coupling;

    const double tuning = step_master_tuning(params);
    const double pitch_ratio = std::exp2(pitch_offset / 12.0);

    SideBlock sb[2];
    for (std::size_t c = 0; c < 2; ++c) {
        const SideSettings& ss = s.side[c];
        SideBlock& b = sb[c];
        double hz;
        if (s.pitch_track) {
            const std::uint64_t note = (ss.filter_note >= 1 && ss.filter_note <= 123) ? ss.filter_note : 0;
            hz = tuning * std::exp2((static_cast<double>(note) - 57.0) / 12.0) * pitch_ratio;
        } else {
            hz = ss.filter_freq_hz * pitch_ratio;
        }
        b.base_filter_hz = clamp_nan(hz, 20.0, 20000.0);
        b.filter_depth = ss.filter_mod / 100.0 * k_ln_1000;
        b.filter_mod_active = !(std::fabs(ss.filter_mod) < 0.000001) && ss.filter_mod_mode != 0;
        b.ln_base_filter = std::log(max_num(b.base_filter_hz, 20.0));
        b.delay_depth = ss.feedback_auto_mod / 100.0 * k_ln_10000;
        b.delay_mod_active = !(std::fabs(ss.feedback_auto_mod) < 0.000001);
        b.base_feedback_ms =
            clamp_nan(base_feedback_ms(ss, whole_note_ms, s.master_tuning), 0.2, 32000.0);
        b.ln_base_feedback = std::log(max_num(b.base_feedback_ms, 0.2));
        const double g = clamp_nan(ss.pitch_shift / 100.0, 0.0, 1.0);
        b.glide_active = g > 0.0001;
        const std::uint8_t dm = ss.feedback_delay_mode;
        b.delay_fixed = dm <= 1 || !b.delay_mod_active;
        const double fixed_ms = dm == 0 ? 0.0 : b.base_feedback_ms;
        b.fixed_target = static_cast<double>(
            std::min(round_count(fixed_ms * 0.001 * R), feedback.size() - 2));
        b.glide_coefficient = 1.0 - std::exp(-1.0 / (R * max_num(0.05 * g, 0.0001)));
    }
    const unsigned stages = [&] {
        unsigned k = 0;
        while ((std::uint64_t{1} << k) < factor && k < 6) ++k;
        return k;
    }();
    const std::size_t F = std::size_t{1} << stages;

    // Which consumers need the modulation sources, and how often.
    // Only the sources a consumer reads are kept current during the block
    // (each is a pure function of the side's last detector values); all of
    // them are brought up to date at the block end.
    bool mod_every_sample = false;
    bool mod_every_host = false;
    std::size_t sample_source[2] = {4, 4}, host_source[2] = {4, 4};
    for (std::size_t c = 0; c < 2; ++c) {
        const std::uint8_t dm = s.side[c].feedback_delay_mode;
        if (!ext && dm >= 2 && sb[c].delay_mod_active) {
            mod_every_sample = true;
            sample_source[c] = dm - 2u;
        }
        if (sb[c].filter_mod_active && s.side[c].filter_mod_mode >= 2) {
            mod_every_host = true;
            host_source[c] = s.side[c].filter_mod_mode - 2u;
        }
    }

    // Taps whose target is fixed for the block, and their times.
    const bool taps_fixed = sb[0].delay_fixed && sb[1].delay_fixed;
    double fixed_ms[2];
    for (std::size_t c = 0; c < 2; ++c)
        fixed_ms[c] = s.side[c].feedback_delay_mode == 0 ? 0.0 : sb[c].base_feedback_ms;

    Snapshot snap[2];
    for (std::size_t c = 0; c < 2; ++c) snap[c].feedback_ms = sb[c].base_feedback_ms;
    double clip_max[8] = {};

    const std::size_t frames = buffer.frames();
    const auto in_ch = buffer.input_channels();
    const std::size_t first = buffer.first_frame();
    constexpr std::size_t k_none = ~std::size_t{0};
    const std::size_t sc_l = mono ? (n_in >= 2 ? 1 : k_none) : (n_in >= 4 ? 2 : k_none);
    const std::size_t sc_r = mono ? (n_in >= 3 ? 2 : (n_in == 2 ? 1 : k_none))
                                  : (n_in >= 4 ? 3 : k_none);

    SideValues values[2];
    const ChannelCoefficients* cc[2] = {nullptr, nullptr};
    // Settled smoothers: their steps change nothing, so the block steps
    // them once and reuses the values. Values the editor writes during the
    // block are then taken at the next block, as if written a little later;
    // parameter events from the host always arrive at a block start.
    const bool settled = side_values_settled(params);
    bool values_ready = false;
    const bool hz_fixed = !sb[0].filter_mod_active && !sb[1].filter_mod_active;
    // The block's last per-sample values of the snapshot meters, both
    // sides in their lanes.
    F64x2 last_level = k_zero2, last_width = k_zero2, last_static = k_zero2;
    F64x2 last_attack_time = k_zero2, last_release_time = k_zero2, last_linked = k_zero2;
    F64x2 clip_pos = k_zero2, clip_neg = k_zero2, over_pos = k_zero2, over_neg = k_zero2;
    const bool undelayed = D <= 0.0001;  // no lookahead
    const F64x2 delay_depth2 = v2::make(sb[0].delay_depth, sb[1].delay_depth);
    const F64x2 ln_base_feedback2 = v2::make(sb[0].ln_base_feedback, sb[1].ln_base_feedback);
    const F64x2 adc = v2::splat(a_dc);
    const F64x2 rate2 = v2::splat(R);
    const F64x2 link_a2 = v2::splat(link_a), link_b2 = v2::splat(link_b);
    LaneCoefficients& L = lanes;

    // Both feedback taps fixed at delay 0 for the whole block (Feedback
    // Delay Mode Off on both sides, once the taps have glided there).
    const bool taps_at_zero = !ext && taps_fixed && sb[0].fixed_target <= 0.0001 &&
                              sb[1].fixed_target <= 0.0001 &&
                              feedback.current_delay() == sb[0].fixed_target &&
                              feedback.target_delay() == sb[1].fixed_target;
    if (taps_at_zero && frames > 0) {
        snap[0].feedback_ms = fixed_ms[0];
        snap[1].feedback_ms = fixed_ms[1];
    }

    for (std::size_t chunk_start = 0; chunk_start < frames; chunk_start += k_chunk) {
        // The recursive state lives in locals for the chunk: stores to the
        // sample buffers could otherwise alias it, forcing every state value
        // through memory on every sample.
        LaneState ls = side;
        F64x2 lgain = v2::make(last_gain[0], last_gain[1]);
        double lmod[2][4] = {{mod[0][0], mod[0][1], mod[0][2], mod[0][3]},
                             {mod[1][0], mod[1][1], mod[1][2], mod[1][3]}};
        const std::size_t m = std::min(k_chunk, frames - chunk_start);
        std::size_t staged = 0;  // feedback values held in feedback_staged
        // Inputs of the chunk, non-finite samples replaced by 0.
        {
            const std::size_t f = first + chunk_start;
            const std::size_t sources[4] = {0, mono ? std::size_t{0} : std::size_t{1}, sc_l, sc_r};
            for (std::size_t c = 0; c < 4; ++c) {
                if (sources[c] == k_none) {
                    std::fill_n(host_in[c], m, 0.0);
                } else {
                    copy_finite(in_ch[sources[c]] + f, host_in[c], m);
                }
            }
        }
        {
            // The four cascades in pairs (bit-identical to one call each).
            velmora_dsp::Upsampler* const ups[4] = {&up[0], &up[1], &up[2], &up[3]};
            const double* const ins[4] = {host_in[0], host_in[1], host_in[2], host_in[3]};
            double* const outs[4] = {over_in[0], over_in[1], over_in[2], over_in[3]};
            velmora_dsp::upsample_blocks(ups, ins, outs, 4, m, stages);
        }

        // The chain of one oversampled sample runs in five steps: the
        // front (DC trackers, input gain, clipper, detector filter, level
        // detector), the detector level in dB, the gain computer and
        // ballistics, the linear gain, and the output stage with the two
        // delay lines. Where the detector feed does not depend on the
        // output (a feed mix of 1 on both sides, or the sidechain feed),
        // a batch of samples runs each step over the whole batch before
        // the next: the steps' long latencies (logarithm, exponential)
        // then overlap across samples instead of adding up along one
        // sample's chain. Every sample still sees exactly the operations
        // of the sample-by-sample order, and each recursive state its
        // samples in time order. Otherwise the steps run sample by sample.

        // Channels ch and ch + 1 of the oversampled inputs at sample idx,
        // as the two sides (mid and side with Sum/Diff).
        const auto sides_of = [&](std::size_t ch, std::size_t idx) __attribute__((always_inline)) {
            const double l = over_in[ch][idx], r = over_in[ch + 1][idx];
            return sum_diff ? v2::make((l + r) / 2.0, l - r) : v2::make(l, r);
        };
        // Front of sample idx. With `feed_here` the feed's DC tracker runs
        // here (the feed is known before the front).
        const auto front = [&](std::size_t idx, F64x2 e, bool feed_here) __attribute__((always_inline)) {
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
        };
        // Ballistic times and coefficients of a sample: the set ones, or
        // where a side has an auto time, scaled by the crest factor.
        const auto times_of = [&](const FrontOut& fo) __attribute__((always_inline)) {
            Times tm{L.release_ms, L.attack_ms, L.release_coefficient, L.attack_coefficient,
                     L.release_instant, L.attack_instant};
            if (L.any_release_auto || L.any_attack_auto) {
                const F64x2 crest = v2::max_num(fo.peak / v2::max_num(fo.rms, v2::splat(k_min_positive)), v2::splat(1.0));
                const F64x2 lc = v2::log(crest) * 3.0;
                if (L.any_release_auto) {
                    const F64x2 time = v2::exp(L.ln_release - lc * L.release_shape);
                    const F64x2 coef = v2::exp(-1.0 / (rate2 * v2::max_num(time * 0.001, v2::splat(k_min_positive))));
                    tm.release = select(L.release_auto, time, tm.release);
                    tm.release_coefficient = select(L.release_auto, coef, tm.release_coefficient);
                    tm.release_instant = (U64x2)(tm.release <= 0.0);
                }
                if (L.any_attack_auto) {
                    const F64x2 time = v2::exp(L.ln_attack - lc * L.attack_shape);
                    const F64x2 coef = v2::exp(-1.0 / (rate2 * v2::max_num(time * 0.001, v2::splat(k_min_positive))));
                    tm.attack = select(L.attack_auto, time, tm.attack);
                    tm.attack_coefficient = select(L.attack_auto, coef, tm.attack_coefficient);
                    tm.attack_instant = (U64x2)(tm.attack <= 0.0);
                }
            }
            return tm;
        };
        // Gain computer, ballistics and stereo link: the linked gain in dB.
        const auto gain_of = [&](F64x2 level, const Times& tm) __attribute__((always_inline)) {
            // The knee width. The auto knee's state enters only where a
            // side has the auto knee, so that otherwise this sample's gain
            // does not wait for the previous sample's state.
            F64x2 width = L.fixed_width;
            if (L.any_auto_knee) {
                const F64x2 signed_knee = (F64x2)((U64x2)ls.auto_knee ^ L.upward_sign);
                width = select(L.knee_auto, v2::min_num(3.0 * signed_knee * L.knee_fraction, L.auto_width_cap),
                               width);
            }
            const F64x2 o = select(L.below, L.threshold - level, level - L.threshold);
            // (Hard knees on both sides: the knee shape reduces to max(o, 0).)
            const F64x2 over_knee = L.hard_knees ? v2::max_num(o - width * 0.5, k_zero2) : knee_overshoot(o, width);
            F64x2 G = over_knee - over_knee / L.slope;
            const F64x2 g = (F64x2)((U64x2)G ^ L.downward_sign);
            ls.auto_knee = (ls.auto_knee + g) * L.auto_knee - g;

            F64x2 out = select(tm.release_instant, G,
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
        };
        // The modulation sources after sample idx (sub-sample k of its host
        // sample).
        const auto update_mods = [&](const FrontOut& fo, std::size_t k) __attribute__((always_inline)) {
            if (mod_every_sample || mod_every_host) {
                #pragma GCC unroll 2
                for (std::size_t c = 0; c < 2; ++c) {
                    const double pk = fo.peak[c], rm = fo.rms[c], gn = lgain[c];
                    if (sample_source[c] < 4) mod_source(pk, rm, gn, lmod[c], sample_source[c]);
                    if (k + 1 == F && host_source[c] < 4 && host_source[c] != sample_source[c])
                        mod_source(pk, rm, gn, lmod[c], host_source[c]);
                }
            }
        };
        // The modulated feedback delay times (ms) as the modulation sources
        // stand now; only the sides whose time follows a source use them.
        const auto modulated_ms = [&](double (&ms)[2]) __attribute__((always_inline)) {
            double src[2];
            for (std::size_t c = 0; c < 2; ++c) {
                const std::uint8_t dm = s.side[c].feedback_delay_mode;
                src[c] = dm >= 2 && sb[c].delay_mod_active ? lmod[c][dm - 2] : 0.0;
            }
            // clamp(exp(source · depth + ln base), 0.2, 32000) for both
            // sides at once (NaN stays NaN).
            const F64x2 x = v2::exp(v2::make(src[0], src[1]) * delay_depth2 + ln_base_feedback2);
            const F64x2 lo = v2::splat(0.2), hi = v2::splat(32000.0);
            const F64x2 v = select((U64x2)(x < lo), lo, select((U64x2)(x > hi), hi, x));
            ms[0] = v[0];
            ms[1] = v[1];
        };
        // The feedback line's period: the taps' targets and glide, the
        // write of the last feedback values, the read of the feed.
        const auto feedback_period = [&](const double (&mod_ms)[2]) __attribute__((always_inline)) {
            if (taps_at_zero) {
                // Both taps rest at delay 0: the feed is the value just
                // written, and nothing reads the line during the block. So
                // the chunk's values go to the line in one piece at its
                // end: stores to that far-away memory cost much less in a
                // burst than spread one per sample among the chain's work.
                if (step_batches) {
                    feedback_staged[0][staged] = ls.feedback[0];
                    feedback_staged[1][staged] = ls.feedback[1];
                    ++staged;
                } else {
                    feedback.write2(ls.feedback[0], ls.feedback[1]);
                    feedback.advance();
                }
                return ls.feedback;
            }
            double cur[2] = {feedback.current_delay(), feedback.target_delay()};
            const std::uint64_t limit = feedback.size() - 2;
            if (taps_fixed && cur[0] == sb[0].fixed_target && cur[1] == sb[1].fixed_target) {
                // Both taps rest on their fixed targets: nothing below
                // would change them.
                snap[0].feedback_ms = fixed_ms[0];
                snap[1].feedback_ms = fixed_ms[1];
            } else {
                #pragma GCC unroll 2
                for (std::size_t c = 0; c < 2; ++c) {
                    const std::uint8_t dm = s.side[c].feedback_delay_mode;
                    const SideBlock& b = sb[c];
                    double ms;
                    if (dm == 0) {
                        ms = 0.0;
                    } else if (dm == 1 || !b.delay_mod_active) {
                        ms = b.base_feedback_ms;
                    } else {
                        ms = mod_ms[c];
                    }
                    snap[c].feedback_ms = ms;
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
            feedback.set_current_delay(cur[0]);
            feedback.set_target_delay(cur[1]);
            feedback.write2(ls.feedback[0], ls.feedback[1]);
            const F64x2 e = v2::make(feedback.read_channel(0, cur[0]), feedback.read_channel(1, cur[1]));
            feedback.advance();
            return e;
        };
        // Output stage of sample idx: the lookahead line, output DC
        // tracker, overload curve, warm stage, wet gain, feedback value,
        // difference mix and the output's DC trackers; the meter values at
        // the end of a host sample.
        // The warm stage, in the lanes of the sides that have it.
        const auto warm_of = [&](F64x2 x) __attribute__((always_inline)) {
            return L.any_warm ? select(L.warm, x * L.keep + L.blend * v2::tanh(x * L.warm_gain), x) : x;
        };
        const auto output = [&](std::size_t idx, const FrontOut& fo, F64x2 kg) __attribute__((always_inline)) {
            lookahead.write4(fo.proc[0], fo.proc[1], fo.rest[0], fo.rest[1]);
            F64x2 dv, dr;
            if (undelayed) {
                dv = fo.proc;
                dr = fo.rest;
            } else {
                const auto r4 = lookahead.read4(D);
                dv = v2::make(r4[0], r4[1]);
                dr = v2::make(r4[2], r4[3]);
            }
            lookahead.advance();

            F64x2 ev;
            if (dc) {
                ls.output_dc = k_zero2;
                ev = dv;
            } else {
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
            const F64x2 w = warm_of(oc);
            const F64x2 wet = w * L.wet_gain;
            // The feedback value: the wet sample when the delayed and
            // undelayed samples agree (without lookahead they are the same
            // sample), else the undelayed one through its own DC tracker
            // and the same curves.
            const U64x2 same = (U64x2)(v2::abs(dv - fo.proc) < 1e-12);
            if (undelayed || v2::all(same)) {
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
                f = warm_of(f);
                ls.feedback_dc = select(same, ls.output_dc, fdc);
                ls.feedback = select(same, wet, f * L.wet_gain);
            }
            const F64x2 mix = dr * L.rest_weight + wet * L.wet_weight;
            F64x2 rc2, mc, wc;
            if (dc) {
                ls.rest_dc = ls.mix_dc = ls.wet_dc = k_zero2;
                rc2 = dr, mc = mix, wc = wet;
            } else {
                ls.rest_dc = dr + (ls.rest_dc - dr) * adc;
                rc2 = dr - ls.rest_dc;
                ls.mix_dc = mix + (ls.mix_dc - mix) * adc;
                mc = mix - ls.mix_dc;
                ls.wet_dc = wet + (ls.wet_dc - wet) * adc;
                wc = wet - ls.wet_dc;
            }
            const F64x2 so = select(L.out_dry, rc2, select(L.out_mix, mc, wc));
            if (sum_diff) {
                over_out[0][idx] = so[0] + so[1] / 2.0;
                over_out[1][idx] = so[0] - so[1] / 2.0;
            } else {
                over_out[0][idx] = so[0];
                over_out[1][idx] = so[1];
            }
            if (!compact && (idx & (F - 1)) == F - 1) {
                // The host sample's dry, sidechain, wet and output mid and
                // side values are its last sub-sample's.
                double* mv = meter_values[idx >> stages];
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
        };
        // Samples [begin, begin + n) of the chunk, sample by sample.
        const auto run_samples = [&](std::size_t begin, std::size_t n) __attribute__((always_inline)) {
            for (std::size_t idx = begin; idx < begin + n; ++idx) {
                F64x2 e;
                if (ext) {
                    e = sides_of(2, idx);
                } else {
                    double ms[2] = {0.0, 0.0};
                    if (mod_every_sample) modulated_ms(ms);
                    e = feedback_period(ms);
                }
                const FrontOut fo = front(idx, e, true);
                const F64x2 gain_db = gain_of(level_db(fo.power), times_of(fo));
                update_mods(fo, idx & (F - 1));
                output(idx, fo, v2::exp(gain_db * k_db_to_ln));
            }
        };
        // The same samples step by step over the batch (n <= k_batch), for
        // a detector feed that does not depend on the output.
        const auto run_batch = [&](std::size_t begin, std::size_t n) __attribute__((always_inline)) {
            FrontOut* const fo = batch_front;
            double* const values_in = batch_in;
            double* const values_out = batch_out;
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t idx = begin + j;
                fo[j] = front(idx, ext ? sides_of(2, idx) : k_zero2, ext);
                v2::store(values_in + 2 * j, fo[j].power);
            }
            // The levels of the whole batch at once, in the widest vectors
            // the processor has (the padding reads 1, a level of 0 dB).
            const std::size_t padded = (2 * n + k_block_lanes - 1) / k_block_lanes * k_block_lanes;
            std::fill(values_in + 2 * n, values_in + padded, 1.0);
            levels_of(values_in, values_out, padded);
            for (std::size_t j = 0; j < n; ++j) {
                if (mod_every_sample) modulated_ms(batch_ms[j]);
                const F64x2 gain_db = gain_of(v2::load(values_out + 2 * j), times_of(fo[j]));
                v2::store(values_in + 2 * j, gain_db * k_db_to_ln);
                update_mods(fo[j], (begin + j) & (F - 1));
            }
            // The linear gains likewise (the padding reads 0).
            std::fill(values_in + 2 * n, values_in + padded, 0.0);
            exps_of(values_in, values_out, padded);
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t idx = begin + j;
                if (!ext) {
                    // The feed only feeds its DC tracker here.
                    const F64x2 e = feedback_period(batch_ms[j]);
                    if (dc) {
                        ls.feed_dc = k_zero2;
                    } else {
                        ls.feed_dc = e + (ls.feed_dc - e) * adc;
                    }
                }
                output(idx, fo[j], v2::load(values_out + 2 * j));
            }
        };

        for (std::size_t i = 0; i < m; ++i) {
            // Per host sample control.
            double hz[2];
            for (std::size_t c = 0; c < 2; ++c) {
                const SideBlock& b = sb[c];
                if (b.filter_mod_active) {
                    const std::uint8_t fm = s.side[c].filter_mod_mode;
                    const double src = fm >= 2 ? lmod[c][fm - 2] : 0.0;
                    hz[c] = clamp_nan(std::exp(src * b.filter_depth + b.ln_base_filter), 20.0, 20000.0);
                } else {
                    hz[c] = b.base_filter_hz;
                }
            }
            if (!settled || !values_ready) {
                step_side_values(params, values[0], values[1]);
                cc[0] = &cache[0].update(values[0], s.side[0].modes, hz[0], R);
                cc[1] = &cache[1].update(values[1], s.side[1].modes, hz[1], R);
                for (std::size_t c = 0; c < 2; ++c) ballistics[c].update(*cc[c], R);
                L.load(*cc[0], *cc[1], ballistics[0], ballistics[1]);
                values_ready = true;
            } else if (!hz_fixed) {
                // Settled values, the block's modes and rate: only the
                // modulated filter frequency changes.
                cc[0] = &cache[0].update_filter(hz[0]);
                cc[1] = &cache[1].update_filter(hz[1]);
                L.filter = v2::make(cc[0]->filter_coefficient, cc[1]->filter_coefficient);
            }

            // Host samples whose control changes nothing (settled values,
            // a fixed filter frequency): from here to the chunk's end the
            // coefficients stay, so batches may cross host samples.
            const bool rest_constant = settled && hz_fixed;
            const std::size_t hosts = rest_constant ? m - i : 1;
            if (!compact) {
                for (std::size_t h = i; h < i + hosts; ++h) {
                    const double l = host_in[0][h], r = host_in[1][h];
                    double* mv = meter_values[h];
                    mv[g_input_l] = l;
                    mv[g_input_r] = r;
                    mv[g_input_mid] = mono ? 0.0 : (l + r) / 2.0;
                    mv[g_input_side] = mono ? 0.0 : l - r;
                }
            }
            const std::size_t begin = i * F, count = hosts * F;
            if ((ext || L.input_only) && step_batches) {
                for (std::size_t b = begin; b < begin + count; b += k_batch)
                    run_batch(b, std::min(k_batch, begin + count - b));
            } else {
                run_samples(begin, count);
            }
            i += hosts - 1;
        }
        side = ls;
        for (std::size_t c = 0; c < 2; ++c) {
            last_gain[c] = lgain[c];
            for (std::size_t w = 0; w < 4; ++w) mod[c][w] = lmod[c][w];
        }
        feedback.write_block2(feedback_staged[0], feedback_staged[1], staged);
        {
            velmora_dsp::Downsampler* const downs[2] = {&down[0], &down[1]};
            double* const bufs[2] = {over_out[0], over_out[1]};
            velmora_dsp::downsample_blocks(downs, bufs, 2, m, stages);
        }
        const std::size_t f0 = chunk_start;
        if (mono_out) {
            const auto out0 = buffer.output(0);
            for (std::size_t i = 0; i < m; ++i) {
                const double v = (over_out[0][i] + over_out[1][i]) / 2.0;
                out0[f0 + i] = v;
                meter_values[i][g_out_l] = v;
                meter_values[i][g_out_r] = v;
            }
        } else {
            const auto out0 = buffer.output(0);
            const auto out1 = buffer.output(1);
            for (std::size_t i = 0; i < m; ++i) {
                out0[f0 + i] = over_out[0][i];
                out1[f0 + i] = over_out[1][i];
                meter_values[i][g_out_l] = over_out[0][i];
                meter_values[i][g_out_r] = over_out[1][i];
            }
        }
        // The level groups over the chunk's host samples (the output
        // groups over the samples just written).
        if (!compact) groups.update(meter_values, m, mk);
    }
    update_mod_sources(0);
    update_mod_sources(1);
    for (std::size_t c = 0; c < 2; ++c) {
        Snapshot& sn = snap[c];
        sn.level_db = last_level[c];
        sn.knee_width = last_width[c];
        sn.static_gain = last_static[c];
        sn.attack_time = last_attack_time[c];
        sn.release_time = last_release_time[c];
        sn.linked_gain = last_linked[c];
        clip_max[c * 4 + 0] = clip_pos[c];
        clip_max[c * 4 + 1] = clip_neg[c];
        clip_max[c * 4 + 2] = over_pos[c];
        clip_max[c * 4 + 3] = over_neg[c];
        if (cc[c] != nullptr) {
            snap[c].slope = cc[c]->slope;
            snap[c].attack_shape = cc[c]->auto_attack_shape;
            snap[c].release_shape = cc[c]->auto_release_shape;
            snap[c].makeup = cc[c]->makeup_db;
            snap[c].wet_gain_db = cc[c]->wet_gain_db;
        }
    }

    // Publication: every meter pair as one (id, left, right) row.
    const auto& sink = ctx.meter_sink;
    if (!compact) {
        std::array<MeterRow, k_level_rows + 3> rows;
        level_rows(groups, std::span(rows).first<k_level_rows>());
        rows[k_level_rows + 0] = {meters::k_detector_level_l, snap[0].level_db, snap[1].level_db};
        rows[k_level_rows + 1] = {meters::k_static_gain_l, snap[0].static_gain, snap[1].static_gain};
        rows[k_level_rows + 2] = {meters::k_linked_gain_l, snap[0].linked_gain, snap[1].linked_gain};
        publish(sink, rows);
        for (double& pk : groups.peak) pk = 0.0;
    }
    // The clip holds take the block's maxima (a NaN maximum is ignored),
    // are published, then decay; left +clip, -clip, +overload, -overload,
    // then right.
    for (std::size_t i = 0; i < 8; ++i) clip_holds[i] = max_num(clip_holds[i], clip_max[i]);
    const double* const hl = clip_holds;
    const double* const hr = clip_holds + 4;
    const MeterRow rows[] = {
        {meters::k_makeup_l, snap[0].makeup, snap[1].makeup},
        {meters::k_auto_knee_l, side.auto_knee[0], side.auto_knee[1]},
        {meters::k_slope_l, snap[0].slope, snap[1].slope},
        {meters::k_knee_width_l, snap[0].knee_width, snap[1].knee_width},
        {meters::k_attack_time_l, snap[0].attack_time, snap[1].attack_time},
        {meters::k_release_time_l, snap[0].release_time, snap[1].release_time},
        {meters::k_attack_shape_l, snap[0].attack_shape, snap[1].attack_shape},
        {meters::k_release_shape_l, snap[0].release_shape, snap[1].release_shape},
        {meters::k_wet_gain_l, snap[0].wet_gain_db, snap[1].wet_gain_db},
        {meters::k_feedback_ms_l, snap[0].feedback_ms, snap[1].feedback_ms},
        {meters::k_clip_pos_l, hl[0], hr[0]},
        {meters::k_clip_neg_l, hl[1], hr[1]},
        {meters::k_overload_pos_l, hl[2], hr[2]},
        {meters::k_overload_neg_l, hl[3], hr[3]},
    };
    publish(sink, rows);
    for (double& hld : clip_holds) hld *= 0.88;
}

Engine::Engine() : state_(std::make_unique<State>()) {}
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

void Engine::set_host_sample_rate(double rate) noexcept {
    state_->given_rate = rate;
    // A rate no device has (zero, negative, not finite) would turn every
    // coefficient into NaN; the engine then runs as at 44100 Hz.
    state_->host_rate = (std::isfinite(rate) && rate > 0.0) ? rate : 44100.0;
}
double Engine::host_sample_rate() const noexcept { return state_->given_rate; }
void Engine::reset() noexcept { state_->reset(); }

PrepareResult Engine::prepare(const GyrastelParams& params, bool reset_delays) noexcept {
    read_block_settings(params, state_->settings);
    return state_->prepare(state_->settings, reset_delays);
}

std::int32_t Engine::process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                             const quelm_core::ProcessContext& ctx) noexcept {
    state_->process(params, buffer, ctx);
    return 0;
}

void Engine::set_pitch_offset(double semitones) noexcept { state_->pitch_offset = semitones; }
double Engine::pitch_offset() const noexcept { return state_->pitch_offset; }
std::uint32_t Engine::latency() const noexcept { return state_->latency; }
std::uint64_t Engine::oversampling_factor() const noexcept { return state_->factor; }
std::uint64_t Engine::lookahead_line_size() const noexcept { return state_->lookahead.size(); }
std::uint64_t Engine::feedback_line_size() const noexcept { return state_->feedback.size(); }
std::uint64_t Engine::lookahead_line_storage() const noexcept { return state_->lookahead.storage(); }

void Engine::set_step_batches_for_testing(bool enabled) noexcept { state_->step_batches = enabled; }

bool Engine::take_line_growth_failure() noexcept {
    const bool failed = state_->growth_failed.exchange(false, std::memory_order_relaxed);
    // Also drain the lines' own records so they do not pile up.
    (void)state_->lookahead.take_growth_failure();
    (void)state_->feedback.take_growth_failure();
    return failed;
}

}  // namespace gyrastel
