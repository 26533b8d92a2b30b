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

// One side's parameters, in declaration order (Ratio Polarity too: its
// pair is declared right first, but each side has one). `Const` gives the
// view of a const parameter set.
template <bool Const>
struct BasicSideParams {
    template <typename Holder>
    using Ref = std::conditional_t<Const, const Holder&, Holder&>;
    using Float = Ref<quelm_params::FloatParam>;
    using Enum = Ref<quelm_params::EnumParam>;
    using Bool = Ref<quelm_params::BoolParam>;

    Float input_gain_db;
    Enum filter_function;
    Enum filter_response;
    Float filter_freq_hz;
    Enum filter_note;
    Float rms_time_ms;
    Float feed_mix_pct;
    Float threshold_db;
    Enum gain_computer_input;
    Enum upward_downward;
    Float ratio_pct;
    Enum ratio_polarity;
    Enum expand_compress;
    Float knee_db;
    Enum knee_mode;
    Float auto_knee_smooth;
    Float attack_time_ms;
    Enum attack_mode;
    Float release_time_ms;
    Enum release_mode;
    Float auto_attack_pct;
    Float auto_release_pct;
    Float output_gain_db;
    Enum output_gain_mode;
    Enum stereo_mode;
    Float warm_gain_db;
    Enum warm_mode;
    Enum warm_blend;
    Float diff_mix_pct;
    Enum diff_mix_mode;
    Float wet_gain_db;
    Enum feedback_delay_mode;
    Float feedback_auto_mod_pct;
    Bool feedback_delay_sync;
    Enum feedback_delay_sync_mode;
    Float feedback_delay_time_ms;
    Enum feedback_delay_division;
    Enum feedback_delay_pitch;
    Float feedback_pitch_amount;
    Enum filter_freq_mod_mode;
    Float filter_freq_mod_pct;
};

using SideParams = BasicSideParams<false>;
using ConstSideParams = BasicSideParams<true>;

// The link toggles, one per side parameter and named after it:
// `links().ratio_pct` is "Link Ratio" (`link_ratio_pct`), which ties
// `ratio_pct_l` and `ratio_pct_r`; `links().auto_knee_smooth` is
// `link_auto_knee`.
template <bool Const>
struct BasicSideLinks {
    using Bool =
        std::conditional_t<Const, const quelm_params::BoolParam&, quelm_params::BoolParam&>;

    Bool input_gain_db;
    Bool filter_function;
    Bool filter_response;
    Bool filter_freq_hz;
    Bool filter_note;
    Bool rms_time_ms;
    Bool feed_mix_pct;
    Bool threshold_db;
    Bool gain_computer_input;
    Bool upward_downward;
    Bool ratio_pct;
    Bool ratio_polarity;
    Bool expand_compress;
    Bool knee_db;
    Bool knee_mode;
    Bool auto_knee_smooth;
    Bool attack_time_ms;
    Bool attack_mode;
    Bool release_time_ms;
    Bool release_mode;
    Bool auto_attack_pct;
    Bool auto_release_pct;
    Bool output_gain_db;
    Bool output_gain_mode;
    Bool stereo_mode;
    Bool warm_gain_db;
    Bool warm_mode;
    Bool warm_blend;
    Bool diff_mix_pct;
    Bool diff_mix_mode;
    Bool wet_gain_db;
    Bool feedback_delay_mode;
    Bool feedback_auto_mod_pct;
    Bool feedback_delay_sync;
    Bool feedback_delay_sync_mode;
    Bool feedback_delay_time_ms;
    Bool feedback_delay_division;
    Bool feedback_delay_pitch;
    Bool feedback_pitch_amount;
    Bool filter_freq_mod_mode;
    Bool filter_freq_mod_pct;
};

using SideLinks = BasicSideLinks<false>;
using ConstSideLinks = BasicSideLinks<true>;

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
