#pragma once
// ChannelCoefficients: what one side (left or right) of the engine needs
// for the oversampled samples of one host sample, computed from that
// side's smoothed parameter values, its modes, the detector filter
// frequency and the oversampled rate.

#include <gyrastel/gyrastel_modes.hpp>

#include <cstdint>

namespace gyrastel {

// One side's smoothed values for one host sample (each delivered at
// 32-bit precision by its smoother and used as f64), in smoothing order.
struct SideValues {
    double input_gain_db = 0.0;
    double rms_time_ms = 300.0;
    double feed_mix = 1.0;
    double threshold_db = -30.0;
    double ratio = 0.75;
    double knee_db = 48.0;
    double auto_knee_smooth_s = 2.0;
    double attack_ms = 20.0;
    double release_ms = 200.0;
    double auto_attack = 0.0;
    double auto_release = 0.0;
    double output_gain_db = 48.0;
    double warm_gain_db = 6.0;
    double diff_mix = 0.5;
    double wet_gain_db = 0.0;
};

// One side's modes and flags for a block, after the enum rules (three
// valued: 1 and 2 stay, else 0; flags: value 1).
struct SideModes {
    FilterFunction filter_function = FilterFunction::Sidechain;
    FilterResponse filter_response = FilterResponse::Highpass;
    DetectorInput detector_input = DetectorInput::Magnitude;
    KneeMode knee_mode = KneeMode::Hard;
    TimeMode attack_mode = TimeMode::Active;
    TimeMode release_mode = TimeMode::Active;
    DiffMixMode diff_mix_mode = DiffMixMode::Wet;
    OutputGainMode output_gain_mode = OutputGainMode::Auto;
    WarmMode warm_mode = WarmMode::Clean;
    WarmBlend warm_blend = WarmBlend::Half;
    bool downward = true;
    bool compress = true;
    bool negative_polarity = false;
};

struct ChannelCoefficients {
    double input_gain = 1.0;
    double filter_coefficient = 0.0;
    double feed_mix = 1.0;
    double rms_coefficient = 0.0;
    double threshold_db = 0.0;
    double slope = 1.0;
    double knee_fraction = 0.0;
    double auto_knee_coefficient = 0.0;
    double attack_ms = 0.0;
    double release_ms = 0.0;
    double auto_attack_shape = 0.0;
    double auto_release_shape = 0.0;
    double makeup_db = 0.0;
    double warm_blend = 0.0;
    double warm_gain = 1.0;
    double wet_gain = 1.0;
    double wet_gain_db = 0.0;
    double diff_wet_weight = 0.0;
    double diff_rest_weight = 0.0;
    // The modes the record was computed for.
    SideModes modes;
};

// Engine::channel_coefficients: the record of one side from its values,
// modes, detector filter frequency (Hz) and oversampled rate R (Hz).
// [any-thread]
ChannelCoefficients channel_coefficients(const SideValues& values, const SideModes& modes,
                                         double filter_hz, double rate) noexcept;

// The same record, recomputing only the members whose inputs changed
// since the last call (the transcendental ones dominate the control cost
// and the smoothed values are constant most of the time). Gives exactly
// what channel_coefficients gives.
class CoefficientCache {
public:
    // [audio-thread]
    const ChannelCoefficients& update(const SideValues& values, const SideModes& modes,
                                      double filter_hz, double rate) noexcept;
    // The record for a new filter frequency when the values, modes and rate
    // are those of the last update (a modulated filter with settled
    // parameters): only filter_coefficient can differ, so only it is
    // recomputed. Gives exactly what update would give. Without a previous
    // update it returns the default record unchanged.
    // [audio-thread]
    const ChannelCoefficients& update_filter(double filter_hz) noexcept;
    // Forgets everything (the next update recomputes all members).
    void invalidate() noexcept { valid_ = false; }

private:
    ChannelCoefficients c_{};
    SideValues v_{};
    SideModes m_{};
    double hz_ = 0.0;
    double rate_ = 0.0;
    bool valid_ = false;
};

}  // namespace gyrastel
