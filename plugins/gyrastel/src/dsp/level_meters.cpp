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
struct LevelKernels {
    // Whether the W-lane form spells its 64-bit lane masks and selects out
    // in bits: SSE2 has no 64-bit integer compare, and GCC lowers one (and
    // the selects that use it) lane by lane through general registers,
    // with a branch per lane. NEON and AVX2 compare 64-bit lanes.
    template <std::size_t W>
    static constexpr bool k_bitwise_selects =
#if defined(__x86_64__)
        W == 2;
#else
        false;
#endif

    // A held maximum: x at or above it takes over and restarts the hold;
    // below it the hold counts down, then the maximum decays. (Vectors by
    // reference: wide vectors by value would change the calling convention
    // between the builds for the processor levels.)
    template <std::size_t W>
    [[gnu::always_inline]] static void hold_step(typename MeterLanes<W>::F& held,
                                                 typename MeterLanes<W>::U& count,
                                                 const typename MeterLanes<W>::F& x,
                                                 const typename MeterLanes<W>::U& hold,
                                                 const typename MeterLanes<W>::F& decay) noexcept {
        using F = typename MeterLanes<W>::F;
        using U = typename MeterLanes<W>::U;
        using I = typename MeterLanes<W>::I;
        if constexpr (k_bitwise_selects<W>) {
            // The same compares and selects: a 64-bit lane is 0 exactly
            // when both its 32-bit halves are, which SSE2 compares.
            using U32 = std::uint32_t __attribute__((vector_size(16)));
            using I32 = std::int32_t __attribute__((vector_size(16)));
            const U take = (U)(held <= x);
            const I32 zero_half = (U32)count == 0;
            const U counting =
                ~(U)(zero_half & __builtin_shufflevector(zero_half, zero_half, 1, 0, 3, 2));
            const U kept = (counting & (U)held) | (~counting & (U)(held * decay));
            held = (F)((take & (U)x) | (~take & kept));
            count = (take & hold) | (~take & (count + counting));  // + all ones = - 1
        } else {
            const I take = held <= x;
            const I counting = count != 0;
            held = take ? x : (counting ? held : held * decay);
            count = take ? hold : count + (U)counting;  // + all ones = - 1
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
        using U = typename MeterLanes<W>::U;
        static_assert(k_group_count <= k_group_slots && k_group_slots % (2 * W) == 0);
        F rc, decay;
        U hold;
        for (std::size_t l = 0; l < W; ++l) {
            rc[l] = k.rms_coefficient;
            decay[l] = k.decay;
            hold[l] = k.hold;
        }
        const U abs_bits = ~U{} >> 1;
        for (std::size_t g0 = 0; g0 < k_group_slots; g0 += 2 * W) {
            F pk[2], r[2], ph[2], rh[2];
            U pc[2], rhc[2];
            for (std::size_t j = 0; j < 2; ++j) {
                const std::size_t g = g0 + W * j;
                std::memcpy(&pk[j], &m.peak[g], sizeof pk[j]);
                std::memcpy(&r[j], &m.rms[g], sizeof r[j]);
                std::memcpy(&ph[j], &m.peak_hold[g], sizeof ph[j]);
                std::memcpy(&rh[j], &m.rms_hold[g], sizeof rh[j]);
                std::memcpy(&pc[j], &m.peak_hold_count[g], sizeof pc[j]);
                std::memcpy(&rhc[j], &m.rms_hold_count[g], sizeof rhc[j]);
            }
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
                    hold_step<W>(ph[j], pc[j], sq, hold, decay);
                    hold_step<W>(rh[j], rhc[j], r[j], hold, decay);
                }
            }
            for (std::size_t j = 0; j < 2; ++j) {
                const std::size_t g = g0 + W * j;
                std::memcpy(&m.peak[g], &pk[j], sizeof pk[j]);
                std::memcpy(&m.rms[g], &r[j], sizeof r[j]);
                std::memcpy(&m.peak_hold[g], &ph[j], sizeof ph[j]);
                std::memcpy(&m.rms_hold[g], &rh[j], sizeof rh[j]);
                std::memcpy(&m.peak_hold_count[g], &pc[j], sizeof pc[j]);
                std::memcpy(&m.rms_hold_count[g], &rhc[j], sizeof rhc[j]);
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
