#pragma once
// One side (left or right module) of the parameter set as references, so a
// panel that shows both sides is written once and handed the side it
// draws. The member names are the parameter set's own, without the side
// suffix.

#include <gyrastel/gyrastel_params.hpp>

#include <cstdint>

namespace gyrastel {

enum class Side : std::uint8_t { left, right };

struct SideParams {
    quelm_params::FloatParam& input_gain_db;   // "Input Gain L" / "Input Gain R"
    quelm_params::EnumParam& filter_function;  // "Filter Function L" / "Filter Function R"
    quelm_params::EnumParam& filter_response;  // "Filter Response L" / "Filter Response R"
    quelm_params::FloatParam& filter_freq_hz;  // "Filter Freq L" / "Filter Freq R"
    quelm_params::EnumParam& filter_note;      // "Filter Note L" / "Filter Note R"
    quelm_params::FloatParam& rms_time_ms;     // "RMS Time L" / "RMS Time R"
    quelm_params::FloatParam& feed_mix_pct;    // "Feed Mix L" / "Feed Mix R"
    quelm_params::FloatParam& threshold_db;    // "Threshold L" / "Threshold R"
    quelm_params::EnumParam&
        gain_computer_input;                   // "Gain Computer Input L" / "Gain Computer Input R"
    quelm_params::EnumParam& upward_downward;  // "Upward Downward L" / "Upward Downward R"
    quelm_params::FloatParam& ratio_pct;       // "Ratio L" / "Ratio R"
    quelm_params::EnumParam& ratio_polarity;   // "Ratio Polarity L" / "Ratio Polarity R"
    quelm_params::EnumParam& expand_compress;  // "Expand Compress L" / "Expand Compress R"
    quelm_params::FloatParam& knee_db;         // "Soft Knee L" / "Soft Knee R"
    quelm_params::EnumParam& knee_mode;        // "Knee Mode L" / "Knee Mode R"
    quelm_params::FloatParam& auto_knee_smooth;  // "Auto Knee Smooth L" / "Auto Knee Smooth R"
    quelm_params::FloatParam& attack_time_ms;    // "Attack L" / "Attack R"
    quelm_params::EnumParam& attack_mode;        // "Attack Mode L" / "Attack Mode R"
    quelm_params::FloatParam& release_time_ms;   // "Release L" / "Release R"
    quelm_params::EnumParam& release_mode;       // "Release Mode L" / "Release Mode R"
    quelm_params::FloatParam& auto_attack_pct;   // "Auto Attack L" / "Auto Attack R"
    quelm_params::FloatParam& auto_release_pct;  // "Auto Release L" / "Auto Release R"
    quelm_params::FloatParam& output_gain_db;    // "Output Gain L" / "Output Gain R"
    quelm_params::EnumParam& output_gain_mode;   // "Output Gain Mode L" / "Output Gain Mode R"
    quelm_params::EnumParam& stereo_mode;        // "Stereo Mode L" / "Stereo Mode R"
    quelm_params::FloatParam& warm_gain_db;      // "Warm Gain L" / "Warm Gain R"
    quelm_params::EnumParam& warm_mode;          // "Warm Mode L" / "Warm Mode R"
    quelm_params::EnumParam& warm_blend;         // "Warm Blend L" / "Warm Blend R"
    quelm_params::FloatParam& diff_mix_pct;      // "Diff Mix L" / "Diff Mix R"
    quelm_params::EnumParam& diff_mix_mode;      // "Diff Mix Mode L" / "Diff Mix Mode R"
    quelm_params::FloatParam& wet_gain_db;       // "Wet Gain L" / "Wet Gain R"
    quelm_params::EnumParam&
        feedback_delay_mode;  // "Feedback Delay Mode L" / "Feedback Delay Mode R"
    quelm_params::FloatParam&
        feedback_auto_mod_pct;  // "Feedback Auto Mod L" / "Feedback Auto Mod R"
    quelm_params::BoolParam&
        feedback_delay_sync;  // "Feedback Delay Sync L" / "Feedback Delay Sync R"
    quelm_params::EnumParam&
        feedback_delay_sync_mode;  // "Feedback Delay Sync Mode L" / "Feedback Delay Sync Mode R"
    quelm_params::FloatParam&
        feedback_delay_time_ms;  // "Feedback Delay Time L" / "Feedback Delay Time R"
    quelm_params::EnumParam&
        feedback_delay_division;  // "Feedback Division L" / "Feedback Division R"
    quelm_params::EnumParam&
        feedback_delay_pitch;  // "Feedback Delay Pitch L" / "Feedback Delay Pitch R"
    quelm_params::FloatParam&
        feedback_pitch_amount;  // "Feedback Pitch Shift L" / "Feedback Pitch Shift R"
    quelm_params::EnumParam&
        filter_freq_mod_mode;  // "Filter Freq Mod Mode L" / "Filter Freq Mod Mode R"
    quelm_params::FloatParam& filter_freq_mod_pct;  // "Filter Freq Mod L" / "Filter Freq Mod R"
};

// The references of `side` into `params`; valid while `params` lives.
// [any-thread]
inline SideParams side_params(GyrastelParams& p, Side side) {
    const bool l = side == Side::left;
    return SideParams{
        l ? p.input_gain_db_l : p.input_gain_db_r,
        l ? p.filter_function_l : p.filter_function_r,
        l ? p.filter_response_l : p.filter_response_r,
        l ? p.filter_freq_hz_l : p.filter_freq_hz_r,
        l ? p.filter_note_l : p.filter_note_r,
        l ? p.rms_time_ms_l : p.rms_time_ms_r,
        l ? p.feed_mix_pct_l : p.feed_mix_pct_r,
        l ? p.threshold_db_l : p.threshold_db_r,
        l ? p.gain_computer_input_l : p.gain_computer_input_r,
        l ? p.upward_downward_l : p.upward_downward_r,
        l ? p.ratio_pct_l : p.ratio_pct_r,
        l ? p.ratio_polarity_l : p.ratio_polarity_r,
        l ? p.expand_compress_l : p.expand_compress_r,
        l ? p.knee_db_l : p.knee_db_r,
        l ? p.knee_mode_l : p.knee_mode_r,
        l ? p.auto_knee_smooth_l : p.auto_knee_smooth_r,
        l ? p.attack_time_ms_l : p.attack_time_ms_r,
        l ? p.attack_mode_l : p.attack_mode_r,
        l ? p.release_time_ms_l : p.release_time_ms_r,
        l ? p.release_mode_l : p.release_mode_r,
        l ? p.auto_attack_pct_l : p.auto_attack_pct_r,
        l ? p.auto_release_pct_l : p.auto_release_pct_r,
        l ? p.output_gain_db_l : p.output_gain_db_r,
        l ? p.output_gain_mode_l : p.output_gain_mode_r,
        l ? p.stereo_mode_l : p.stereo_mode_r,
        l ? p.warm_gain_db_l : p.warm_gain_db_r,
        l ? p.warm_mode_l : p.warm_mode_r,
        l ? p.warm_blend_l : p.warm_blend_r,
        l ? p.diff_mix_pct_l : p.diff_mix_pct_r,
        l ? p.diff_mix_mode_l : p.diff_mix_mode_r,
        l ? p.wet_gain_db_l : p.wet_gain_db_r,
        l ? p.feedback_delay_mode_l : p.feedback_delay_mode_r,
        l ? p.feedback_auto_mod_pct_l : p.feedback_auto_mod_pct_r,
        l ? p.feedback_delay_sync_l : p.feedback_delay_sync_r,
        l ? p.feedback_delay_sync_mode_l : p.feedback_delay_sync_mode_r,
        l ? p.feedback_delay_time_ms_l : p.feedback_delay_time_ms_r,
        l ? p.feedback_delay_division_l : p.feedback_delay_division_r,
        l ? p.feedback_delay_pitch_l : p.feedback_delay_pitch_r,
        l ? p.feedback_pitch_amount_l : p.feedback_pitch_amount_r,
        l ? p.filter_freq_mod_mode_l : p.filter_freq_mod_mode_r,
        l ? p.filter_freq_mod_pct_l : p.filter_freq_mod_pct_r,
    };
}

}  // namespace gyrastel
