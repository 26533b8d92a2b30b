#pragma once
// The engine's view of the parameter set: the values it reads once per
// block (plain values, enum rules applied) and the fifteen smoothed values
// per side it steps once per host sample. Only engine_settings.cpp knows
// the parameter set's member names.

#include <gyrastel/engine_coefficients.hpp>
#include <gyrastel/gyrastel_modes.hpp>
#include <velmora-dsp/oversampling.hpp>

#include <cstdint>

namespace gyrastel {

class GyrastelParams;

struct SideSettings {
    SideModes modes;
    StereoMode stereo_mode = StereoMode::Stereo;
    double filter_freq_hz = 20.0;                // plain
    std::uint64_t filter_note = 57;              // raw index
    ModMode feedback_delay_mode = ModMode::Off;  // six-valued rule applied
    double feedback_auto_mod = 0.0;              // percent, -100..100
    SyncMode sync_mode = SyncMode::Free;
    double feedback_time_ms = 20.0;          // plain
    std::uint64_t division = 15;             // raw index
    std::uint64_t pitch_index = 48;          // raw index
    double pitch_shift = 100.0;              // Feedback Pitch Shift, percent
    ModMode filter_mod_mode = ModMode::Off;  // six-valued rule applied
    double filter_mod = 0.0;                 // percent, -100..100
};

struct BlockSettings {
    SideSettings side[2];
    bool sum_diff = false;  // before the mono override
    bool external_feed = false;
    bool dc_coupling = false;
    bool pitch_track = false;
    std::uint64_t lookahead = 0;     // raw index
    std::uint64_t oversampling = 0;  // raw index
    velmora_dsp::OversamplingQuality quality = velmora_dsp::OversamplingQuality::Standard;
    double master_tuning = 440.0;  // plain
};

// Reads every block-level value.
// [audio-thread]
void read_block_settings(const GyrastelParams& params, BlockSettings& out) noexcept;

// One smoother step of the fifteen smoothed values of each side, left
// side first, in the smoothing order.
// [audio-thread]
void step_side_values(GyrastelParams& params, SideValues& left, SideValues& right) noexcept;

// True when a step of every one of the thirty smoothers would leave it
// unchanged (each has reached its value as closely as it can move): the
// smoothed values are then constant until a parameter value changes.
// [audio-thread]
bool side_values_settled(const GyrastelParams& params) noexcept;

// One smoother step of Master Tuning.
// [audio-thread]
double step_master_tuning(GyrastelParams& params) noexcept;

void store_mono_bus(GyrastelParams& params, bool mono) noexcept;
bool load_compact_view(const GyrastelParams& params) noexcept;

}  // namespace gyrastel
