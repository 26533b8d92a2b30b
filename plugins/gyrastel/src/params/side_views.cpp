// The per-side views of the parameter set, built once by its constructor.

#include "side_views.hpp"

#include <gyrastel/gyrastel_params.hpp>

namespace gyrastel {

namespace {

// One template for the views of the set and of the const set.
template <typename View, typename Set>
View side_view_of(Set& p, Side s) noexcept {
    // The side is tested once here and the result steers each choice below. Anything other than
    // Side::Left takes the _r member, so there is no error path for an unexpected value.
    const bool left = s == Side::Left;
    // Each conditional has two lvalues to choose from; where both have the same type the result is
    // the parameter itself and not a temporary, which is what lets a reference member of View bind
    // to it. Designated initializers must follow the order in which View declares its members, so
    // a new entry goes at the matching place, and both of its arms must name the same control.
    // With Side::Right, threshold_db comes from threshold_db_r.
    return View{
        .input_gain_db = left ? p.input_gain_db_l : p.input_gain_db_r,
        .filter_function = left ? p.filter_function_l : p.filter_function_r,
        .filter_response = left ? p.filter_response_l : p.filter_response_r,
        .filter_freq_hz = left ? p.filter_freq_hz_l : p.filter_freq_hz_r,
        .filter_note = left ? p.filter_note_l : p.filter_note_r,
        .rms_time_ms = left ? p.rms_time_ms_l : p.rms_time_ms_r,
        .feed_mix_pct = left ? p.feed_mix_pct_l : p.feed_mix_pct_r,
        .threshold_db = left ? p.threshold_db_l : p.threshold_db_r,
        .gain_computer_input = left ? p.gain_computer_input_l : p.gain_computer_input_r,
        .upward_downward = left ? p.upward_downward_l : p.upward_downward_r,
        .ratio_pct = left ? p.ratio_pct_l : p.ratio_pct_r,
        .ratio_polarity = left ? p.ratio_polarity_l : p.ratio_polarity_r,
        .expand_compress = left ? p.expand_compress_l : p.expand_compress_r,
        .knee_db = left ? p.knee_db_l : p.knee_db_r,
        .knee_mode = left ? p.knee_mode_l : p.knee_mode_r,
        .auto_knee_smooth = left ? p.auto_knee_smooth_l : p.auto_knee_smooth_r,
        .attack_time_ms = left ? p.attack_time_ms_l : p.attack_time_ms_r,
        .attack_mode = left ? p.attack_mode_l : p.attack_mode_r,
        .release_time_ms = left ? p.release_time_ms_l : p.release_time_ms_r,
        .release_mode = left ? p.release_mode_l : p.release_mode_r,
        .auto_attack_pct = left ? p.auto_attack_pct_l : p.auto_attack_pct_r,
        .auto_release_pct = left ? p.auto_release_pct_l : p.auto_release_pct_r,
        .output_gain_db = left ? p.output_gain_db_l : p.output_gain_db_r,
        .output_gain_mode = left ? p.output_gain_mode_l : p.output_gain_mode_r,
        .stereo_mode = left ? p.stereo_mode_l : p.stereo_mode_r,
        .warm_gain_db = left ? p.warm_gain_db_l : p.warm_gain_db_r,
        .warm_mode = left ? p.warm_mode_l : p.warm_mode_r,
        .warm_blend = left ? p.warm_blend_l : p.warm_blend_r,
        .diff_mix_pct = left ? p.diff_mix_pct_l : p.diff_mix_pct_r,
        .diff_mix_mode = left ? p.diff_mix_mode_l : p.diff_mix_mode_r,
        .wet_gain_db = left ? p.wet_gain_db_l : p.wet_gain_db_r,
        .feedback_delay_mode = left ? p.feedback_delay_mode_l : p.feedback_delay_mode_r,
        .feedback_auto_mod_pct = left ? p.feedback_auto_mod_pct_l : p.feedback_auto_mod_pct_r,
        .feedback_delay_sync = left ? p.feedback_delay_sync_l : p.feedback_delay_sync_r,
        .feedback_delay_sync_mode =
            left ? p.feedback_delay_sync_mode_l : p.feedback_delay_sync_mode_r,
        .feedback_delay_time_ms = left ? p.feedback_delay_time_ms_l : p.feedback_delay_time_ms_r,
        .feedback_delay_division = left ? p.feedback_delay_division_l : p.feedback_delay_division_r,
        .feedback_delay_pitch = left ? p.feedback_delay_pitch_l : p.feedback_delay_pitch_r,
        .feedback_pitch_amount = left ? p.feedback_pitch_amount_l : p.feedback_pitch_amount_r,
        .filter_freq_mod_mode = left ? p.filter_freq_mod_mode_l : p.filter_freq_mod_mode_r,
        .filter_freq_mod_pct = left ? p.filter_freq_mod_pct_l : p.filter_freq_mod_pct_r,
    };
}

// Takes no Side, because a left/right pair shares one link: threshold_db_l and threshold_db_r are
// both covered by link_threshold_db. As with side_view_of, Set is deduced with its constness, so
// one body serves the mutable and the const set.
template <typename View, typename Set>
View links_view_of(Set& p) noexcept {
    // The member names and their order match those in side_view_of, so the same field name reaches
    // a control in one view and its link in the other. The source names are link_ plus the field
    // name, except that auto_knee_smooth is filled from link_auto_knee; a rename or generated list
    // has to keep that exception.
    return View{
        .input_gain_db = p.link_input_gain_db,
        .filter_function = p.link_filter_function,
        .filter_response = p.link_filter_response,
        .filter_freq_hz = p.link_filter_freq_hz,
        .filter_note = p.link_filter_note,
        .rms_time_ms = p.link_rms_time_ms,
        .feed_mix_pct = p.link_feed_mix_pct,
        .threshold_db = p.link_threshold_db,
        .gain_computer_input = p.link_gain_computer_input,
        .upward_downward = p.link_upward_downward,
        .ratio_pct = p.link_ratio_pct,
        .ratio_polarity = p.link_ratio_polarity,
        .expand_compress = p.link_expand_compress,
        .knee_db = p.link_knee_db,
        .knee_mode = p.link_knee_mode,
        .auto_knee_smooth = p.link_auto_knee,
        .attack_time_ms = p.link_attack_time_ms,
        .attack_mode = p.link_attack_mode,
        .release_time_ms = p.link_release_time_ms,
        .release_mode = p.link_release_mode,
        .auto_attack_pct = p.link_auto_attack_pct,
        .auto_release_pct = p.link_auto_release_pct,
        .output_gain_db = p.link_output_gain_db,
        .output_gain_mode = p.link_output_gain_mode,
        .stereo_mode = p.link_stereo_mode,
        .warm_gain_db = p.link_warm_gain_db,
        .warm_mode = p.link_warm_mode,
        .warm_blend = p.link_warm_blend,
        .diff_mix_pct = p.link_diff_mix_pct,
        .diff_mix_mode = p.link_diff_mix_mode,
        .wet_gain_db = p.link_wet_gain_db,
        .feedback_delay_mode = p.link_feedback_delay_mode,
        .feedback_auto_mod_pct = p.link_feedback_auto_mod_pct,
        .feedback_delay_sync = p.link_feedback_delay_sync,
        .feedback_delay_sync_mode = p.link_feedback_delay_sync_mode,
        .feedback_delay_time_ms = p.link_feedback_delay_time_ms,
        .feedback_delay_division = p.link_feedback_delay_division,
        .feedback_delay_pitch = p.link_feedback_delay_pitch,
        .feedback_pitch_amount = p.link_feedback_pitch_amount,
        .filter_freq_mod_mode = p.link_filter_freq_mod_mode,
        .filter_freq_mod_pct = p.link_filter_freq_mod_pct,
    };
}

}  // namespace

// Chosen when the caller's set is not const. The view is put together on each call, with no
// caching here.
SideParams side_view(GyrastelParams& params, Side s) noexcept {
    // Only View is spelled out, since a return type cannot be deduced from the arguments; Set
    // follows from params and becomes GyrastelParams.
    return side_view_of<SideParams>(params, s);
}

// Overload resolution picks this one for a const set, or for a mutable set seen through a const
// reference.
ConstSideParams side_view(const GyrastelParams& params, Side s) noexcept {
    // Set is deduced as const GyrastelParams, so every member reached through p is const too, and
    // ConstSideParams has to accept const parameters.
    return side_view_of<ConstSideParams>(params, s);
}

// One result serves both sides, so callers pair it with either side's view by field name.
SideLinks links_view(GyrastelParams& params) noexcept {
    return links_view_of<SideLinks>(params);
}

// Differs from the overload above only in constness; a member added to SideLinks needs its
// counterpart in ConstSideLinks, because the one designated list in links_view_of fills both.
ConstSideLinks links_view(const GyrastelParams& params) noexcept {
    return links_view_of<ConstSideLinks>(params);
}

}  // namespace gyrastel
