#include <velmora-dsp/cpu_dispatch.hpp>
#include <velmora-dsp/oversampling.hpp>

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora_dsp {

// The processing kernels below work on the stages of several cascades at
// once; this is their only door to the stages.
struct CascadeAccess {
    static HalfBandStage& stage(HalfBandCascade& c, unsigned j) noexcept { return c.stages_[j]; }
};

namespace {

// Two lanes of doubles: branch A in lane 0, branch B in lane 1. GCC and
// Clang lower this to SSE2 on x86-64 and to NEON on ARM64; each lane does
// exactly the scalar operations, so results do not depend on the target.
using Lanes = double __attribute__((vector_size(16)));

// The design coefficients, exactly as designed; branch A takes the odd
// positions of the design list, branch B the even ones.
constexpr HalfBandCoefficients k_economy = {
    3,
    {0.06674646773288734, 0.4422096572523336, 0.7952690238622315, 0.0, 0.0},
    {0.23584401822541762, 0.6346481886362041, 0.9326692627099901, 0.0, 0.0},
};
constexpr HalfBandCoefficients k_standard = {
    4,
    {0.0397468526291536, 0.2955495010945971, 0.6029062662702714, 0.8454124575611274, 0.0},
    {0.14749577785172366, 0.4542493816103822, 0.7328858658889761, 0.9483348070761879, 0.0},
};
constexpr HalfBandCoefficients k_ultra = {
    5,
    {0.026280277370383145, 0.2078542573782802, 0.4616700406069121, 0.6917230295682439,
     0.875328621231853},
    {0.09999456220011818, 0.33334081139102545, 0.5827346230951096, 0.7882893387925095,
     0.9580617608216608},
};

void load_coefficients(HalfBandStage& stage, const HalfBandCoefficients& set) noexcept {
    for (std::size_t k = 0; k < k_max_allpass_sections; ++k) {
        stage.coefficients[k][0] = set.branch_a[k];
        stage.coefficients[k][1] = set.branch_b[k];
    }
    stage.count = set.count;
}

void zero_states(HalfBandStage& stage) noexcept {
    for (auto& s : stage.states) {
        s[0] = 0.0;
        s[1] = 0.0;
    }
    stage.held = 0.0;
}

HalfBandStage fresh_stage(OversamplingQuality q) noexcept {
    HalfBandStage stage{};
    load_coefficients(stage, half_band_coefficients(q));
    zero_states(stage);
    return stage;
}

unsigned limit_stages(unsigned stages) noexcept {
    return std::min(stages, k_max_oversampling_stages);
}

// P signals' two branches side by side: branch A of signal p in lane 2p,
// branch B in lane 2p + 1. P = 1 is a 16-byte vector (SSE2, NEON); P = 2
// a 32-byte one, used only where the processor has AVX2.
template <std::size_t P>
struct WideOf;
template <>
struct WideOf<1> {
    using type = double __attribute__((vector_size(16)));
};
template <>
struct WideOf<2> {
    using type = double __attribute__((vector_size(32)));
};
template <std::size_t P>
using Wide = typename WideOf<P>::type;

// The vector form of the section chains of S stages that share one
// coefficient set (equal section counts mean equal sets), P signals per
// vector, held in registers for the length of one stage run. Each section
// is w = x − a·s, y = s + a·w, s = w. Sharing the coefficients keeps four
// Economy or two Ultra chains within the 16 vector registers of x86-64.
// (Vectors pass by reference: 32-byte vectors by value would change the
// calling convention between the baseline and the AVX builds.) With
// BFirst the two branches trade lanes: branch B in lane 2p, A in 2p + 1.
template <unsigned N, std::size_t S, std::size_t P, bool BFirst = false>
struct Chains {
    static_assert(S % P == 0);
    static constexpr std::size_t G = S / P;
    static constexpr std::size_t lane_a = BFirst ? 1 : 0;
    static constexpr std::size_t lane_b = 1 - lane_a;
    using V = Wide<P>;
    V a[N];
    V s[G][N];

    explicit Chains(HalfBandStage* const* stages) noexcept {
        for (unsigned k = 0; k < N; ++k) {
            for (std::size_t p = 0; p < P; ++p) {
                a[k][2 * p + lane_a] = stages[0]->coefficients[k][0];
                a[k][2 * p + lane_b] = stages[0]->coefficients[k][1];
            }
            for (std::size_t g = 0; g < G; ++g) {
                for (std::size_t p = 0; p < P; ++p) {
                    s[g][k][2 * p + lane_a] = stages[g * P + p]->states[k][0];
                    s[g][k][2 * p + lane_b] = stages[g * P + p]->states[k][1];
                }
            }
        }
    }

    void store(HalfBandStage* const* stages) const noexcept {
        for (std::size_t g = 0; g < G; ++g) {
            for (std::size_t p = 0; p < P; ++p) {
                for (unsigned k = 0; k < N; ++k) {
                    stages[g * P + p]->states[k][0] = s[g][k][2 * p + lane_a];
                    stages[g * P + p]->states[k][1] = s[g][k][2 * p + lane_b];
                }
            }
        }
    }

    [[gnu::always_inline]] void run(std::size_t g, V& x) noexcept {
#pragma GCC unroll 8
        for (unsigned k = 0; k < N; ++k) {
            const V w = x - a[k] * s[g][k];
            x = s[g][k] + a[k] * w;
            s[g][k] = w;
        }
    }
};

// One interpolating stage over m inputs at in, 2m outputs at out, for S
// signals side by side (independent recurrences in one loop, so that the
// processor overlaps their latencies). The caller places each in at
// out + m so that the stage expands in place: output pair i lands on
// positions that hold inputs ≤ i, already consumed.
template <unsigned N, std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void run_up_stage(HalfBandStage* const* stages,
                                                const double* const* in, std::size_t m,
                                                double* const* out) noexcept {
    Chains<N, S, P> chains(stages);
    constexpr std::size_t G = S / P;
    for (std::size_t i = 0; i < m; ++i) {
#pragma GCC unroll 4
        for (std::size_t g = 0; g < G; ++g) {
            Wide<P> y;
            if constexpr (P == 1) {
                const double x = in[g][i];
                y = Wide<1>{x, x};
            } else {
                const double x0 = in[g * P][i], x1 = in[g * P + 1][i];
                y = Wide<2>{x0, x0, x1, x1};
            }
            chains.run(g, y);
            // Each signal's output pair is one 16-byte half of y.
            for (std::size_t p = 0; p < P; ++p) {
                std::memcpy(&out[g * P + p][2 * i], reinterpret_cast<const char*>(&y) + 16 * p, 16);
            }
        }
    }
    chains.store(stages);
}

// One decimating stage over 2m inputs per buffer, m outputs written over
// the front of the same buffer, for S signals side by side. Branch B runs
// in the lower lane of each pair: its input (the odd sample before) and
// branch A's (the even sample) then lie next to each other, so that one
// load fills a signal's pair from step 1 on; step 0 takes the odd sample
// held from the last call. Outputs go out two steps at a time, each one
// 0.5·(A + B) as in the single form, one vector for both. In place: step
// i reads samples 2i − 1 and 2i, and outputs i and i + 1 land once step
// i + 1 has read its samples, on positions no later step reads.
template <unsigned N, std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void run_down_stage(HalfBandStage* const* stages,
                                                  double* const* buffers, std::size_t m) noexcept {
    using V = Wide<P>;
    Chains<N, S, P, true> chains(stages);
    constexpr std::size_t G = S / P;
    // The odd sample branch B sees first in the next call: the last one.
    double next_held[S];
    for (std::size_t c = 0; c < S; ++c) {
        next_held[c] = buffers[c][2 * m - 1];
    }
    const auto first = [&](V(&y)[G]) {
        for (std::size_t g = 0; g < G; ++g) {
            for (std::size_t p = 0; p < P; ++p) {
                y[g][2 * p] = stages[g * P + p]->held;
                y[g][2 * p + 1] = buffers[g * P + p][0];
            }
            chains.run(g, y[g]);
        }
    };
    const auto step = [&](std::size_t i, V(&y)[G]) {
#pragma GCC unroll 4
        for (std::size_t g = 0; g < G; ++g) {
            if constexpr (P == 1) {
                std::memcpy(&y[g], buffers[g] + 2 * i - 1, 16);
            } else {
                Wide<1> x0, x1;
                std::memcpy(&x0, buffers[g * P] + 2 * i - 1, 16);
                std::memcpy(&x1, buffers[g * P + 1] + 2 * i - 1, 16);
                y[g] = __builtin_shufflevector(x0, x1, 0, 1, 2, 3);
            }
            chains.run(g, y[g]);
        }
    };
    // Output i in lane 2p of r, output i + 1 in lane 2p + 1.
    const auto store_pair = [&](std::size_t i, std::size_t g, const V& r) {
        if constexpr (P == 1) {
            std::memcpy(&buffers[g][i], &r, 16);
        } else {
            const Wide<1> r0 = __builtin_shufflevector(r, r, 0, 1);
            const Wide<1> r1 = __builtin_shufflevector(r, r, 2, 3);
            std::memcpy(&buffers[g * P][i], &r0, 16);
            std::memcpy(&buffers[g * P + 1][i], &r1, 16);
        }
    };
    const auto emit_pair = [&](std::size_t i, const V(&y0)[G], const V(&y1)[G]) {
#pragma GCC unroll 4
        for (std::size_t g = 0; g < G; ++g) {
            if constexpr (P == 1) {
                const V b = __builtin_shufflevector(y0[g], y1[g], 0, 2);
                const V a = __builtin_shufflevector(y0[g], y1[g], 1, 3);
                store_pair(i, g, 0.5 * (a + b));
            } else {
                const V b = __builtin_shufflevector(y0[g], y1[g], 0, 4, 2, 6);
                const V a = __builtin_shufflevector(y0[g], y1[g], 1, 5, 3, 7);
                store_pair(i, g, 0.5 * (a + b));
            }
        }
    };
    const auto emit_one = [&](std::size_t i, const V(&y)[G]) {
        for (std::size_t g = 0; g < G; ++g) {
            for (std::size_t p = 0; p < P; ++p) {
                buffers[g * P + p][i] = 0.5 * (y[g][2 * p + 1] + y[g][2 * p]);
            }
        }
    };
    std::size_t i = 0;
    if (m >= 2) {
        V y0[G], y1[G];
        first(y0);
        step(1, y1);
        emit_pair(0, y0, y1);
        for (i = 2; i + 1 < m; i += 2) {
            step(i, y0);
            step(i + 1, y1);
            emit_pair(i, y0, y1);
        }
    }
    if (i < m) {
        V y[G];
        if (i == 0) {
            first(y);
        } else {
            step(i, y);
        }
        emit_one(i, y);
    }
    for (std::size_t c = 0; c < S; ++c) {
        stages[c]->held = next_held[c];
    }
    chains.store(stages);
}

template <std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void up_stage(HalfBandStage* const* stages, const double* const* in,
                                            std::size_t m, double* const* out) noexcept {
    switch (stages[0]->count) {
        case 3:
            run_up_stage<3, S, P>(stages, in, m, out);
            break;
        case 4:
            run_up_stage<4, S, P>(stages, in, m, out);
            break;
        default:
            run_up_stage<5, S, P>(stages, in, m, out);
            break;
    }
}

template <std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void down_stage(HalfBandStage* const* stages, double* const* buffers,
                                              std::size_t m) noexcept {
    switch (stages[0]->count) {
        case 3:
            run_down_stage<3, S, P>(stages, buffers, m);
            break;
        case 4:
            run_down_stage<4, S, P>(stages, buffers, m);
            break;
        default:
            run_down_stage<5, S, P>(stages, buffers, m);
            break;
    }
}

// Runs stage j of S cascades together when their section counts agree,
// else one by one (counts differ only while a caller has set different
// qualities on them).
template <std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void up_stage_group(HalfBandStage* const* stages,
                                                  const double* const* in, std::size_t m,
                                                  double* const* out) noexcept {
    bool same = true;
    for (std::size_t c = 1; c < S; ++c) {
        same = same && stages[c]->count == stages[0]->count;
    }
    if (same) {
        up_stage<S, P>(stages, in, m, out);
        return;
    }
    for (std::size_t c = 0; c < S; ++c) {
        up_stage<1, 1>(stages + c, in + c, m, out + c);
    }
}

template <std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void down_stage_group(HalfBandStage* const* stages,
                                                    double* const* buffers,
                                                    std::size_t m) noexcept {
    bool same = true;
    for (std::size_t c = 1; c < S; ++c) {
        same = same && stages[c]->count == stages[0]->count;
    }
    if (same) {
        down_stage<S, P>(stages, buffers, m);
        return;
    }
    for (std::size_t c = 0; c < S; ++c) {
        down_stage<1, 1>(stages + c, buffers + c, m);
    }
}

// Blocks run in chunks of at most this many oversampled samples per
// signal, so that each stage's input and output stay in the level-1/2
// caches however long the block (a 512-frame block at 64x would be
// 256 KiB per signal). Chunking changes nothing in the results: every
// chain still sees its inputs in time order.
constexpr std::size_t k_chunk_samples = 2048;

std::size_t chunk_frames(unsigned stages) noexcept {
    const std::size_t f = k_chunk_samples >> stages;
    return f > 0 ? f : 1;
}

template <std::size_t S, std::size_t P>
[[gnu::always_inline]] inline void upsample_chunk(Upsampler* const* ups, const double* const* in,
                                                  double* const* out, std::size_t frames,
                                                  unsigned stages) noexcept {
    const std::size_t len = frames << stages;
    // Stage j finds its frames << j inputs at the tail of out and leaves
    // twice as many there, so the last stage fills out from its start.
    for (std::size_t c = 0; c < S; ++c) {
        double* tail = out[c] + (len - frames);
        if (tail != in[c]) {
            std::memmove(tail, in[c], frames * sizeof(double));
        }
    }
    std::size_t m = frames;
    for (unsigned j = 0; j < stages; ++j) {
        HalfBandStage* st[S];
        const double* src[S];
        double* dst[S];
        for (std::size_t c = 0; c < S; ++c) {
            st[c] = &CascadeAccess::stage(*ups[c], j);
            src[c] = out[c] + (len - m);
            dst[c] = out[c] + (len - 2 * m);
        }
        up_stage_group<S, P>(st, src, m, dst);
        m *= 2;
    }
}

// Chunk k writes only below the inputs of chunk k + 1, also when the
// whole input sits at the tail of out: (k+1)·F·2^n ≤ len − frames + (k+1)·F.
template <std::size_t S, std::size_t P = 1>
[[gnu::always_inline]] inline void upsample_group(Upsampler* const* ups, const double* const* in,
                                                  double* const* out, std::size_t frames,
                                                  unsigned stages) noexcept {
    const std::size_t chunk = chunk_frames(stages);
    for (std::size_t f = 0; f < frames; f += chunk) {
        const std::size_t n = frames - f < chunk ? frames - f : chunk;
        const double* src[S];
        double* dst[S];
        for (std::size_t c = 0; c < S; ++c) {
            src[c] = in[c] + f;
            dst[c] = out[c] + (f << stages);
        }
        upsample_chunk<S, P>(ups, src, dst, n, stages);
    }
}

// Each chunk decimates in place and its results then move down to their
// frame positions, which lie in chunks already consumed.
template <std::size_t S, std::size_t P = 1>
[[gnu::always_inline]] inline void downsample_group(Downsampler* const* downs,
                                                    double* const* buffers, std::size_t frames,
                                                    unsigned stages) noexcept {
    const std::size_t chunk = chunk_frames(stages);
    for (std::size_t f = 0; f < frames; f += chunk) {
        const std::size_t n = frames - f < chunk ? frames - f : chunk;
        double* region[S];
        for (std::size_t c = 0; c < S; ++c) {
            region[c] = buffers[c] + (f << stages);
        }
        for (unsigned j = stages; j-- > 0;) {
            HalfBandStage* st[S];
            for (std::size_t c = 0; c < S; ++c) {
                st[c] = &CascadeAccess::stage(*downs[c], j);
            }
            down_stage_group<S, P>(st, region, n << j);
        }
        if (f > 0) {
            for (std::size_t c = 0; c < S; ++c) {
                std::memmove(buffers[c] + f, region[c], n * sizeof(double));
            }
        }
    }
}

}  // namespace

const HalfBandCoefficients& half_band_coefficients(OversamplingQuality q) noexcept {
    switch (q) {
        case OversamplingQuality::Economy:
            return k_economy;
        case OversamplingQuality::Standard:
            return k_standard;
        default:
            return k_ultra;
    }
}

HalfBandCascade::HalfBandCascade(OversamplingQuality q) noexcept : stages_{} {
    stages_.fill(fresh_stage(q));
}

void HalfBandCascade::set_quality(OversamplingQuality q) noexcept {
    const auto& set = half_band_coefficients(q);
    for (auto& s : stages_) {
        load_coefficients(s, set);
    }
}

void HalfBandCascade::reset() noexcept {
    for (auto& s : stages_) {
        zero_states(s);
    }
}

void Upsampler::process(double x, unsigned stages, double* out) noexcept {
    process_block(&x, 1, stages, out);
}

void Upsampler::process_block(const double* in, std::size_t frames, unsigned stages,
                              double* out) noexcept {
    Upsampler* self = this;
    upsample_group<1>(&self, &in, &out, frames, limit_stages(stages));
}

double Downsampler::process(const double* in, unsigned stages) noexcept {
    stages = limit_stages(stages);
    alignas(16) double buffer[k_max_oversampling_factor];
    const std::size_t len = std::size_t{1} << stages;
    std::memcpy(buffer, in, len * sizeof(double));
    process_block(buffer, 1, stages);
    return buffer[0];
}

void Downsampler::process_block(double* buffer, std::size_t frames, unsigned stages) noexcept {
    Downsampler* self = this;
    downsample_group<1>(&self, &buffer, frames, limit_stages(stages));
}

namespace {

template <std::size_t P>
[[gnu::always_inline]] inline void upsample_groups(Upsampler* const* upsamplers,
                                                   const double* const* in, double* const* out,
                                                   std::size_t count, std::size_t frames,
                                                   unsigned stages) noexcept {
    std::size_t c = 0;
    if constexpr (P == 2) {
        // Four at once (two vectors) only with three sections: with four
        // or five, the chains' states and carried products outgrow the 16
        // vector registers, and the spilled ones put a store and a reload
        // into every sample's recurrence; pairs then measured 10 to 40 %
        // faster.
        const auto three_sections = [&](std::size_t first) {
            bool three = true;
            for (std::size_t k = first; k < first + 4; ++k) {
                three = three && upsamplers[k]->stage(0).count == 3;
            }
            return three;
        };
        for (; c + 4 <= count && three_sections(c); c += 4) {
            upsample_group<4, 2>(upsamplers + c, in + c, out + c, frames, stages);
        }
        for (; c + 2 <= count; c += 2) {
            upsample_group<2, 2>(upsamplers + c, in + c, out + c, frames, stages);
        }
    } else {
        for (; c + 2 <= count; c += 2) {
            upsample_group<2, 1>(upsamplers + c, in + c, out + c, frames, stages);
        }
    }
    for (; c < count; ++c) {
        upsample_group<1, 1>(upsamplers + c, in + c, out + c, frames, stages);
    }
}

bool is_positive_zero(double v) noexcept {
    return std::bit_cast<std::uint64_t>(v) == 0;
}

// Whether the running stages of up hold +0 in every state and the block
// is all +0: then every section computes +0 − a·(+0) = +0 and
// +0 + a·(+0) = +0, so the output is +0 throughout and the states stay
// +0, and the filters need not run (a sidechain input that is not
// connected, or digital silence). −0 does not qualify: it can reach an
// output as −0.
bool at_rest_on_zeros(const Upsampler& up, const double* in, std::size_t frames,
                      unsigned stages) noexcept {
    for (unsigned j = 0; j < stages; ++j) {
        for (const auto& pair : up.stage(j).states) {
            if (!is_positive_zero(pair[0]) || !is_positive_zero(pair[1])) {
                return false;
            }
        }
    }
    for (std::size_t f = 0; f < frames; ++f) {
        if (!is_positive_zero(in[f])) {
            return false;
        }
    }
    return true;
}

// The grouping per vector width: with 16-byte vectors the cascades run in
// pairs (two chains with their shared coefficients fit the vector
// registers at every quality and already fill the pipelines; wider groups
// measured slower); with 32-byte vectors (AVX2) two signals share one
// vector, and four run together where their registers allow it (see
// upsample_groups). Cascades at rest on a block of zeros only write their
// zeros, and the others group among themselves.
template <std::size_t P>
[[gnu::always_inline]] inline void upsample_blocks_with(Upsampler* const* upsamplers,
                                                        const double* const* in, double* const* out,
                                                        std::size_t count, std::size_t frames,
                                                        unsigned stages) noexcept {
    stages = limit_stages(stages);
    if (stages == 0) {
        upsample_groups<P>(upsamplers, in, out, count, frames, stages);
        return;
    }
    constexpr std::size_t k_batch = 8;
    for (std::size_t c0 = 0; c0 < count; c0 += k_batch) {
        Upsampler* live_ups[k_batch];
        const double* live_in[k_batch];
        double* live_out[k_batch];
        std::size_t live = 0;
        for (std::size_t c = c0; c < count && c < c0 + k_batch; ++c) {
            if (at_rest_on_zeros(*upsamplers[c], in[c], frames, stages)) {
                std::fill_n(out[c], frames << stages, 0.0);
            } else {
                live_ups[live] = upsamplers[c];
                live_in[live] = in[c];
                live_out[live] = out[c];
                ++live;
            }
        }
        upsample_groups<P>(live_ups, live_in, live_out, live, frames, stages);
    }
}

template <std::size_t P>
[[gnu::always_inline]] inline void downsample_blocks_with(Downsampler* const* downsamplers,
                                                          double* const* buffers, std::size_t count,
                                                          std::size_t frames,
                                                          unsigned stages) noexcept {
    stages = limit_stages(stages);
    std::size_t c = 0;
    for (; c + 2 <= count; c += 2) {
        downsample_group<2, P>(downsamplers + c, buffers + c, frames, stages);
    }
    for (; c < count; ++c) {
        downsample_group<1, 1>(downsamplers + c, buffers + c, frames, stages);
    }
}

}  // namespace

#if VELMORA_CPU_DISPATCH_VERSIONS
// One version per processor level, picked once by the dynamic loader (the
// versions must be visible where they are called, so the public functions
// call them here); the lanes compute the same IEEE operations in every
// version.
namespace {
VELMORA_VERSION_BASELINE void up_blocks(Upsampler* const* u, const double* const* in,
                                        double* const* out, std::size_t count, std::size_t frames,
                                        unsigned stages) noexcept {
    upsample_blocks_with<1>(u, in, out, count, frames, stages);
}
VELMORA_VERSION_AVX2 void up_blocks(Upsampler* const* u, const double* const* in,
                                    double* const* out, std::size_t count, std::size_t frames,
                                    unsigned stages) noexcept {
    upsample_blocks_with<2>(u, in, out, count, frames, stages);
}
VELMORA_VERSION_AVX512 void up_blocks(Upsampler* const* u, const double* const* in,
                                      double* const* out, std::size_t count, std::size_t frames,
                                      unsigned stages) noexcept {
    upsample_blocks_with<2>(u, in, out, count, frames, stages);
}
VELMORA_VERSION_BASELINE void down_blocks(Downsampler* const* d, double* const* buffers,
                                          std::size_t count, std::size_t frames,
                                          unsigned stages) noexcept {
    downsample_blocks_with<1>(d, buffers, count, frames, stages);
}
VELMORA_VERSION_AVX2 void down_blocks(Downsampler* const* d, double* const* buffers,
                                      std::size_t count, std::size_t frames,
                                      unsigned stages) noexcept {
    downsample_blocks_with<2>(d, buffers, count, frames, stages);
}
VELMORA_VERSION_AVX512 void down_blocks(Downsampler* const* d, double* const* buffers,
                                        std::size_t count, std::size_t frames,
                                        unsigned stages) noexcept {
    downsample_blocks_with<2>(d, buffers, count, frames, stages);
}
}  // namespace
#else
namespace {
void up_blocks(Upsampler* const* u, const double* const* in, double* const* out, std::size_t count,
               std::size_t frames, unsigned stages) noexcept {
    upsample_blocks_with<1>(u, in, out, count, frames, stages);
}
void down_blocks(Downsampler* const* d, double* const* buffers, std::size_t count,
                 std::size_t frames, unsigned stages) noexcept {
    downsample_blocks_with<1>(d, buffers, count, frames, stages);
}
}  // namespace
#endif

void upsample_blocks(Upsampler* const* upsamplers, const double* const* in, double* const* out,
                     std::size_t count, std::size_t frames, unsigned stages) noexcept {
    up_blocks(upsamplers, in, out, count, frames, stages);
}

void downsample_blocks(Downsampler* const* downsamplers, double* const* buffers, std::size_t count,
                       std::size_t frames, unsigned stages) noexcept {
    down_blocks(downsamplers, buffers, count, frames, stages);
}

}  // namespace velmora_dsp
