#include "level_meters.hpp"

#include <gyrastel/engine_meters.hpp>
#include <velmora-dsp/cpu_dispatch.hpp>

#include <cmath>
#include <cstring>

// The wide vector types appear only in functions that are always inlined
// or have internal linkage; GCC's note that their calling convention
// differs without AVX is moot here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace gyrastel {

namespace {

// W doubles (and their lane masks) in one vector.
template <std::size_t W>
struct MeterLanes;
template <>
struct MeterLanes<2> {
    using F = double __attribute__((vector_size(16)));
    using U = std::uint64_t __attribute__((vector_size(16)));
    using I = std::int64_t __attribute__((vector_size(16)));
};
template <>
struct MeterLanes<4> {
    using F = double __attribute__((vector_size(32)));
    using U = std::uint64_t __attribute__((vector_size(32)));
    using I = std::int64_t __attribute__((vector_size(32)));
};
template <>
struct MeterLanes<8> {
    using F = double __attribute__((vector_size(64)));
    using U = std::uint64_t __attribute__((vector_size(64)));
    using I = std::int64_t __attribute__((vector_size(64)));
};

// The update, W groups per vector and two vectors at once.
//
// A hold count is kept during the update as the index of the hold's end
// (the first of the n samples that no longer holds; a count c at the
// start is an end of c), as a double: whether a sample still holds is then
// one compare with its index, and a take-over one select, with no
// count-down per sample. Counts and ends stay below 2^53 (the hold is
// limited to 2^52 samples, some three thousand years at 48 kHz), so they
// are exact in doubles.
struct LevelKernels {
    static constexpr std::uint64_t k_longest_hold = std::uint64_t{1} << 52;

    // Whether the W-lane form spells its selects out in bits: SSE2 has no
    // 64-bit integer compare, and GCC lowers the selects of 64-bit lane
    // masks lane by lane through general registers, with a branch per
    // lane. NEON and AVX2 select in one instruction.
    template <std::size_t W>
    static constexpr bool k_bitwise_selects =
#if defined(__x86_64__)
        W == 2;
#else
        false;
#endif

    // m ? a : b, lane by lane.
    template <std::size_t W>
    [[gnu::always_inline]] static typename MeterLanes<W>::F select(
        const typename MeterLanes<W>::U& m, const typename MeterLanes<W>::F& a,
        const typename MeterLanes<W>::F& b) noexcept {
        using F = typename MeterLanes<W>::F;
        using U = typename MeterLanes<W>::U;
        using I = typename MeterLanes<W>::I;
        if constexpr (k_bitwise_selects<W>) {
            return (F)((m & (U)a) | (~m & (U)b));
        } else {
            return (I)m ? a : b;
        }
    }

    // A held maximum: x at or above it takes over and holds until
    // `renewed` (the sample's index + 1 + the hold); a sample at or past
    // the hold's end decays the maximum. Without MayEnd every hold is
    // known to outlast the run, so no maximum decays. (Vectors by
    // reference: wide vectors by value would change the calling convention
    // between the builds for the processor levels.)
    template <std::size_t W, bool MayEnd>
    [[gnu::always_inline]] static void hold_step(typename MeterLanes<W>::F& held,
                                                 typename MeterLanes<W>::F& end,
                                                 const typename MeterLanes<W>::F& x,
                                                 const typename MeterLanes<W>::F& index,
                                                 const typename MeterLanes<W>::F& renewed,
                                                 const typename MeterLanes<W>::F& decay) noexcept {
        using U = typename MeterLanes<W>::U;
        const U take = (U)(held <= x);
        if constexpr (MayEnd) {
            held = select<W>(take, x, select<W>((U)(index < end), held, held * decay));
        } else {
            held = select<W>(take, x, held);
        }
        end = select<W>(take, renewed, end);
    }

    // The groups g0 to g0 + 2W over n host samples.
    template <std::size_t W, bool MayEnd>
    [[gnu::always_inline]] static void run_lanes(
        typename MeterLanes<W>::F (&pk)[2], typename MeterLanes<W>::F (&r)[2],
        typename MeterLanes<W>::F (&ph)[2], typename MeterLanes<W>::F (&rh)[2],
        typename MeterLanes<W>::F (&pe)[2], typename MeterLanes<W>::F (&re)[2],
        const double (*values)[k_group_slots], std::size_t g0, std::size_t n, double hold,
        const typename MeterLanes<W>::F& rc, const typename MeterLanes<W>::F& decay) noexcept {
        using F = typename MeterLanes<W>::F;
        using U = typename MeterLanes<W>::U;
        const U abs_bits = ~U{} >> 1;
        F index, one;
        for (std::size_t l = 0; l < W; ++l) index[l] = 0.0, one[l] = 1.0;
        F renewed = index + one + hold;  // index + 1 + hold, exact: all below 2^53
        for (std::size_t i = 0; i < n; ++i) {
#pragma GCC unroll 2
            for (std::size_t j = 0; j < 2; ++j) {
                F x;
                std::memcpy(&x, &values[i][g0 + W * j], sizeof x);
                // peak := max(peak, |x|), a NaN |x| ignored (peak itself
                // is never NaN: it starts at 0 and takes only larger
                // values).
                const F ax = (F)((U)x & abs_bits);
                pk[j] = ax > pk[j] ? ax : pk[j];
                const F sq = x * x;
                r[j] = sq + (r[j] - sq) * rc;
                hold_step<W, MayEnd>(ph[j], pe[j], sq, index, renewed, decay);
                hold_step<W, MayEnd>(rh[j], re[j], r[j], index, renewed, decay);
            }
            index += one;
            renewed += one;
        }
    }

    // Advances every group over n host samples: values[i][g] is group g's
    // value of host sample i.
    template <std::size_t W>
    [[gnu::always_inline]] static void update_lanes(LevelMeters& m,
                                                    const double (*values)[k_group_slots],
                                                    std::size_t n,
                                                    const MeterConstants& k) noexcept {
        using F = typename MeterLanes<W>::F;
        static_assert(k_group_count <= k_group_slots && k_group_slots % (2 * W) == 0);
        F rc, decay;
        for (std::size_t l = 0; l < W; ++l) {
            rc[l] = k.rms_coefficient;
            decay[l] = k.decay;
        }
        const std::uint64_t hold = k.hold < k_longest_hold ? k.hold : k_longest_hold;
        for (std::size_t g0 = 0; g0 < k_group_slots; g0 += 2 * W) {
            F pk[2], r[2], ph[2], rh[2], pe[2], re[2];
            // Where every hold of these groups outlasts the n samples (a
            // count and a hold of n or more), no maximum decays within
            // them; held levels spend most of their time so.
            bool lasting = hold >= n;
            for (std::size_t j = 0; j < 2; ++j) {
                const std::size_t g = g0 + W * j;
                std::memcpy(&pk[j], &m.peak[g], sizeof pk[j]);
                std::memcpy(&r[j], &m.rms[g], sizeof r[j]);
                std::memcpy(&ph[j], &m.peak_hold[g], sizeof ph[j]);
                std::memcpy(&rh[j], &m.rms_hold[g], sizeof rh[j]);
                for (std::size_t l = 0; l < W; ++l) {
                    const std::uint64_t pc = m.peak_hold_count[g + l];
                    const std::uint64_t rhc = m.rms_hold_count[g + l];
                    lasting = lasting && pc >= n && rhc >= n;
                    pe[j][l] = static_cast<double>(pc);
                    re[j][l] = static_cast<double>(rhc);
                }
            }
            const double h = static_cast<double>(hold);
            if (lasting) {
                run_lanes<W, false>(pk, r, ph, rh, pe, re, values, g0, n, h, rc, decay);
            } else {
                run_lanes<W, true>(pk, r, ph, rh, pe, re, values, g0, n, h, rc, decay);
            }
            // The counts left at the end: end - n, or 0 once the hold ran out.
            const double done = static_cast<double>(n);
            for (std::size_t j = 0; j < 2; ++j) {
                const std::size_t g = g0 + W * j;
                std::memcpy(&m.peak[g], &pk[j], sizeof pk[j]);
                std::memcpy(&m.rms[g], &r[j], sizeof r[j]);
                std::memcpy(&m.peak_hold[g], &ph[j], sizeof ph[j]);
                std::memcpy(&m.rms_hold[g], &rh[j], sizeof rh[j]);
                for (std::size_t l = 0; l < W; ++l) {
                    m.peak_hold_count[g + l] =
                        pe[j][l] > done ? static_cast<std::uint64_t>(pe[j][l] - done) : 0;
                    m.rms_hold_count[g + l] =
                        re[j][l] > done ? static_cast<std::uint64_t>(re[j][l] - done) : 0;
                }
            }
        }
    }
};

// One version per processor level (the versions must be visible where
// they are called, so LevelMeters::update calls them here). Machines with
// 128-bit vectors only (the x86-64 baseline, ARM64) take the two-lane
// form: there four-lane vectors are split into halves, and their 64-bit
// lane compares and selects become long scalar sequences. The lane
// operations are the same in every form, so the meters are too.
#if VELMORA_CPU_DISPATCH_VERSIONS
VELMORA_VERSION_BASELINE void update_meters(LevelMeters& m, const double (*values)[k_group_slots],
                                            std::size_t n, const MeterConstants& k) noexcept {
    LevelKernels::update_lanes<2>(m, values, n, k);
}
VELMORA_VERSION_AVX2 void update_meters(LevelMeters& m, const double (*values)[k_group_slots],
                                        std::size_t n, const MeterConstants& k) noexcept {
    LevelKernels::update_lanes<4>(m, values, n, k);
}
VELMORA_VERSION_AVX512 void update_meters(LevelMeters& m, const double (*values)[k_group_slots],
                                          std::size_t n, const MeterConstants& k) noexcept {
    LevelKernels::update_lanes<8>(m, values, n, k);
}
#else
void update_meters(LevelMeters& m, const double (*values)[k_group_slots], std::size_t n,
                   const MeterConstants& k) noexcept {
    LevelKernels::update_lanes<2>(m, values, n, k);
}
#endif

}  // namespace

void LevelMeters::update(const double (*values)[k_group_slots], std::size_t n,
                         const MeterConstants& k) noexcept {
    update_meters(*this, values, n, k);
}

void level_rows(const LevelMeters& m, std::span<MeterRow, k_level_rows> out) noexcept {
    std::size_t n = 0;
    for (std::uint32_t pair = 0; pair < 7; ++pair) {
        const std::size_t a = std::size_t{2} * pair, b = a + 1;
        const std::uint32_t id = meters::k_first + 8 * pair;
        out[n++] = {id + meters::k_peak, m.peak[a], m.peak[b]};
        out[n++] = {id + meters::k_peak_hold, std::sqrt(m.peak_hold[a]), std::sqrt(m.peak_hold[b])};
        out[n++] = {id + meters::k_rms, std::sqrt(m.rms[a]), std::sqrt(m.rms[b])};
        out[n++] = {id + meters::k_rms_hold, std::sqrt(m.rms_hold[a]), std::sqrt(m.rms_hold[b])};
    }
}

void publish(const quelm_core::MeterSinkFn& sink, std::span<const MeterRow> rows) noexcept {
    if (!sink) return;
    for (const MeterRow& r : rows) {
        sink(r.id, static_cast<float>(r.left));
        sink(r.id + 1, static_cast<float>(r.right));
    }
}

}  // namespace gyrastel
