#pragma once
// The per-side view of the effect's parameter set: the 41 parameters each
// side has (`input_gain_db_l` and `input_gain_db_r`, ...) as one struct of
// references per side, and the 41 link toggles that tie the two sides of
// each together, under the same member names.
//
// Code that reads "both sides" (the engine's settings, the editor's two
// channel strips, a link table) loops over `k_sides` and reads
// `params.side(s).ratio_pct` instead of writing every pair twice. The views
// are built once with the parameter set and refer into it: they live as
// long as it does and hold no value of their own.

#include <quelm-params/bool_param.hpp>
#include <quelm-params/enum_param.hpp>
#include <quelm-params/float_param.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace gyrastel {

enum class Side : std::uint8_t { Left = 0, Right = 1 };

// Both sides, left first (the order the engine steps them in).
inline constexpr std::array<Side, 2> k_sides{Side::Left, Side::Right};

// 0 for Left, 1 for Right: the lane of a two-lane value.
constexpr std::size_t side_index(Side s) noexcept {
    return static_cast<std::size_t>(s);
}

inline constexpr std::size_t k_side_param_count = 41;

namespace side_view_detail {
template <typename Holder>
using Mutable = Holder&;
template <typename Holder>
using Const = const Holder&;
template <typename Holder>
using MutableLink = quelm_params::BoolParam&;
template <typename Holder>
using ConstLink = const quelm_params::BoolParam&;
}  // namespace side_view_detail

// The 41 members of one side, in declaration order (Ratio Polarity too:
// its pair is declared right first, but each side has one). Ref<Holder>
// is how a member refers to its holder: the side's parameter itself, or
// the link toggle that ties both sides of that parameter.
template <template <typename> class Ref>
struct SideMembers {
    Ref<quelm_params::FloatParam> input_gain_db;
    Ref<quelm_params::EnumParam> filter_function;
    Ref<quelm_params::EnumParam> filter_response;
    Ref<quelm_params::FloatParam> filter_freq_hz;
    Ref<quelm_params::EnumParam> filter_note;
    Ref<quelm_params::FloatParam> rms_time_ms;
    Ref<quelm_params::FloatParam> feed_mix_pct;
    Ref<quelm_params::FloatParam> threshold_db;
    Ref<quelm_params::EnumParam> gain_computer_input;
    Ref<quelm_params::EnumParam> upward_downward;
    Ref<quelm_params::FloatParam> ratio_pct;
    Ref<quelm_params::EnumParam> ratio_polarity;
    Ref<quelm_params::EnumParam> expand_compress;
    Ref<quelm_params::FloatParam> knee_db;
    Ref<quelm_params::EnumParam> knee_mode;
    Ref<quelm_params::FloatParam> auto_knee_smooth;
    Ref<quelm_params::FloatParam> attack_time_ms;
    Ref<quelm_params::EnumParam> attack_mode;
    Ref<quelm_params::FloatParam> release_time_ms;
    Ref<quelm_params::EnumParam> release_mode;
    Ref<quelm_params::FloatParam> auto_attack_pct;
    Ref<quelm_params::FloatParam> auto_release_pct;
    Ref<quelm_params::FloatParam> output_gain_db;
    Ref<quelm_params::EnumParam> output_gain_mode;
    Ref<quelm_params::EnumParam> stereo_mode;
    Ref<quelm_params::FloatParam> warm_gain_db;
    Ref<quelm_params::EnumParam> warm_mode;
    Ref<quelm_params::EnumParam> warm_blend;
    Ref<quelm_params::FloatParam> diff_mix_pct;
    Ref<quelm_params::EnumParam> diff_mix_mode;
    Ref<quelm_params::FloatParam> wet_gain_db;
    Ref<quelm_params::EnumParam> feedback_delay_mode;
    Ref<quelm_params::FloatParam> feedback_auto_mod_pct;
    Ref<quelm_params::BoolParam> feedback_delay_sync;
    Ref<quelm_params::EnumParam> feedback_delay_sync_mode;
    Ref<quelm_params::FloatParam> feedback_delay_time_ms;
    Ref<quelm_params::EnumParam> feedback_delay_division;
    Ref<quelm_params::EnumParam> feedback_delay_pitch;
    Ref<quelm_params::FloatParam> feedback_pitch_amount;
    Ref<quelm_params::EnumParam> filter_freq_mod_mode;
    Ref<quelm_params::FloatParam> filter_freq_mod_pct;
};

// One side's parameters.
using SideParams = SideMembers<side_view_detail::Mutable>;
// The same over a const parameter set.
using ConstSideParams = SideMembers<side_view_detail::Const>;

// The link toggles, one per side parameter and named after it:
// `links().ratio_pct` is "Link Ratio" (`link_ratio_pct`), which ties
// `ratio_pct_l` and `ratio_pct_r`; `links().auto_knee_smooth` is
// `link_auto_knee`.
using SideLinks = SideMembers<side_view_detail::MutableLink>;
using ConstSideLinks = SideMembers<side_view_detail::ConstLink>;

// The views by constness (`Const` gives the view of a const set).
template <bool Const>
using BasicSideParams = std::conditional_t<Const, ConstSideParams, SideParams>;
template <bool Const>
using BasicSideLinks = std::conditional_t<Const, ConstSideLinks, SideLinks>;

// Calls f(name, holder) for every member of a side view or a links view,
// in declaration order; `name` is the member's name ("ratio_pct"), the
// parameter's field name without its "_l" or "_r". For tables over both
// sides that need no per-member code (a link table, a test).
template <typename View, typename F>
constexpr void for_each_side_member(View& view, F&& f) {
    f("input_gain_db", view.input_gain_db);
    f("filter_function", view.filter_function);
    f("filter_response", view.filter_response);
    f("filter_freq_hz", view.filter_freq_hz);
    f("filter_note", view.filter_note);
    f("rms_time_ms", view.rms_time_ms);
    f("feed_mix_pct", view.feed_mix_pct);
    f("threshold_db", view.threshold_db);
    f("gain_computer_input", view.gain_computer_input);
    f("upward_downward", view.upward_downward);
    f("ratio_pct", view.ratio_pct);
    f("ratio_polarity", view.ratio_polarity);
    f("expand_compress", view.expand_compress);
    f("knee_db", view.knee_db);
    f("knee_mode", view.knee_mode);
    f("auto_knee_smooth", view.auto_knee_smooth);
    f("attack_time_ms", view.attack_time_ms);
    f("attack_mode", view.attack_mode);
    f("release_time_ms", view.release_time_ms);
    f("release_mode", view.release_mode);
    f("auto_attack_pct", view.auto_attack_pct);
    f("auto_release_pct", view.auto_release_pct);
    f("output_gain_db", view.output_gain_db);
    f("output_gain_mode", view.output_gain_mode);
    f("stereo_mode", view.stereo_mode);
    f("warm_gain_db", view.warm_gain_db);
    f("warm_mode", view.warm_mode);
    f("warm_blend", view.warm_blend);
    f("diff_mix_pct", view.diff_mix_pct);
    f("diff_mix_mode", view.diff_mix_mode);
    f("wet_gain_db", view.wet_gain_db);
    f("feedback_delay_mode", view.feedback_delay_mode);
    f("feedback_auto_mod_pct", view.feedback_auto_mod_pct);
    f("feedback_delay_sync", view.feedback_delay_sync);
    f("feedback_delay_sync_mode", view.feedback_delay_sync_mode);
    f("feedback_delay_time_ms", view.feedback_delay_time_ms);
    f("feedback_delay_division", view.feedback_delay_division);
    f("feedback_delay_pitch", view.feedback_delay_pitch);
    f("feedback_pitch_amount", view.feedback_pitch_amount);
    f("filter_freq_mod_mode", view.filter_freq_mod_mode);
    f("filter_freq_mod_pct", view.filter_freq_mod_pct);
}

}  // namespace gyrastel
