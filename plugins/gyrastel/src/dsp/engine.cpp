#include <gyrastel/engine.hpp>
#include <gyrastel/engine_coefficients.hpp>
#include <gyrastel/engine_kernels.hpp>
#include <gyrastel/engine_meters.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/process_context.hpp>
#include <velmora-dsp/lookahead_delay.hpp>
#include <velmora-dsp/oversampling.hpp>
#include <velmora-dsp/tempo_division.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine_settings.hpp"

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

double finite_or_zero(double x) noexcept { return std::isfinite(x) ? x : 0.0; }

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

struct MeterConstants {
    double rms_coefficient = 0.0;
    std::uint64_t hold = 0;
    double decay = 0.0;
};

// Two doubles side by side; the element-wise operations are the scalar
// IEEE ones (no contraction), so each lane gives exactly the scalar result.
// GCC's vector extension maps this onto SSE2 and NEON alike.
using F64x2 = double __attribute__((vector_size(16)));
using U64x2 = std::uint64_t __attribute__((vector_size(16)));

inline F64x2 load2(const double* p) noexcept {
    F64x2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store2(double* p, F64x2 v) noexcept { std::memcpy(p, &v, sizeof v); }

enum Group : std::size_t {
    g_input_l, g_input_r, g_input_mid, g_input_side, g_dry_l, g_dry_r, g_sc_l, g_sc_r,
    g_wet_l, g_wet_r, g_out_mid, g_out_side, g_out_l, g_out_r, k_group_count
};

// The fourteen level accumulator groups, member by member. The groups are
// independent of each other, so the engine collects a chunk's host-sample
// values first and then advances the groups over them in two passes: the
// peak maxima, squares and RMS one-poles of all groups side by side (two
// groups per vector, the recursions overlapping), then each group's two
// holds over the stored squares and RMS values. Each group still sees its
// values one host sample at a time, in order, with the same operations as
// a sample-by-sample update.
struct LevelMeters {
    alignas(16) double peak[k_group_count] = {};
    alignas(16) double rms[k_group_count] = {};
    double peak_hold[k_group_count] = {};
    double rms_hold[k_group_count] = {};
    std::uint64_t peak_hold_count[k_group_count] = {};
    std::uint64_t rms_hold_count[k_group_count] = {};

    // A held maximum: x at or above it takes over and restarts the hold;
    // below it the hold counts down, then the maximum decays.
    static void hold_step(double& held, std::uint64_t& count, double x,
                          const MeterConstants& k) noexcept {
        if (held <= x) {
            held = x;
            count = k.hold;
        } else if (count > 0) {
            --count;
        } else {
            held *= k.decay;
        }
    }

    // Advances every group over n host samples: values[i][g] is group g's
    // value of host sample i; squares and levels are scratch of the same
    // shape.
    void update(const double (*values)[k_group_count], double (*squares)[k_group_count],
                double (*levels)[k_group_count], std::size_t n, const MeterConstants& k) noexcept {
        constexpr std::size_t pairs = k_group_count / 2;
        const U64x2 abs_mask = {0x7FFFFFFFFFFFFFFFu, 0x7FFFFFFFFFFFFFFFu};
        const F64x2 rc = {k.rms_coefficient, k.rms_coefficient};
        F64x2 pk[pairs], r[pairs];
        for (std::size_t p = 0; p < pairs; ++p) {
            pk[p] = load2(&peak[2 * p]);
            r[p] = load2(&rms[2 * p]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            #pragma GCC unroll 7
            for (std::size_t p = 0; p < pairs; ++p) {
                const F64x2 x = load2(&values[i][2 * p]);
                // peak := max(peak, |x|), a NaN |x| ignored (peak itself is
                // never NaN: it starts at 0 and takes only larger values).
                const F64x2 ax = (F64x2)((U64x2)x & abs_mask);
                const U64x2 larger = (U64x2)(ax > pk[p]);
                pk[p] = (F64x2)(((U64x2)ax & larger) | ((U64x2)pk[p] & ~larger));
                const F64x2 sq = x * x;
                r[p] = sq + (r[p] - sq) * rc;
                store2(&squares[i][2 * p], sq);
                store2(&levels[i][2 * p], r[p]);
            }
        }
        for (std::size_t p = 0; p < pairs; ++p) {
            store2(&peak[2 * p], pk[p]);
            store2(&rms[2 * p], r[p]);
        }
        for (std::size_t g = 0; g < k_group_count; ++g) {
            double ph = peak_hold[g], rh = rms_hold[g];
            std::uint64_t pc = peak_hold_count[g], rhc = rms_hold_count[g];
            for (std::size_t i = 0; i < n; ++i) {
                hold_step(ph, pc, squares[i][g], k);
                hold_step(rh, rhc, levels[i][g], k);
            }
            peak_hold[g] = ph;
            rms_hold[g] = rh;
            peak_hold_count[g] = pc;
            rms_hold_count[g] = rhc;
        }
    }
};

// Fifteen values of persistent state per side.
struct SideState;
double crest_squared(const SideState& st) noexcept;

struct SideState {
    double input_dc = 0.0;
    double feed_dc = 0.0;
    double lp = 0.0;
    double bp = 0.0;
    double peak = 0.0;
    double rms = 0.0;
    double auto_knee = 0.0;
    double attack = 0.0;
    double release = 0.0;
    double output_dc = 0.0;
    double feedback = 0.0;
    double feedback_dc = 0.0;
    double rest_dc = 0.0;
    double mix_dc = 0.0;
    double wet_dc = 0.0;
};

// The squared crest factor of the side's detector state (at least 1).
double crest_squared(const SideState& st) noexcept {
    return max_num(st.peak / max_num(st.rms, k_min_positive), 1.0);
}

// Modulation source `which` (0 crest, 1 peak, 2 RMS, 3 envelope) of a
// side from its detector state and last ballistic gain reduction.
inline void mod_source(const SideState& st, double gain, double (&mod)[4], std::size_t which) noexcept {
    switch (which) {
        case 0: mod[0] = clamp_nan(std::log(crest_squared(st)) / k_ln_400, 0.0, 1.0); break;
        case 1: mod[1] = clamp_nan((10.0 * std::log10(max_num(st.peak, 1e-12)) + 60.0) / 60.0, 0.0, 1.0); break;
        case 2: mod[2] = clamp_nan((10.0 * std::log10(max_num(st.rms, 1e-12)) + 60.0) / 60.0, 0.0, 1.0); break;
        default: mod[3] = min_num(std::fabs(gain) / 24.0, 1.0); break;
    }
}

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

// 10 / ln 10: dB of a power through the natural logarithm (faster than
// log10 and equal to within a few ulps).
constexpr double k_db_per_neper_power = 4.342944819032518;
// Marks a level whose logarithm was not needed for the gain.
constexpr double k_level_pending = -1e300;

inline double level_of(double power) noexcept {
    return power <= 1e-12 ? -120.0 : k_db_per_neper_power * std::log(power);
}

// Per side: the ballistic coefficients of the set attack and release
// times, and, for the hard and soft knees, the detector power below (or
// above) which the effective overshoot is 0, so that no logarithm is
// needed there. Recomputed only when an input changes.
struct BallisticCache {
    double attack_ms = std::numeric_limits<double>::quiet_NaN();
    double release_ms = std::numeric_limits<double>::quiet_NaN();
    double rate = std::numeric_limits<double>::quiet_NaN();
    double attack_coefficient = 0.0;
    double release_coefficient = 0.0;
    double ln_attack = 0.0;
    double ln_release = 0.0;

    double threshold = std::numeric_limits<double>::quiet_NaN();
    double knee_fraction = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t knee_mode = 255;
    bool above = true;  // the gain acts above the threshold (L - T overshoot)
    double width = 0.0;
    double bound_power = -1.0;  // no shortcut while negative
    bool floor_in_zero = false;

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
        const bool ab = C.compress == C.downward;
        if (!(C.threshold_db == threshold) || !(C.knee_fraction == knee_fraction) ||
            C.knee_mode != knee_mode || ab != above) {
            threshold = C.threshold_db;
            knee_fraction = C.knee_fraction;
            knee_mode = C.knee_mode;
            above = ab;
            width = knee_width(C.knee_mode, C.threshold_db, C.knee_fraction, 0.0, C.downward);
            // The overshoot is 0 when o <= -|W|/2, that is L <= T - |W|/2
            // (above) or L >= T + |W|/2 (below). Keep a margin of 1e-9 dB
            // so that rounding can never move a sample across the bound.
            const double half = std::fabs(width) * 0.5;
            const double bound_db = above ? threshold - half - 1e-9 : threshold + half + 1e-9;
            bound_power = std::isfinite(bound_db) ? std::exp(bound_db / k_db_per_neper_power) : -1.0;
            // A power at or below 1e-12 has the level -120 dB.
            floor_in_zero = above ? -120.0 <= threshold - half : -120.0 >= threshold + half;
        }
    }
    // Whether the detector power gives an effective overshoot of 0.
    bool in_zero_region(double power) const noexcept {
        if (bound_power < 0.0) return false;
        if (power <= 1e-12) return floor_in_zero;
        return above ? power <= bound_power : power >= bound_power;
    }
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

}  // namespace

struct Engine::State {
    velmora_dsp::LookaheadDelay lookahead{4};
    velmora_dsp::LookaheadDelay feedback{2};
    double host_rate = 44100.0;   // the working rate
    double given_rate = 44100.0;  // as the host set it
    SideState side[2];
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

    // The last ballistic gain reduction per side, for the envelope source.
    double last_gain[2] = {0.0, 0.0};

    CoefficientCache cache[2];
    BallisticCache ballistics[2];
    double last_gain_db[2] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::quiet_NaN()};
    double last_gain_lin[2] = {1.0, 1.0};
    BlockSettings settings;

    // Scratch (no allocation while processing).
    alignas(64) double host_in[4][k_chunk];
    alignas(64) double over_in[4][k_scratch];
    alignas(64) double over_out[2][k_scratch];
    alignas(64) double meter_values[k_chunk][k_group_count];
    alignas(64) double meter_squares[k_chunk][k_group_count];
    alignas(64) double meter_levels[k_chunk][k_group_count];

    void grow(std::uint64_t lookahead_len, std::uint64_t feedback_len) noexcept {
        bool ok = lookahead.ensure_capacity(lookahead_len);
        ok = feedback.ensure_capacity(feedback_len) && ok;
        if (!ok) growth_failed.store(true, std::memory_order_relaxed);
    }

    PrepareResult prepare(const BlockSettings& s, bool reset_delays) noexcept;
    void reset() noexcept;
    void update_mod_sources(std::size_t c) noexcept {
        for (std::size_t w = 0; w < 4; ++w) mod_source(side[c], last_gain[c], mod[c], w);
    }
    void process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                 const quelm_core::ProcessContext& ctx) noexcept;
};

PrepareResult Engine::State::prepare(const BlockSettings& s, bool reset_delays) noexcept {
    const double fs = host_rate;
    const double rate = static_cast<double>(factor_of(s.oversampling)) * fs;
    grow(round_count(2.0 * rate), round_count(32.0 * rate));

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
    side[0] = SideState{};
    side[1] = SideState{};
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
    grow(round_count(host_rate * 2.0 * f), round_count(host_rate * 32.0 * f));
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
    double last_power[2] = {0.0, 0.0};

    for (std::size_t chunk_start = 0; chunk_start < frames; chunk_start += k_chunk) {
        // The recursive state lives in locals for the chunk: stores to the
        // sample buffers could otherwise alias it, forcing every state value
        // through memory on every sample.
        SideState ls[2] = {side[0], side[1]};
        double lgain[2] = {last_gain[0], last_gain[1]};
        double lmod[2][4] = {{mod[0][0], mod[0][1], mod[0][2], mod[0][3]},
                             {mod[1][0], mod[1][1], mod[1][2], mod[1][3]}};
        double gain_db_seen[2] = {last_gain_db[0], last_gain_db[1]};
        double gain_lin[2] = {last_gain_lin[0], last_gain_lin[1]};
        const std::size_t m = std::min(k_chunk, frames - chunk_start);
        // Inputs of the chunk, non-finite samples replaced by 0.
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t f = first + chunk_start + i;
            const double l = finite_or_zero(in_ch[0][f]);
            const double r = mono ? l : finite_or_zero(in_ch[1][f]);
            host_in[0][i] = l;
            host_in[1][i] = r;
            host_in[2][i] = sc_l != k_none ? finite_or_zero(in_ch[sc_l][f]) : 0.0;
            host_in[3][i] = sc_r != k_none ? finite_or_zero(in_ch[sc_r][f]) : 0.0;
        }
        {
            // The four cascades in pairs (bit-identical to one call each).
            velmora_dsp::Upsampler* const ups[4] = {&up[0], &up[1], &up[2], &up[3]};
            const double* const ins[4] = {host_in[0], host_in[1], host_in[2], host_in[3]};
            double* const outs[4] = {over_in[0], over_in[1], over_in[2], over_in[3]};
            velmora_dsp::upsample_blocks(ups, ins, outs, 4, m, stages);
        }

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
                values_ready = true;
            } else if (!hz_fixed) {
                // Settled values, the block's modes and rate: only the
                // modulated filter frequency changes.
                cc[0] = &cache[0].update_filter(hz[0]);
                cc[1] = &cache[1].update_filter(hz[1]);
            }

            if (!compact) {
                const double l = host_in[0][i], r = host_in[1][i];
                double* mv = meter_values[i];
                mv[g_input_l] = l;
                mv[g_input_r] = r;
                mv[g_input_mid] = mono ? 0.0 : (l + r) / 2.0;
                mv[g_input_side] = mono ? 0.0 : l - r;
            }

            // Crest-independent ballistic coefficients and the zero-gain
            // bound of the knee, recomputed only when their inputs change.
            const BallisticCache* bc = ballistics;

            double last_proc[2] = {}, last_band[2] = {}, last_wet[2] = {};
            double last_mid = 0.0, last_side = 0.0;
            const std::size_t base = i * F;
            // The per-side loops below are unrolled: each side's state then
            // stays in registers instead of an indexed stack slot, and the
            // two sides' independent chains interleave.
            for (std::size_t k = 0; k < F; ++k) {
                double x[2] = {over_in[0][base + k], over_in[1][base + k]};
                if (sum_diff) {
                    const double l = x[0], r = x[1];
                    x[0] = (l + r) / 2.0;
                    x[1] = l - r;
                }
                double e[2];
                if (ext) {
                    e[0] = over_in[2][base + k];
                    e[1] = over_in[3][base + k];
                    if (sum_diff) {
                        const double l = e[0], r = e[1];
                        e[0] = (l + r) / 2.0;
                        e[1] = l - r;
                    }
                } else {
                    double cur[2] = {feedback.current_delay(), feedback.target_delay()};
                    const std::uint64_t limit = feedback.size() - 2;
                    if (taps_fixed && cur[0] == sb[0].fixed_target && cur[1] == sb[1].fixed_target) {
                        // Both taps rest on their fixed targets: nothing
                        // below would change them.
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
                                ms = clamp_nan(std::exp(lmod[c][dm - 2] * b.delay_depth + b.ln_base_feedback),
                                               0.2, 32000.0);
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
                    feedback.write2(ls[0].feedback, ls[1].feedback);
                    e[0] = feedback.read_channel(0, cur[0]);
                    e[1] = feedback.read_channel(1, cur[1]);
                    feedback.advance();
                }

                double proc[2], rest[2], h[2];
                #pragma GCC unroll 2
                for (std::size_t c = 0; c < 2; ++c) {
                    const ChannelCoefficients& C = *cc[c];
                    SideState& st = ls[c];
                    double xp, ee = e[c];
                    if (dc) {
                        st.input_dc = 0.0;
                        st.feed_dc = 0.0;
                        xp = x[c] * C.input_gain;
                    } else {
                        st.input_dc = x[c] + (st.input_dc - x[c]) * a_dc;
                        xp = (x[c] - st.input_dc) * C.input_gain;
                        st.feed_dc = ee + (st.feed_dc - ee) * a_dc;
                        ee = ee - st.feed_dc;
                    }
                    // The block maxima start at +0 and never become NaN, so
                    // the zero (or NaN) residue of the clipper's identity
                    // range cannot change them.
                    double y = xp;
                    if (std::fabs(xp) > 1.15) {
                        y = input_clipper(xp);
                        const double clip_res = xp - y;
                        clip_max[c * 4 + 0] = max_num(clip_max[c * 4 + 0], clip_res);
                        clip_max[c * 4 + 1] = max_num(clip_max[c * 4 + 1], -clip_res);
                    }
                    const double d = ee * (1.0 - C.feed_mix) + y * C.feed_mix;
                    const double fc = C.filter_coefficient;
                    st.lp = d + (st.lp - d) * fc;
                    const double hp = d - st.lp;
                    st.bp = hp + (st.bp - hp) * fc;
                    const double band = C.filter_response == 0 ? hp : (C.filter_response == 1 ? st.bp : st.lp);
                    if (C.filter_function == 0) {
                        proc[c] = band;
                        rest[c] = y - band;
                    } else if (C.filter_function == 1) {
                        proc[c] = band;
                        rest[c] = y;
                    } else {
                        proc[c] = y;
                        rest[c] = y;
                    }
                    last_band[c] = band;

                    const double p = band * band;
                    st.rms = p + (st.rms - p) * C.rms_coefficient;
                    st.peak = st.peak < p ? p : p + (st.peak - p) * C.rms_coefficient;
                    const double power = C.detector_input == 0 ? p : (C.detector_input == 1 ? st.peak : st.rms);
                    double level, width, G;
                    if (C.knee_mode != 2 && bc[c].in_zero_region(power)) {
                        // No gain change: the level is only needed for the
                        // meter, so its logarithm waits for the last sample.
                        level = k_level_pending;
                        width = bc[c].width;
                        G = 0.0;
                    } else {
                        level = level_of(power);
                        width = knee_width(C.knee_mode, C.threshold_db, C.knee_fraction,
                                           st.auto_knee, C.downward);
                        G = static_reduction(level, C.threshold_db, width, C.slope, C.compress,
                                             C.downward);
                    }
                    last_power[c] = power;
                    const double g = C.downward ? -G : G;
                    st.auto_knee = (st.auto_knee + g) * C.auto_knee_coefficient - g;

                    double rt = C.release_ms, at = C.attack_ms;
                    double rc = bc[c].release_coefficient, ac = bc[c].attack_coefficient;
                    if (C.auto_release_shape != 0.0 || C.auto_attack_shape != 0.0) {
                        const double lc = std::log(crest_squared(st)) * 3.0;
                        if (C.auto_release_shape != 0.0) {
                            rt = std::exp(bc[c].ln_release - lc * C.auto_release_shape);
                            rc = time_coefficient(rt * 0.001, R);
                        }
                        if (C.auto_attack_shape != 0.0) {
                            at = std::exp(bc[c].ln_attack - lc * C.auto_attack_shape);
                            ac = time_coefficient(at * 0.001, R);
                        }
                    }
                    double out = rt <= 0.0 ? G : (G > st.release ? G : G + rc * (st.release - G));
                    st.release = out;
                    if (C.release_mode != 2) G = out;
                    out = at <= 0.0 ? G : (st.attack > G ? G : G + ac * (st.attack - G));
                    st.attack = out;
                    if (C.attack_mode != 2) G = out;
                    h[c] = C.downward ? -G : G;

                    lgain[c] = G;
                    Snapshot& sn = snap[c];
                    sn.level_db = level;
                    sn.knee_width = width;
                    sn.static_gain = g;
                    sn.attack_time = at;
                    sn.release_time = rt;
                }
                if (mod_every_sample || mod_every_host) {
                    #pragma GCC unroll 2
                    for (std::size_t c = 0; c < 2; ++c) {
                        if (sample_source[c] < 4) mod_source(ls[c], lgain[c], lmod[c], sample_source[c]);
                        if (k + 1 == F && host_source[c] < 4 && host_source[c] != sample_source[c])
                            mod_source(ls[c], lgain[c], lmod[c], host_source[c]);
                    }
                }
                const double gl = h[0] + cc[0]->makeup_db, gr = h[1] + cc[1]->makeup_db;
                const double gain_db[2] = {link_a * gl + link_b * gr, link_b * gl + link_a * gr};
                snap[0].linked_gain = gain_db[0];
                snap[1].linked_gain = gain_db[1];
                #pragma GCC unroll 2
                for (std::size_t c = 0; c < 2; ++c) {
                    if (gain_db[c] != gain_db_seen[c]) {
                        gain_db_seen[c] = gain_db[c];
                        gain_lin[c] = db_to_gain(gain_db[c]);
                    }
                }
                const double* kg = gain_lin;

                // Output stage.
                lookahead.write4(proc[0], proc[1], rest[0], rest[1]);
                double dv[2], dr[2];
                if (D <= 0.0001) {
                    dv[0] = proc[0], dv[1] = proc[1], dr[0] = rest[0], dr[1] = rest[1];
                } else {
                    const auto r4 = lookahead.read4(D);
                    dv[0] = r4[0], dv[1] = r4[1], dr[0] = r4[2], dr[1] = r4[3];
                }
                lookahead.advance();

                double so[2];
                #pragma GCC unroll 2
                for (std::size_t c = 0; c < 2; ++c) {
                    const ChannelCoefficients& C = *cc[c];
                    SideState& st = ls[c];
                    const double v = dv[c], r = dr[c], u = proc[c], kk = kg[c];
                    double ev;
                    if (dc) {
                        st.output_dc = 0.0;
                        ev = v;
                    } else {
                        st.output_dc = v + (st.output_dc - v) * a_dc;
                        ev = v - st.output_dc;
                    }
                    const double tt = kk * ev;
                    double o = tt;  // identity up to magnitude 1 (residue 0)
                    if (std::fabs(tt) > 1.0) {
                        o = overload_curve(tt);
                        const double ores = tt - o;
                        clip_max[c * 4 + 2] = max_num(clip_max[c * 4 + 2], ores);
                        clip_max[c * 4 + 3] = max_num(clip_max[c * 4 + 3], -ores);
                    }
                    const double blend = C.warm_blend;
                    const double w = blend > 0.0 ? o * (1.0 - blend) + blend * std::tanh(o * C.warm_gain) : o;
                    const double wet = w * C.wet_gain;
                    if (std::fabs(v - u) < 1e-12) {
                        st.feedback_dc = st.output_dc;
                        st.feedback = wet;
                    } else {
                        double f;
                        if (dc) {
                            st.feedback_dc = 0.0;
                            f = u;
                        } else {
                            st.feedback_dc = u + (st.feedback_dc - u) * a_dc;
                            f = u - st.feedback_dc;
                        }
                        f = overload_curve(kk * f);
                        if (blend > 0.0) f = f * (1.0 - blend) + blend * std::tanh(f * C.warm_gain);
                        st.feedback = f * C.wet_gain;
                    }
                    const double mix = r * C.diff_rest_weight + wet * C.diff_wet_weight;
                    double rc, mc, wc;
                    if (dc) {
                        st.rest_dc = st.mix_dc = st.wet_dc = 0.0;
                        rc = r, mc = mix, wc = wet;
                    } else {
                        st.rest_dc = r + (st.rest_dc - r) * a_dc;
                        rc = r - st.rest_dc;
                        st.mix_dc = mix + (st.mix_dc - mix) * a_dc;
                        mc = mix - st.mix_dc;
                        st.wet_dc = wet + (st.wet_dc - wet) * a_dc;
                        wc = wet - st.wet_dc;
                    }
                    so[c] = C.diff_mix_mode == 0 ? rc : (C.diff_mix_mode == 1 ? mc : wc);
                    last_wet[c] = wc;
                }
                double lo, ro;
                if (sum_diff) {
                    lo = so[0] + so[1] / 2.0;
                    ro = so[0] - so[1] / 2.0;
                    last_mid = so[0];
                    last_side = so[1];
                } else {
                    lo = so[0];
                    ro = so[1];
                    if (mono) {
                        last_mid = 0.0;
                        last_side = 0.0;
                    } else {
                        last_mid = (lo + ro) / 2.0;
                        last_side = lo - ro;
                    }
                }
                over_out[0][base + k] = lo;
                over_out[1][base + k] = ro;
                last_proc[0] = proc[0];
                last_proc[1] = proc[1];
            }
            if (!compact) {
                double* mv = meter_values[i];
                mv[g_dry_l] = last_proc[0];
                mv[g_dry_r] = mono_out ? last_proc[0] : last_proc[1];
                mv[g_sc_l] = last_band[0];
                mv[g_sc_r] = mono_out ? last_band[0] : last_band[1];
                mv[g_wet_l] = last_wet[0];
                mv[g_wet_r] = mono_out ? last_wet[0] : last_wet[1];
                mv[g_out_mid] = last_mid;
                mv[g_out_side] = last_side;
            }
        }
        side[0] = ls[0];
        side[1] = ls[1];
        for (std::size_t c = 0; c < 2; ++c) {
            last_gain[c] = lgain[c];
            last_gain_db[c] = gain_db_seen[c];
            last_gain_lin[c] = gain_lin[c];
            for (std::size_t w = 0; w < 4; ++w) mod[c][w] = lmod[c][w];
        }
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
        if (!compact) groups.update(meter_values, meter_squares, meter_levels, m, mk);
    }
    update_mod_sources(0);
    update_mod_sources(1);
    for (std::size_t c = 0; c < 2; ++c) {
        if (snap[c].level_db == k_level_pending) snap[c].level_db = level_of(last_power[c]);
        if (cc[c] != nullptr) {
            snap[c].slope = cc[c]->slope;
            snap[c].attack_shape = cc[c]->auto_attack_shape;
            snap[c].release_shape = cc[c]->auto_release_shape;
            snap[c].makeup = cc[c]->makeup_db;
            snap[c].wet_gain_db = cc[c]->wet_gain_db;
        }
    }

    // Publication.
    const auto& sink = ctx.meter_sink;
    const auto put = [&](std::uint32_t id, double v) {
        if (sink) sink(id, static_cast<float>(v));
    };
    if (!compact) {
        for (std::uint32_t pair = 0; pair < 7; ++pair) {
            const std::size_t a = 2 * pair, b = a + 1;
            const std::uint32_t id = meters::k_first + 8 * pair;
            put(id + 0, groups.peak[a]);
            put(id + 1, groups.peak[b]);
            put(id + 2, std::sqrt(groups.peak_hold[a]));
            put(id + 3, std::sqrt(groups.peak_hold[b]));
            put(id + 4, std::sqrt(groups.rms[a]));
            put(id + 5, std::sqrt(groups.rms[b]));
            put(id + 6, std::sqrt(groups.rms_hold[a]));
            put(id + 7, std::sqrt(groups.rms_hold[b]));
        }
        for (double& pk : groups.peak) pk = 0.0;
        put(meters::k_detector_level_l, snap[0].level_db);
        put(meters::k_detector_level_l + 1, snap[1].level_db);
        put(meters::k_static_gain_l, snap[0].static_gain);
        put(meters::k_static_gain_l + 1, snap[1].static_gain);
        put(meters::k_linked_gain_l, snap[0].linked_gain);
        put(meters::k_linked_gain_l + 1, snap[1].linked_gain);
    }
    put(meters::k_makeup_l, snap[0].makeup);
    put(meters::k_makeup_l + 1, snap[1].makeup);
    put(meters::k_auto_knee_l, side[0].auto_knee);
    put(meters::k_auto_knee_l + 1, side[1].auto_knee);
    put(meters::k_slope_l, snap[0].slope);
    put(meters::k_slope_l + 1, snap[1].slope);
    put(meters::k_knee_width_l, snap[0].knee_width);
    put(meters::k_knee_width_l + 1, snap[1].knee_width);
    put(meters::k_attack_time_l, snap[0].attack_time);
    put(meters::k_attack_time_l + 1, snap[1].attack_time);
    put(meters::k_release_time_l, snap[0].release_time);
    put(meters::k_release_time_l + 1, snap[1].release_time);
    put(meters::k_attack_shape_l, snap[0].attack_shape);
    put(meters::k_attack_shape_l + 1, snap[1].attack_shape);
    put(meters::k_release_shape_l, snap[0].release_shape);
    put(meters::k_release_shape_l + 1, snap[1].release_shape);
    put(meters::k_wet_gain_l, snap[0].wet_gain_db);
    put(meters::k_wet_gain_l + 1, snap[1].wet_gain_db);
    put(meters::k_feedback_ms_l, snap[0].feedback_ms);
    put(meters::k_feedback_ms_l + 1, snap[1].feedback_ms);

    for (std::size_t i = 0; i < 8; ++i) clip_holds[i] = max_num(clip_holds[i], clip_max[i]);
    // Order: left +clip, -clip, +overload, -overload; then right.
    constexpr std::uint32_t ids[4] = {meters::k_clip_pos_l, meters::k_clip_neg_l,
                                      meters::k_overload_pos_l, meters::k_overload_neg_l};
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t j = 0; j < 4; ++j)
            put(ids[j] + static_cast<std::uint32_t>(c), clip_holds[c * 4 + j]);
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

bool Engine::take_line_growth_failure() noexcept {
    const bool failed = state_->growth_failed.exchange(false, std::memory_order_relaxed);
    // Also drain the lines' own records so they do not pile up.
    (void)state_->lookahead.take_growth_failure();
    (void)state_->feedback.take_growth_failure();
    return failed;
}

}  // namespace gyrastel
