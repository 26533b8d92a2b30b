#pragma once
// The engine's fourteen level meter groups (input, dry, sidechain, wet and
// output, each as a left/right or mid/side pair), their per-sample update,
// and the publication of the block's meters as (id, left, right) rows.

#include <quelm-core/process_context.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

namespace gyrastel {

struct MeterConstants {
    double rms_coefficient = 0.0;
    std::uint64_t hold = 0;
    double decay = 0.0;
};

enum Group : std::size_t {
    g_input_l,
    g_input_r,
    g_input_mid,
    g_input_side,
    g_dry_l,
    g_dry_r,
    g_sc_l,
    g_sc_r,
    g_wet_l,
    g_wet_r,
    g_out_mid,
    g_out_side,
    g_out_l,
    g_out_r,
    k_group_count
};

// Rows of group values are padded to 16 so that four groups fill one
// 32-byte vector; the two padding groups are never published.
constexpr std::size_t k_group_slots = 16;

// The fourteen level accumulator groups, member by member. The groups are
// independent of each other, so the engine collects a chunk's host-sample
// values first and then advances the groups over them, W groups per
// vector and two vectors at once so that their recursions overlap: W = 2
// with 128-bit vectors only (SSE2, NEON), W = 4 with AVX2, W = 8 with
// AVX-512. Each group still sees its values one host sample at a time, in
// order, with the same operations as a sample-by-sample update.
struct LevelMeters {
    alignas(64) double peak[k_group_slots] = {};
    alignas(64) double rms[k_group_slots] = {};
    alignas(64) double peak_hold[k_group_slots] = {};
    alignas(64) double rms_hold[k_group_slots] = {};
    alignas(64) std::uint64_t peak_hold_count[k_group_slots] = {};
    alignas(64) std::uint64_t rms_hold_count[k_group_slots] = {};

    // Advances every group over n host samples: values[i][g] is group g's
    // value of host sample i.
    // [audio-thread]
    void update(const double (*values)[k_group_slots], std::size_t n,
                const MeterConstants& k) noexcept;
};

// One published pair of meters: the left (or first) value at id, the
// right (or second) at id + 1.
struct MeterRow {
    std::uint32_t id;
    double left;
    double right;
};

// The seven level pairs' rows: per pair its peak, sqrt(peak hold),
// sqrt(rms) and sqrt(rms hold).
inline constexpr std::size_t k_level_rows = 28;

// [audio-thread]
void level_rows(const LevelMeters& m, std::span<MeterRow, k_level_rows> out) noexcept;

// Sends every row to the sink (as f32), left then right; nothing without
// a sink.
// [audio-thread]
void publish(const quelm_core::MeterSinkFn& sink, std::span<const MeterRow> rows) noexcept;

}  // namespace gyrastel
