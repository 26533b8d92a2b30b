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

#include "block_plan.hpp"
#include "chunk_runner.hpp"
#include "detector_stage.hpp"
#include "feedback_delay_stage.hpp"
#include "gain_stage.hpp"
#include "output_stage.hpp"

// The wide vector types (four and eight doubles) appear only in functions
// that are always inlined or have internal linkage, so no calling
// convention between differently built code applies to them; GCC's note
// that their convention differs without AVX is moot here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace gyrastel {

using namespace kernels;
using namespace engine_detail;

namespace {

// trunc(x) into an unsigned count, 0 for NaN and negatives, saturating.
std::uint64_t trunc_count(double x) noexcept {
    if (!(x > 0.0)) return 0;
    if (x >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(x);
}

// Copies n samples, each that is not finite as +0 (x - x is 0 exactly for
// every finite x and NaN otherwise). Written as a mask over the lanes of
// V: the compiler leaves the plain select a compare and two branches per
// sample.
template <class V>
[[gnu::always_inline]] inline void copy_finite_lanes(const double* src, double* dst,
                                                     std::size_t n) noexcept {
    using U = v2::MaskOf<V>;
    constexpr std::size_t w = sizeof(V) / sizeof(double);
    std::size_t i = 0;
    for (; i + w <= n; i += w) {
        const V x = v2::load<V>(src + i);
        const U finite = (U)(x - x == V{});
        v2::store(dst + i, (V)((U)x & finite));
    }
    for (; i < n; ++i) {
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
    if (s.sync_mode == SyncMode::Host) {
        const auto d = velmora_dsp::division_from_index(s.division);
        return velmora_dsp::division_whole_notes(d) * whole_note_ms;
    }
    if (s.sync_mode == SyncMode::Pitch) {
        const std::uint64_t k = (s.pitch_index >= 1 && s.pitch_index <= 144) ? s.pitch_index : 0;
        const double f = tuning * std::exp2((39.0 - static_cast<double>(k)) / 12.0);
        return f > 0.0 ? 1000.0 / f : 20.0;
    }
    return s.feedback_time_ms;
}

template <class V>
[[gnu::always_inline]] inline void levels_lanes(const double* power, double* level,
                                                std::size_t n) noexcept {
    constexpr std::size_t w = sizeof(V) / sizeof(double);
    static_assert(k_block_lanes % w == 0);
    for (std::size_t i = 0; i < n; i += w) v2::store(level + i, level_db(v2::load<V>(power + i)));
}
template <class V>
[[gnu::always_inline]] inline void exps_lanes(const double* x, double* y, std::size_t n) noexcept {
    constexpr std::size_t w = sizeof(V) / sizeof(double);
    for (std::size_t i = 0; i < n; i += w) v2::store(y + i, v2::exp(v2::load<V>(x + i)));
}

// One version per processor level of a function over n values from in to
// out, its lanes as wide as the level's vectors (two where there is one
// version).
#if VELMORA_CPU_DISPATCH_VERSIONS
#define GYRASTEL_BLOCK_VERSIONS(name, lanes)                                                    \
    VELMORA_VERSION_BASELINE void name(const double* in, double* out, std::size_t n) noexcept { \
        lanes<F64x2>(in, out, n);                                                               \
    }                                                                                           \
    VELMORA_VERSION_AVX2 void name(const double* in, double* out, std::size_t n) noexcept {     \
        lanes<v2::F64x4>(in, out, n);                                                           \
    }                                                                                           \
    VELMORA_VERSION_AVX512 void name(const double* in, double* out, std::size_t n) noexcept {   \
        lanes<v2::F64x8>(in, out, n);                                                           \
    }
#else
// (lanes names a function template, which takes no parentheses)
#define GYRASTEL_BLOCK_VERSIONS(name, lanes)                               \
    void name(const double* in, double* out, std::size_t n) noexcept {     \
        lanes<F64x2>(in, out, n); /* NOLINT(bugprone-macro-parentheses) */ \
    }
#endif

// Detector levels in dB of n powers, e^x of n values, and copies of n
// samples with every one that is not finite as +0.
GYRASTEL_BLOCK_VERSIONS(levels_of, levels_lanes)
GYRASTEL_BLOCK_VERSIONS(exps_of, exps_lanes)
GYRASTEL_BLOCK_VERSIONS(copy_finite, copy_finite_lanes)
#undef GYRASTEL_BLOCK_VERSIONS

}  // namespace

struct Engine::State : EngineBuffers {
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
    velmora_dsp::OversamplingQuality quality = velmora_dsp::OversamplingQuality::Standard;
    std::atomic<bool> growth_failed{false};
    bool step_batches = true;  // off only in tests comparing the orders
    // The processor runs the build for 256-bit vectors, where pairs of
    // transcendental calls take one four-lane call.
    bool wide_pairs = velmora_dsp::wide_vectors();

    // The last ballistic gain reduction per side, for the envelope source.
    double last_gain[2] = {0.0, 0.0};

    CoefficientCache cache[2];
    BallisticCache ballistics[2];
    BlockSettings settings;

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
        for (std::size_t w = 0; w < 4; ++w)
            mod_source(side.peak[c], side.rms[c], last_gain[c], mod[c], w);
    }
    // The block's constants from its settings (and the steps of the block
    // start that change the engine: factor, quality, line delays).
    BlockPlan plan_block(GyrastelParams& params, std::size_t n_in, std::size_t n_out,
                         const quelm_core::ProcessContext& ctx) noexcept;
    // The block's control of one host sample: the smoothed values, the
    // coefficients and their lanes; the detector filter frequency, from
    // each side's filter modulation source (0 when unmodulated).
    void control(GyrastelParams& params, const BlockPlan& p,
                 const double (&filter_source)[2]) noexcept;
    // The block's meters, published through the sink.
    void publish_meters(const quelm_core::MeterSinkFn& sink, const BlockPlan& p,
                        const ChunkState& cs) noexcept;
    // The signal chain over the m host samples of one chunk (the
    // oversampled inputs in place), with the pairs of transcendental
    // calls in four lanes or as two calls.
    template <bool Wide>
    [[gnu::always_inline]] void run_chunk(GyrastelParams& params, const BlockPlan& p,
                                          ChunkState& cs, std::size_t m,
                                          bool rest_constant) noexcept;
    VELMORA_CPU_DISPATCH void process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                                      const quelm_core::ProcessContext& ctx) noexcept;

    // The block's control state: the smoothed values and coefficient
    // records of the last host sample.
    SideValues values[2];
    const ChannelCoefficients* cc[2] = {nullptr, nullptr};
    bool values_ready = false;
};

namespace engine_detail {

// The chunk loops: the stages over a run of samples.
template <bool Wide>
inline void ChunkRunner<Wide>::run_samples(std::size_t begin, std::size_t n) noexcept {
    // With modulated feedback taps, the exponential of the next sample's
    // tap times (from the modulation sources this sample leaves) is taken
    // together with this sample's linear gain, in one call; the last one
    // of a run serves the next run.
    const bool modulated = !ext && mod_every_sample;
    if (modulated && !next_ms_ready) next_ms = v2::exp(modulated_arg());
    next_ms_ready = modulated;
    for (std::size_t idx = begin; idx < begin + n; ++idx) {
        F64x2 e;
        if (ext) {
            e = sides_of(2, idx);
        } else {
            double ms[2] = {0.0, 0.0};
            if (modulated) modulated_ms_of(next_ms, ms);
            e = feedback_period(ms);
        }
        const FrontOut fo = front(idx, e, true);
        F64x2 level, lc;
        level_and_crest(fo, level, lc);
        const F64x2 gain_db = gain_of(level, times_of(lc));
        update_mods(fo, idx & (F - 1));
        F64x2 kg;
        if (modulated) {
            v2::exp_pair<Wide>(gain_db * k_db_to_ln, modulated_arg(), kg, next_ms);
        } else {
            kg = v2::exp(gain_db * k_db_to_ln);
        }
        F64x2 dv, dr;
        if (look_frames) {
            lookahead_frame(idx, fo, dv, dr);
        } else {
            lookahead_period(fo, dv, dr);
        }
        output_of(idx, fo, kg, dv, dr);
    }
}

template <bool Wide>
inline void ChunkRunner<Wide>::run_batch(std::size_t begin, std::size_t n) noexcept {
    next_ms_ready = false;  // the batch moves the modulation sources on
    look_stop(begin);
    FrontOut* const fo = io.batch_front;
    double* const values_in = io.batch_in;
    double* const values_out = io.batch_out;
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
        if (mod_every_sample) modulated_ms(io.batch_ms[j]);
        const F64x2 gain_db = gain_of(v2::load(values_out + 2 * j), times_of(fo[j]));
        v2::store(values_in + 2 * j, gain_db * k_db_to_ln);
        update_mods(fo[j], (begin + j) & (F - 1));
    }
    // The linear gains likewise (the padding reads 0).
    std::fill(values_in + 2 * n, values_in + padded, 0.0);
    exps_of(values_in, values_out, padded);
    // Without lookahead nothing reads the lookahead line within the
    // batch: its writes go in as one block after it.
    lookahead_staged_from = begin;
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t idx = begin + j;
        if (!ext) {
            // The feed only feeds its DC tracker here.
            const F64x2 e = feedback_period(io.batch_ms[j]);
            if (dc) {
                ls.feed_dc = k_zero2;
            } else {
                ls.feed_dc = e + (ls.feed_dc - e) * adc;
            }
        }
        if (undelayed) {
            output<true>(idx, fo[j], v2::load(values_out + 2 * j));
        } else {
            output(idx, fo[j], v2::load(values_out + 2 * j));
        }
    }
    if (undelayed) {
        const auto& st = io.lookahead_staged;
        io.lookahead.write_block4({st[0], st[1], st[2], st[3]}, n);
    }
}

}  // namespace engine_detail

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
        const double seconds = ss.feedback_delay_mode == ModMode::Off ? 0.0 : ms * 0.001;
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

BlockPlan Engine::State::plan_block(GyrastelParams& params, std::size_t n_in, std::size_t n_out,
                                    const quelm_core::ProcessContext& ctx) noexcept {
    BlockPlan p;
    p.mono = n_in == 1 || n_out == 1 || n_in == 3;
    p.mono_out = n_out == 1;
    store_mono_bus(params, p.mono);

    BlockSettings& s = settings;
    read_block_settings(params, s);
    p.settings = &s;
    const std::uint64_t new_factor = factor_of(s.oversampling);
    if (new_factor != factor) {
        factor = new_factor;
        prepare(s, true);
    }
    if (s.quality != quality) {
        for (auto& u : up) u.set_quality(s.quality);
        for (auto& d : down) d.set_quality(s.quality);
        quality = s.quality;
    }
    p.compact = load_compact_view(params);

    const double t = ctx.transport.tempo;
    const double tempo = (std::isfinite(t) && t > 10.0 && t < 1000.0) ? t : 120.0;
    const double whole_note_ms = 240000.0 / tempo;

    const PrepareResult pr = prepare(s, false);
    const double D = pr.lookahead_delay;
    p.D = D;
    // The line's delay members as every sample of the block leaves them.
    lookahead.set_current_delay(D <= 0.0001 ? 0.0 : D);
    lookahead.set_target_delay(D <= 0.0001 ? 0.0 : D);
    const double R = pr.oversampled_rate;
    p.R = R;
    const double fs = host_rate;

    p.mk.rms_coefficient = std::exp(-1.0 / (fs * 0.25));
    p.mk.hold = trunc_count(fs * 0.5);
    p.mk.decay = std::exp(-1.0 / (fs * 0.3));
    const double a_dc = std::exp(-k_dc_omega / R);

    // Stereo link pair.
    double link_a = 1.0, link_b = 0.0;
    {
        const StereoMode ml = s.side[0].stereo_mode, mr = s.side[1].stereo_mode;
        if (ml == StereoMode::Mono || mr == StereoMode::Mono) {
            link_a = 1.0, link_b = 0.0;
        } else if (ml == StereoMode::Stereo && mr == StereoMode::Stereo) {
            link_a = 0.5, link_b = 0.5;
        } else if (ml == StereoMode::Half && mr == StereoMode::Half) {
            link_a = 0.83, link_b = 0.17;
        } else {
            link_a = 0.75, link_b = 0.25;
        }
    }
    p.sum_diff = s.sum_diff && !p.mono;
    p.ext = s.external_feed;
    p.dc = s.dc_coupling;

    const double tuning = step_master_tuning(params);
    const double pitch_ratio = std::exp2(pitch_offset / 12.0);

    for (std::size_t c = 0; c < 2; ++c) {
        const SideSettings& ss = s.side[c];
        SideBlock& b = p.sb[c];
        double hz;
        if (s.pitch_track) {
            const std::uint64_t note =
                (ss.filter_note >= 1 && ss.filter_note <= 123) ? ss.filter_note : 0;
            hz = tuning * std::exp2((static_cast<double>(note) - 57.0) / 12.0) * pitch_ratio;
        } else {
            hz = ss.filter_freq_hz * pitch_ratio;
        }
        b.base_filter_hz = clamp_nan(hz, 20.0, 20000.0);
        b.filter_depth = ss.filter_mod / 100.0 * k_ln_1000;
        b.filter_mod_active =
            !(std::fabs(ss.filter_mod) < 0.000001) && ss.filter_mod_mode != ModMode::Off;
        b.ln_base_filter = std::log(max_num(b.base_filter_hz, 20.0));
        b.delay_depth = ss.feedback_auto_mod / 100.0 * k_ln_10000;
        b.delay_mod_active = !(std::fabs(ss.feedback_auto_mod) < 0.000001);
        b.base_feedback_ms =
            clamp_nan(base_feedback_ms(ss, whole_note_ms, s.master_tuning), 0.2, 32000.0);
        b.ln_base_feedback = std::log(max_num(b.base_feedback_ms, 0.2));
        const double g = clamp_nan(ss.pitch_shift / 100.0, 0.0, 1.0);
        b.glide_active = g > 0.0001;
        const ModMode dm = ss.feedback_delay_mode;
        b.delay_mode = dm;
        b.delay_fixed = !follows_source(dm) || !b.delay_mod_active;
        const double fixed_ms = dm == ModMode::Off ? 0.0 : b.base_feedback_ms;
        b.fixed_target =
            static_cast<double>(std::min(round_count(fixed_ms * 0.001 * R), feedback.size() - 2));
        b.glide_coefficient = 1.0 - std::exp(-1.0 / (R * max_num(0.05 * g, 0.0001)));
    }
    while ((std::uint64_t{1} << p.stages) < factor && p.stages < 6) ++p.stages;
    p.F = std::size_t{1} << p.stages;

    for (std::size_t c = 0; c < 2; ++c) {
        const ModMode dm = s.side[c].feedback_delay_mode;
        if (!p.ext && follows_source(dm) && p.sb[c].delay_mod_active) {
            p.mod_every_sample = true;
            p.sample_source[c] = source_of(dm);
        }
        if (p.sb[c].filter_mod_active && follows_source(s.side[c].filter_mod_mode)) {
            p.mod_every_host = true;
            p.host_source[c] = source_of(s.side[c].filter_mod_mode);
        }
    }

    p.taps_fixed = p.sb[0].delay_fixed && p.sb[1].delay_fixed;
    for (std::size_t c = 0; c < 2; ++c)
        p.fixed_ms[c] =
            s.side[c].feedback_delay_mode == ModMode::Off ? 0.0 : p.sb[c].base_feedback_ms;
    plan_lanes(p);

    // Values the editor writes during a block with settled smoothers are
    // taken at the next block, as if written a little later; parameter
    // events from the host always arrive at a block start.
    p.settled = side_values_settled(params);
    p.hz_fixed = !p.sb[0].filter_mod_active && !p.sb[1].filter_mod_active;
    p.undelayed = D <= 0.0001;
    p.delay_depth2 = v2::make(p.sb[0].delay_depth, p.sb[1].delay_depth);
    p.ln_base_feedback2 = v2::make(p.sb[0].ln_base_feedback, p.sb[1].ln_base_feedback);
    p.adc = v2::splat(a_dc);
    p.rate2 = v2::splat(R);
    p.link_a2 = v2::splat(link_a);
    p.link_b2 = v2::splat(link_b);
    p.taps_at_zero = !p.ext && p.taps_fixed && p.sb[0].fixed_target <= 0.0001 &&
                     p.sb[1].fixed_target <= 0.0001 &&
                     feedback.current_delay() == p.sb[0].fixed_target &&
                     feedback.target_delay() == p.sb[1].fixed_target;
    return p;
}

void Engine::State::control(GyrastelParams& params, const BlockPlan& p,
                            const double (&filter_source)[2]) noexcept {
    const BlockSettings& s = *p.settings;
    double hz[2];
    for (std::size_t c = 0; c < 2; ++c) {
        const SideBlock& b = p.sb[c];
        if (b.filter_mod_active) {
            hz[c] = clamp_nan(std::exp(filter_source[c] * b.filter_depth + b.ln_base_filter), 20.0,
                              20000.0);
        } else {
            hz[c] = b.base_filter_hz;
        }
    }
    if (!p.settled || !values_ready) {
        step_side_values(params, values[0], values[1]);
        cc[0] = &cache[0].update(values[0], s.side[0].modes, hz[0], p.R);
        cc[1] = &cache[1].update(values[1], s.side[1].modes, hz[1], p.R);
        for (std::size_t c = 0; c < 2; ++c) ballistics[c].update(*cc[c], p.R);
        lanes.load(*cc[0], *cc[1], ballistics[0], ballistics[1]);
        values_ready = true;
    } else if (!p.hz_fixed) {
        // Settled values, the block's modes and rate: only the modulated
        // filter frequency changes.
        cc[0] = &cache[0].update_filter(hz[0]);
        cc[1] = &cache[1].update_filter(hz[1]);
        lanes.filter = v2::make(cc[0]->filter_coefficient, cc[1]->filter_coefficient);
    }
}

template <bool Wide>
inline void Engine::State::run_chunk(GyrastelParams& params, const BlockPlan& p, ChunkState& cs,
                                     std::size_t m, bool rest_constant) noexcept {
    const bool mono = p.mono;
    ChunkRunner<Wide> run(p, cs, *this, step_batches);
    run.look_start(m * p.F);
    for (std::size_t i = 0; i < m; ++i) {
        // The filter modulation sources by value: the runner's address
        // must not reach an out-of-line call, or its state could no
        // longer live in registers.
        double filter_source[2];
        for (std::size_t c = 0; c < 2; ++c) {
            const ModMode fm = p.settings->side[c].filter_mod_mode;
            filter_source[c] = follows_source(fm) ? run.lmod[c][source_of(fm)] : 0.0;
        }
        control(params, p, filter_source);
        const std::size_t hosts = rest_constant ? m - i : 1;
        if (!p.compact) {
            for (std::size_t h = i; h < i + hosts; ++h) {
                const double l = host_in[0][h], r = host_in[1][h];
                double* mv = meter_values[h];
                mv[g_input_l] = l;
                mv[g_input_r] = r;
                mv[g_input_mid] = mono ? 0.0 : (l + r) / 2.0;
                mv[g_input_side] = mono ? 0.0 : l - r;
            }
        }
        const std::size_t begin = i * p.F, count = hosts * p.F;
        if ((p.ext || lanes.input_only) && step_batches) {
            for (std::size_t b = begin; b < begin + count; b += k_batch)
                run.run_batch(b, std::min(k_batch, begin + count - b));
        } else {
            run.run_samples(begin, count);
        }
        i += hosts - 1;
    }
    run.look_stop(m * p.F);
    cs = run;
    feedback.write_block2(feedback_staged[0], feedback_staged[1], run.staged);
}

void Engine::State::process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                            const quelm_core::ProcessContext& ctx) noexcept {
    const std::size_t n_in = buffer.input_channel_count();
    const std::size_t n_out = buffer.output_channel_count();
    if (n_in == 0 || n_out == 0) return;

    const BlockPlan p = plan_block(params, n_in, n_out, ctx);
    const std::size_t frames = buffer.frames();
    values_ready = false;
    cc[0] = cc[1] = nullptr;

    ChunkState cs;
    cs.ls = side;
    cs.lgain = v2::make(last_gain[0], last_gain[1]);
    std::memcpy(cs.lmod, mod, sizeof mod);
    for (std::size_t c = 0; c < 2; ++c) {
        const bool at_zero = p.taps_at_zero && frames > 0;
        cs.feedback_ms[c] = at_zero ? p.fixed_ms[c] : p.sb[c].base_feedback_ms;
    }

    const auto in_ch = buffer.input_channels();
    const std::size_t first = buffer.first_frame();
    constexpr std::size_t k_none = ~std::size_t{0};
    const bool mono = p.mono;
    const std::size_t sc_l = mono ? (n_in >= 2 ? 1 : k_none) : (n_in >= 4 ? 2 : k_none);
    const std::size_t sc_r =
        mono ? (n_in >= 3 ? 2 : (n_in == 2 ? 1 : k_none)) : (n_in >= 4 ? 3 : k_none);
    // Host samples whose control changes nothing (settled values, a fixed
    // filter frequency): from there to the chunk's end the coefficients
    // stay, so batches may cross host samples.
    const bool rest_constant = p.settled && p.hz_fixed;

    for (std::size_t chunk_start = 0; chunk_start < frames; chunk_start += k_chunk) {
        const std::size_t m = std::min(k_chunk, frames - chunk_start);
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
            velmora_dsp::upsample_blocks(ups, ins, outs, 4, m, p.stages);
        }

        if (wide_pairs) {
            run_chunk<true>(params, p, cs, m, rest_constant);
        } else {
            run_chunk<false>(params, p, cs, m, rest_constant);
        }
        {
            velmora_dsp::Downsampler* const downs[2] = {&down[0], &down[1]};
            double* const bufs[2] = {over_out[0], over_out[1]};
            velmora_dsp::downsample_blocks(downs, bufs, 2, m, p.stages);
        }
        const std::size_t f0 = chunk_start;
        if (p.mono_out) {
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
        if (!p.compact) groups.update(meter_values, m, p.mk);
    }
    side = cs.ls;
    for (std::size_t c = 0; c < 2; ++c) {
        last_gain[c] = cs.lgain[c];
        for (std::size_t w = 0; w < 4; ++w) mod[c][w] = cs.lmod[c][w];
    }
    update_mod_sources(0);
    update_mod_sources(1);
    publish_meters(ctx.meter_sink, p, cs);
}

void Engine::State::publish_meters(const quelm_core::MeterSinkFn& sink, const BlockPlan& p,
                                   const ChunkState& cs) noexcept {
    Snapshot snap[2];
    double clip_max[8] = {};
    for (std::size_t c = 0; c < 2; ++c) {
        Snapshot& sn = snap[c];
        sn.feedback_ms = cs.feedback_ms[c];
        sn.level_db = cs.last_level[c];
        sn.knee_width = cs.last_width[c];
        sn.static_gain = cs.last_static[c];
        sn.attack_time = cs.last_attack_time[c];
        sn.release_time = cs.last_release_time[c];
        sn.linked_gain = cs.last_linked[c];
        clip_max[c * 4 + 0] = cs.clip_pos[c];
        clip_max[c * 4 + 1] = cs.clip_neg[c];
        clip_max[c * 4 + 2] = cs.over_pos[c];
        clip_max[c * 4 + 3] = cs.over_neg[c];
        if (cc[c] != nullptr) {
            sn.slope = cc[c]->slope;
            sn.attack_shape = cc[c]->auto_attack_shape;
            sn.release_shape = cc[c]->auto_release_shape;
            sn.makeup = cc[c]->makeup_db;
            sn.wet_gain_db = cc[c]->wet_gain_db;
        }
    }

    // Publication: every meter pair as one (id, left, right) row.
    if (!p.compact) {
        std::array<MeterRow, k_level_rows + 3> rows{};
        level_rows(groups, std::span(rows).first<k_level_rows>());
        rows[k_level_rows + 0] = {meters::k_detector_level_l, snap[0].level_db, snap[1].level_db};
        rows[k_level_rows + 1] = {meters::k_static_gain_l, snap[0].static_gain,
                                  snap[1].static_gain};
        rows[k_level_rows + 2] = {meters::k_linked_gain_l, snap[0].linked_gain,
                                  snap[1].linked_gain};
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
double Engine::host_sample_rate() const noexcept {
    return state_->given_rate;
}
void Engine::reset() noexcept {
    state_->reset();
}

PrepareResult Engine::prepare(const GyrastelParams& params, bool reset_delays) noexcept {
    read_block_settings(params, state_->settings);
    return state_->prepare(state_->settings, reset_delays);
}

std::int32_t Engine::process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                             const quelm_core::ProcessContext& ctx) noexcept {
    state_->process(params, buffer, ctx);
    return 0;
}

void Engine::set_pitch_offset(double semitones) noexcept {
    state_->pitch_offset = semitones;
}
double Engine::pitch_offset() const noexcept {
    return state_->pitch_offset;
}
std::uint32_t Engine::latency() const noexcept {
    return state_->latency;
}
std::uint64_t Engine::oversampling_factor() const noexcept {
    return state_->factor;
}
std::uint64_t Engine::lookahead_line_size() const noexcept {
    return state_->lookahead.size();
}
std::uint64_t Engine::feedback_line_size() const noexcept {
    return state_->feedback.size();
}
std::uint64_t Engine::lookahead_line_storage() const noexcept {
    return state_->lookahead.storage();
}

void Engine::set_step_batches_for_testing(bool enabled) noexcept {
    state_->step_batches = enabled;
}

bool Engine::take_line_growth_failure() noexcept {
    const bool failed = state_->growth_failed.exchange(false, std::memory_order_relaxed);
    // Also drain the lines' own records so they do not pile up.
    (void)state_->lookahead.take_growth_failure();
    (void)state_->feedback.take_growth_failure();
    return failed;
}

}  // namespace gyrastel
