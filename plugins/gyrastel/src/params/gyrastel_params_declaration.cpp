// The declaration of the effect's 132 parameters: names, ids, ranges,
// defaults, units, label lists and smoothing, in the fixed declaration order.

#include "side_views.hpp"

#include <gyrastel/gyrastel_modes.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <velmora-dsp/tempo_division.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace gyrastel {

using quelm_params::BoolParam;
using quelm_params::EnumParam;
using quelm_params::FloatParam;
using quelm_params::ParamInfo;
using quelm_params::ParamKind;
using quelm_params::ParamRange;
using quelm_params::ParamRef;
using quelm_params::ParamUnit;
using quelm_params::SmoothingStyle;

namespace {

// Every parameter of this effect: value events split the block, and the
// framework's bit 0x01 is set.
constexpr std::uint32_t k_flags =
    quelm_params::k_split_block_at_changes | quelm_params::k_param_flag_0x01;
// Every float has a 5 ms smoother: exponential, or style None for the
// parameters the engine reads once per block.
constexpr double k_5ms = 5.0;
// Used by the float rows whose value should glide to a new setting: a jump of Output Gain from 48
// to 0 dB is spread out by the smoother instead of landing in one step.
constexpr SmoothingStyle k_exponential = SmoothingStyle::Exponential;
// Rows with this style still get k_5ms, since every float here is built with the same time; the
// style alone sets them apart. They are Filter Freq, Feedback Auto Mod, Feedback Pitch Shift,
// Filter Freq Mod and Master Tuning.
constexpr SmoothingStyle k_unsmoothed = SmoothingStyle::None;

constexpr ParamUnit k_db = ParamUnit::Decibels;
constexpr ParamUnit k_hz = ParamUnit::Hertz;
constexpr ParamUnit k_ms = ParamUnit::Milliseconds;
constexpr ParamUnit k_s = ParamUnit::Seconds;
// This unit goes with two number scales in the rows below: fractions, as in Feed Mix with 0 to 1
// or Diff Mix with -1 to 1, and percent points, as in Feedback Auto Mod with -100 to 100. Read a
// row's range before using its value, because the unit doesn't tell the scales apart.
constexpr ParamUnit k_percent = ParamUnit::Percent;
// Among the floats only Ratio has no unit; its value is a bare number from 0 to 1 although the
// member is named pct.
constexpr ParamUnit k_no_unit = ParamUnit::None;

constexpr ParamRange linear(double min, double max) {
    return ParamRange::linear(min, max);
}
// A logarithmic scale has no place for zero, so each row that uses it starts above zero, at 0.2, 2
// or 20. Equal travel means equal ratio: 20 to 200 Hz takes as much of the scale as 2000 to 20000
// Hz.
constexpr ParamRange log_range(double min, double max) {
    return ParamRange::log(min, max);
}

// The one place that fills a ParamInfo; the float, enum and bool builders below differ just in the
// range, kind and unit they pass. A field that should be the same for the whole set is changed
// here.
constexpr ParamInfo base_info(std::string_view name, std::uint32_t id, ParamRange range,
                              double default_value, ParamKind kind, ParamUnit unit) {
    ParamInfo info;
    info.range = range;
    info.name = name;
    // No row has a separate short form, so the full name serves for both, up to the length of
    // "Link Feedback Delay Pitch Shift".
    info.short_name = name;
    info.extra_text = "";
    // A plain value on the scale of the range, not a normalized one: 20 for Filter Freq means 20
    // Hz, 2 for an enum means its third label, and 1 for a bool means on.
    info.default_value = default_value;
    // The constructor reads the id back from here into ids_, so the literal in a row is the single
    // source of a parameter's id.
    info.id = id;
    info.flags = k_flags;
    info.reserved_a = 0;
    info.reserved_b = 255;
    info.kind = kind;
    info.unit = unit;
    return info;
}

// The default has to lie inside the range, as -30 does in Threshold's -60 to 0; it is passed on
// unchanged.
constexpr ParamInfo float_info(std::string_view name, std::uint32_t id, ParamRange range,
                               double default_value, ParamUnit unit) {
    return base_info(name, id, range, default_value, ParamKind::Float, unit);
}

// default_index counts from zero and has to be below labels.size(). It is a double because
// base_info takes the defaults of all kinds through one argument.
constexpr ParamInfo enum_info(std::string_view name, std::uint32_t id, double default_index,
                              std::span<const std::string_view> labels) {
    // The range follows from the length of the list, so adding a label widens the parameter with
    // no number to edit here. It also changes how a normalized value maps to an index, since the
    // same span is then shared among more entries.
    return base_info(name, id, ParamRange::enum_range(labels.size()), default_index,
                     ParamKind::Enum, ParamUnit::None);
}

// An enum parameter has exactly as many variants as it has labels.
EnumParam enum_param(std::string_view name, std::uint32_t id, double default_index,
                     std::span<const std::string_view> labels) {
    // The count goes in twice, inside the range and as the number of variants. Both come from the
    // same span, so they can't drift apart.
    return EnumParam(enum_info(name, id, default_index, labels), labels.size(), labels);
}

// A bool is an integer range of 0 to 1 with its own kind. The default is a number: 1 starts the
// switch on, as for all the link switches, and 0 starts it off, as for DC Coupling.
constexpr ParamInfo bool_info(std::string_view name, std::uint32_t id, double default_value) {
    return base_info(name, id, ParamRange::int_range(0, 1), default_value, ParamKind::Bool,
                     ParamUnit::None);
}

// Gives the library's list the shape of a LabelList so that the Feedback Division row can name it.
// The noexcept is part of that pointer type; without it the row would not compile.
std::span<const std::string_view> tempo_division_labels() noexcept {
    return velmora_dsp::k_tempo_division_labels;
}

// The label list of a constexpr array, as a function like the note and
// tempo lists.
template <const auto& Labels>
std::span<const std::string_view> labels_of() noexcept {
    // Labels is bound at compile time, so each array gets a function of its own with the plain
    // LabelList signature. The array needs static storage, since a template argument refers to it.
    // The span views that array directly: nothing is copied, and it stays valid for the whole run.
    return Labels;
}

using LabelList = std::span<const std::string_view> (*)() noexcept;

// One row per pair of side parameters: everything but the name and id is
// the same for both sides. Names and ids are left, then right.
struct FloatPair {
    // Position 0 is left and 1 is right, and side_index picks the same position in names and ids.
    // Swapping one array without the other would put one side's name on the other side's id.
    std::array<std::string_view, 2> names;
    // Each side has its own literal id; neither is computed from the other, so a change to one
    // leaves the other as it was.
    std::array<std::uint32_t, 2> ids;
    // Range, default and unit share one scale. Changing a row from fractions to percent points
    // means changing the bounds and the default together.
    ParamRange range;
    double default_value;
    ParamUnit unit;
    // Just the style is kept per row; the time is added in side_param.
    SmoothingStyle smoothing;
};
// Has no range or unit, because enum_info derives the range from the labels and sets the unit to
// None.
struct EnumPair {
    std::array<std::string_view, 2> names;
    std::array<std::uint32_t, 2> ids;
    // Needs a list of at least default_index + 1 labels; the 15 of Feedback Division needs 16.
    double default_index;
    // A function pointer rather than a span, so that a constexpr row can name a list that is
    // fetched by a call at run time. The call is made when the parameter is built.
    LabelList labels;
};
// Needs no range, since bool_info fixes it at 0 to 1.
struct BoolPair {
    std::array<std::string_view, 2> names;
    std::array<std::uint32_t, 2> ids;
    double default_value;
};

// Overloaded on the row type, so the constructor writes the same call for floats, enums and bools,
// and the row decides what is built. For example, k_threshold_db with Side::Right takes position
// 1: "Threshold R", id 0xB4C8F2, -60 to 0, default -30 dB, exponential smoothing over 5 ms.
FloatParam side_param(const FloatPair& p, Side s) {
    const std::size_t i = side_index(s);
    // Returned as a temporary, so the parameter is built straight into the member it initializes,
    // with no copy or move. Going through a named local would require a type that can be moved.
    return FloatParam(float_info(p.names[i], p.ids[i], p.range, p.default_value, p.unit),
                      p.smoothing, k_5ms);
}
EnumParam side_param(const EnumPair& p, Side s) {
    const std::size_t i = side_index(s);
    // The list is fetched once per side. Both sides call the same function, so an index means the
    // same label on the left and on the right.
    return enum_param(p.names[i], p.ids[i], p.default_index, p.labels());
}
BoolParam side_param(const BoolPair& p, Side s) {
    const std::size_t i = side_index(s);
    return BoolParam(bool_info(p.names[i], p.ids[i], p.default_value));
}

// The side pairs, in declaration order.
// clang-format off
constexpr FloatPair k_input_gain_db{{"Input Gain L", "Input Gain R"}, {0x2D31A9, 0x2D2837}, linear(-10, 10), 0, k_db, k_exponential};
// Default index 2 is the third label, so the list can't shrink below three entries without a new
// default.
constexpr EnumPair k_filter_function{{"Filter Function L", "Filter Function R"}, {0x5BF693, 0x5C25CD}, 2, labels_of<k_filter_function_labels>};
constexpr EnumPair k_filter_response{{"Filter Response L", "Filter Response R"}, {0xF2C95C, 0xF2B99E}, 0, labels_of<k_filter_response_labels>};
// The default is the lower bound, so the frequency starts at the very bottom of its range. It is
// unsmoothed: a change arrives as a step, not a glide.
constexpr FloatPair k_filter_freq_hz{{"Filter Freq L", "Filter Freq R"}, {0xB35706, 0xB37FF4}, log_range(20, 20000), 20, k_hz, k_unsmoothed};
// The list is itself a function with the right signature, so it is named without labels_of. Index
// 57 needs at least 58 labels.
constexpr EnumPair k_filter_note{{"Filter Note L", "Filter Note R"}, {0xB468C7, 0xB43FD9}, 57, note_labels_from_c0};
constexpr FloatPair k_rms_time_ms{{"RMS Time L", "RMS Time R"}, {0x01DC93, 0x020BCD}, log_range(2, 2000), 300, k_ms, k_exponential};
// 1 is the top of the range and stands for 100 %, so the mix starts fully up.
constexpr FloatPair k_feed_mix_pct{{"Feed Mix L", "Feed Mix R"}, {0x8F62A3, 0x8F5F7D}, linear(0, 1), 1, k_percent, k_exponential};
constexpr FloatPair k_threshold_db{{"Threshold L", "Threshold R"}, {0xB4E548, 0xB4C8F2}, linear(-60, 0), -30, k_db, k_exponential};
constexpr EnumPair k_gain_computer_input{{"Gain Computer Input L", "Gain Computer Input R"}, {0x6ED5BE, 0x6EE57C}, 0, labels_of<k_gain_computer_input_labels>};
constexpr EnumPair k_upward_downward{{"Upward Downward L", "Upward Downward R"}, {0xE2BE0A, 0xE2C130}, 1, labels_of<k_upward_downward_labels>};
// The default sits three quarters of the way up the 0 to 1 range; it is a position in that range,
// not a ratio such as 4:1.
constexpr FloatPair k_ratio_pct{{"Ratio L", "Ratio R"}, {0xFE2ECF, 0xFE1F11}, linear(0, 1), 0.75, k_no_unit, k_exponential};
// This pair is the one that the constructor lists right side first, both among the members and in
// refs_. Code that walks refs_ must not assume that even positions are left.
constexpr EnumPair k_ratio_polarity{{"Ratio Polarity L", "Ratio Polarity R"}, {0x7EB59E, 0x7EC55C}, 0, labels_of<k_ratio_polarity_labels>};
constexpr EnumPair k_expand_compress{{"Expand Compress L", "Expand Compress R"}, {0x430E29, 0x4304B7}, 1, labels_of<k_expand_compress_labels>};
constexpr FloatPair k_knee_db{{"Soft Knee L", "Soft Knee R"}, {0x0B500A, 0x0B5330}, linear(0, 60), 48, k_db, k_exponential};
constexpr EnumPair k_knee_mode{{"Knee Mode L", "Knee Mode R"}, {0x10C13B, 0x10A4E5}, 0, labels_of<k_knee_mode_labels>};
// In seconds, while the other time rows are in milliseconds: the default 2 is 2000 ms and the
// range reaches 20 s. Convert before mixing it with Attack or Release.
constexpr FloatPair k_auto_knee_smooth{{"Auto Knee Smooth L", "Auto Knee Smooth R"}, {0x1921D5, 0x190BCB}, log_range(0.2, 20), 2, k_s, k_exponential};
constexpr FloatPair k_attack_time_ms{{"Attack L", "Attack R"}, {0x394BBF, 0x396E61}, log_range(0.2, 200), 20, k_ms, k_exponential};
constexpr EnumPair k_attack_mode{{"Attack Mode L", "Attack Mode R"}, {0x43904E, 0x436DAC}, 1, labels_of<k_attack_mode_labels>};
constexpr FloatPair k_release_time_ms{{"Release L", "Release R"}, {0x997FD4, 0x9956E6}, log_range(2, 2000), 200, k_ms, k_exponential};
// Shares its list with Attack Mode, so adding, removing or reordering a label there changes the
// meaning of the indices in both parameters.
constexpr EnumPair k_release_mode{{"Release Mode L", "Release Mode R"}, {0xF0E46F, 0xF0D4B1}, 1, labels_of<k_attack_mode_labels>};
constexpr FloatPair k_auto_attack_pct{{"Auto Attack L", "Auto Attack R"}, {0x8B3D00, 0x8B6C3A}, linear(0, 1), 0, k_percent, k_exponential};
constexpr FloatPair k_auto_release_pct{{"Auto Release L", "Auto Release R"}, {0xEA8743, 0xEA841D}, linear(0, 1), 0, k_percent, k_exponential};
// Starts at 0, so this gain can only raise the level or leave it alone. The default of 48 dB is
// four fifths of the range.
constexpr FloatPair k_output_gain_db{{"Output Gain L", "Output Gain R"}, {0xFD7AEA, 0xFD7E10}, linear(0, 60), 48, k_db, k_exponential};
constexpr EnumPair k_output_gain_mode{{"Output Gain Mode L", "Output Gain Mode R"}, {0x34A09B, 0x348445}, 1, labels_of<k_output_gain_mode_labels>};
constexpr EnumPair k_stereo_mode{{"Stereo Mode L", "Stereo Mode R"}, {0x1A21FE, 0x1A31BC}, 0, labels_of<k_stereo_mode_labels>};
constexpr FloatPair k_warm_gain_db{{"Warm Gain L", "Warm Gain R"}, {0x043F56, 0x0435E4}, linear(0, 30), 6, k_db, k_exponential};
constexpr EnumPair k_warm_mode{{"Warm Mode L", "Warm Mode R"}, {0x1F6F61, 0x1F4CBF}, 2, labels_of<k_warm_mode_labels>};
constexpr EnumPair k_warm_blend{{"Warm Blend L", "Warm Blend R"}, {0xC9EF6B, 0xCA0575}, 0, labels_of<k_warm_blend_labels>};
// Runs on both sides of zero, so code that reads it has to handle a negative mix. On this linear
// range the default 0.5 is normalized as (0.5 + 1) / 2 = 0.75, and a normalized 0.5 is a mix of 0.
constexpr FloatPair k_diff_mix_pct{{"Diff Mix L", "Diff Mix R"}, {0xAD80BC, 0xAD70FE}, linear(-1, 1), 0.5, k_percent, k_exponential};
constexpr EnumPair k_diff_mix_mode{{"Diff Mix Mode L", "Diff Mix Mode R"}, {0xAE8208, 0xAE65B2}, 2, labels_of<k_diff_mix_mode_labels>};
// The upper bound is 0 dB and the default sits on it, so this gain can only lower the level, by 45
// dB at most.
constexpr FloatPair k_wet_gain_db{{"Wet Gain L", "Wet Gain R"}, {0xF98C4D, 0xF95D13}, linear(-45, 0), 0, k_db, k_exponential};
constexpr EnumPair k_feedback_delay_mode{{"Feedback Delay Mode L", "Feedback Delay Mode R"}, {0x7B0B87, 0x7AE299}, 0, labels_of<k_feedback_delay_mode_labels>};
// Percent points, not a fraction: half depth is 50 here but 0.5 in Feed Mix. The default 0 is the
// middle of the range.
constexpr FloatPair k_feedback_auto_mod_pct{{"Feedback Auto Mod L", "Feedback Auto Mod R"}, {0x682A7C, 0x681ABE}, linear(-100, 100), 0, k_percent, k_unsmoothed};
// The only bool that exists once per side; the other bools are single switches for the whole
// effect.
constexpr BoolPair k_feedback_delay_sync{{"Feedback Delay Sync L", "Feedback Delay Sync R"}, {0x8C7FAF, 0x8C6FF1}, 0};
constexpr EnumPair k_feedback_delay_sync_mode{{"Feedback Delay Sync Mode L", "Feedback Delay Sync Mode R"}, {0xA75425, 0xA7707B}, 0, labels_of<k_feedback_delay_sync_mode_labels>};
// Covers four decades, 0.2 to 2000 ms, with the default 20 ms exactly in the middle on a log
// scale: two decades lie below it and two above.
constexpr FloatPair k_feedback_delay_time_ms{{"Feedback Delay Time L", "Feedback Delay Time R"}, {0xD3867C, 0xD376BE}, log_range(0.2, 2000), 20, k_ms, k_exponential};
// The labels belong to the dsp library, so the default 15 depends on the order and length of a
// list kept there.
constexpr EnumPair k_feedback_delay_division{{"Feedback Division L", "Feedback Division R"}, {0x1D053F, 0x1D27E1}, 15, tempo_division_labels};
// Uses a different note list from Filter Note, so an index must not be carried from one to the
// other. The default 48 needs at least 49 labels.
constexpr EnumPair k_feedback_delay_pitch{{"Feedback Delay Pitch L", "Feedback Delay Pitch R"}, {0xB0DDDC, 0xB0CE1E}, 48, note_labels_from_c8};
// Unlike the modulation amounts it has no negative half, and it starts at its upper bound, 100
// percent points.
constexpr FloatPair k_feedback_pitch_amount{{"Feedback Pitch Shift L", "Feedback Pitch Shift R"}, {0xC2EBCB, 0xC301D5}, linear(0, 100), 100, k_percent, k_unsmoothed};
// Uses the same labels as Feedback Delay Mode, so both parameters agree on what an index means,
// and an edit to that list reaches both.
constexpr EnumPair k_filter_freq_mod_mode{{"Filter Freq Mod Mode L", "Filter Freq Mod Mode R"}, {0xD17BD6, 0xD17264}, 0, labels_of<k_feedback_delay_mode_labels>};
constexpr FloatPair k_filter_freq_mod_pct{{"Filter Freq Mod L", "Filter Freq Mod R"}, {0xA5913E, 0xA5A0FC}, linear(-100, 100), 0, k_percent, k_unsmoothed};
// clang-format on

}  // namespace

// Builds the 132 parameters: 41 pairs, 3 routing choices, 41 link switches and 6 global settings.
// Members are built in the order the class declares them, not the order written here, so the
// parameters have to be declared ahead of refs_ and the side and link views, which are made from
// them. refs_ repeats the order of the rows by hand: a new parameter needs a row and a refs_ entry
// at the same place, and k_param_count has to match.
GyrastelParams::GyrastelParams()
    // One row per parameter, in declaration order (the order of saved state).
    // clang-format off
    : input_gain_db_l(side_param(k_input_gain_db, Side::Left)),
      input_gain_db_r(side_param(k_input_gain_db, Side::Right)),
      filter_function_l(side_param(k_filter_function, Side::Left)),
      filter_function_r(side_param(k_filter_function, Side::Right)),
      filter_response_l(side_param(k_filter_response, Side::Left)),
      filter_response_r(side_param(k_filter_response, Side::Right)),
      filter_freq_hz_l(side_param(k_filter_freq_hz, Side::Left)),
      filter_freq_hz_r(side_param(k_filter_freq_hz, Side::Right)),
      filter_note_l(side_param(k_filter_note, Side::Left)),
      filter_note_r(side_param(k_filter_note, Side::Right)),
      rms_time_ms_l(side_param(k_rms_time_ms, Side::Left)),
      rms_time_ms_r(side_param(k_rms_time_ms, Side::Right)),
      feed_mix_pct_l(side_param(k_feed_mix_pct, Side::Left)),
      feed_mix_pct_r(side_param(k_feed_mix_pct, Side::Right)),
      threshold_db_l(side_param(k_threshold_db, Side::Left)),
      threshold_db_r(side_param(k_threshold_db, Side::Right)),
      gain_computer_input_l(side_param(k_gain_computer_input, Side::Left)),
      gain_computer_input_r(side_param(k_gain_computer_input, Side::Right)),
      upward_downward_l(side_param(k_upward_downward, Side::Left)),
      upward_downward_r(side_param(k_upward_downward, Side::Right)),
      ratio_pct_l(side_param(k_ratio_pct, Side::Left)),
      ratio_pct_r(side_param(k_ratio_pct, Side::Right)),
      ratio_polarity_r(side_param(k_ratio_polarity, Side::Right)),
      ratio_polarity_l(side_param(k_ratio_polarity, Side::Left)),
      expand_compress_l(side_param(k_expand_compress, Side::Left)),
      expand_compress_r(side_param(k_expand_compress, Side::Right)),
      knee_db_l(side_param(k_knee_db, Side::Left)),
      knee_db_r(side_param(k_knee_db, Side::Right)),
      knee_mode_l(side_param(k_knee_mode, Side::Left)),
      knee_mode_r(side_param(k_knee_mode, Side::Right)),
      auto_knee_smooth_l(side_param(k_auto_knee_smooth, Side::Left)),
      auto_knee_smooth_r(side_param(k_auto_knee_smooth, Side::Right)),
      attack_time_ms_l(side_param(k_attack_time_ms, Side::Left)),
      attack_time_ms_r(side_param(k_attack_time_ms, Side::Right)),
      attack_mode_l(side_param(k_attack_mode, Side::Left)),
      attack_mode_r(side_param(k_attack_mode, Side::Right)),
      release_time_ms_l(side_param(k_release_time_ms, Side::Left)),
      release_time_ms_r(side_param(k_release_time_ms, Side::Right)),
      release_mode_l(side_param(k_release_mode, Side::Left)),
      release_mode_r(side_param(k_release_mode, Side::Right)),
      auto_attack_pct_l(side_param(k_auto_attack_pct, Side::Left)),
      auto_attack_pct_r(side_param(k_auto_attack_pct, Side::Right)),
      auto_release_pct_l(side_param(k_auto_release_pct, Side::Left)),
      auto_release_pct_r(side_param(k_auto_release_pct, Side::Right)),
      output_gain_db_l(side_param(k_output_gain_db, Side::Left)),
      output_gain_db_r(side_param(k_output_gain_db, Side::Right)),
      output_gain_mode_l(side_param(k_output_gain_mode, Side::Left)),
      output_gain_mode_r(side_param(k_output_gain_mode, Side::Right)),
      stereo_mode_l(side_param(k_stereo_mode, Side::Left)),
      stereo_mode_r(side_param(k_stereo_mode, Side::Right)),
      warm_gain_db_l(side_param(k_warm_gain_db, Side::Left)),
      warm_gain_db_r(side_param(k_warm_gain_db, Side::Right)),
      warm_mode_l(side_param(k_warm_mode, Side::Left)),
      warm_mode_r(side_param(k_warm_mode, Side::Right)),
      warm_blend_l(side_param(k_warm_blend, Side::Left)),
      warm_blend_r(side_param(k_warm_blend, Side::Right)),
      diff_mix_pct_l(side_param(k_diff_mix_pct, Side::Left)),
      diff_mix_pct_r(side_param(k_diff_mix_pct, Side::Right)),
      diff_mix_mode_l(side_param(k_diff_mix_mode, Side::Left)),
      diff_mix_mode_r(side_param(k_diff_mix_mode, Side::Right)),
      wet_gain_db_l(side_param(k_wet_gain_db, Side::Left)),
      wet_gain_db_r(side_param(k_wet_gain_db, Side::Right)),
      feedback_delay_mode_l(side_param(k_feedback_delay_mode, Side::Left)),
      feedback_delay_mode_r(side_param(k_feedback_delay_mode, Side::Right)),
      feedback_auto_mod_pct_l(side_param(k_feedback_auto_mod_pct, Side::Left)),
      feedback_auto_mod_pct_r(side_param(k_feedback_auto_mod_pct, Side::Right)),
      feedback_delay_sync_l(side_param(k_feedback_delay_sync, Side::Left)),
      feedback_delay_sync_r(side_param(k_feedback_delay_sync, Side::Right)),
      feedback_delay_sync_mode_l(side_param(k_feedback_delay_sync_mode, Side::Left)),
      feedback_delay_sync_mode_r(side_param(k_feedback_delay_sync_mode, Side::Right)),
      feedback_delay_time_ms_l(side_param(k_feedback_delay_time_ms, Side::Left)),
      feedback_delay_time_ms_r(side_param(k_feedback_delay_time_ms, Side::Right)),
      feedback_delay_division_l(side_param(k_feedback_delay_division, Side::Left)),
      feedback_delay_division_r(side_param(k_feedback_delay_division, Side::Right)),
      feedback_delay_pitch_l(side_param(k_feedback_delay_pitch, Side::Left)),
      feedback_delay_pitch_r(side_param(k_feedback_delay_pitch, Side::Right)),
      feedback_pitch_amount_l(side_param(k_feedback_pitch_amount, Side::Left)),
      feedback_pitch_amount_r(side_param(k_feedback_pitch_amount, Side::Right)),
      filter_freq_mod_mode_l(side_param(k_filter_freq_mod_mode, Side::Left)),
      filter_freq_mod_mode_r(side_param(k_filter_freq_mod_mode, Side::Right)),
      filter_freq_mod_pct_l(side_param(k_filter_freq_mod_pct, Side::Left)),
      filter_freq_mod_pct_r(side_param(k_filter_freq_mod_pct, Side::Right)),
      routing_mode(enum_param("Stereo Routing", 0xC36069, 0, k_routing_mode_labels)),
      sidechain_feed_source(enum_param("Sidechain Feed", 0xE1D7C8, 0, k_sidechain_feed_source_labels)),
      stereo_link_mode(enum_param("Stereo Link", 0xF4DFCC, 0, k_stereo_link_mode_labels)),
      link_input_gain_db(bool_info("Link Input Gain", 0xCE0677, 1)),
      link_filter_function(bool_info("Link Filter Func", 0x97A77D, 1)),
      link_filter_response(bool_info("Link Filter Resp", 0xFE8D62, 1)),
      link_filter_freq_hz(bool_info("Link Filter Freq", 0xE15772, 1)),
      link_filter_note(bool_info("Link Filter Note", 0xBA9851, 1)),
      link_rms_time_ms(bool_info("Link RMS Time", 0x7C82B9, 1)),
      link_feed_mix_pct(bool_info("Link Feed Mix", 0xA2F227, 1)),
      link_threshold_db(bool_info("Link Threshold", 0x16D29C, 1)),
      link_gain_computer_input(bool_info("Link GC Input", 0x90AD08, 1)),
      link_upward_downward(bool_info("Link Up/Down", 0x509250, 1)),
      link_ratio_pct(bool_info("Link Ratio", 0x42EFC9, 1)),
      link_ratio_polarity(bool_info("Link Ratio Pol", 0x2289A2, 1)),
      link_expand_compress(bool_info("Link Exp/Comp", 0x71EEEF, 1)),
      link_knee_db(bool_info("Link Knee dB", 0xEFE298, 1)),
      link_knee_mode(bool_info("Link Knee Mode", 0xEF1F11, 1)),
      link_auto_knee(bool_info("Link Auto Knee", 0x07CC89, 1)),
      link_attack_time_ms(bool_info("Link Attack", 0xDEB41F, 1)),
      link_attack_mode(bool_info("Link Attack Mode", 0xA5E44C, 1)),
      link_release_time_ms(bool_info("Link Release", 0x6F09EE, 1)),
      link_release_mode(bool_info("Link Release Mode", 0x647337, 1)),
      link_auto_attack_pct(bool_info("Link Auto Attack", 0x5C7E42, 1)),
      link_auto_release_pct(bool_info("Link Auto Release", 0x55CBA7, 1)),
      link_output_gain_db(bool_info("Link Output Gain", 0x738D02, 1)),
      link_output_gain_mode(bool_info("Link Out Gain Mode", 0x2FF38B, 1)),
      link_stereo_mode(bool_info("Link Stereo CV", 0x3635A0, 1)),
      link_warm_gain_db(bool_info("Link Warm Gain", 0x4F8976, 1)),
      link_warm_mode(bool_info("Link Warm Mode", 0x3366D3, 1)),
      link_warm_blend(bool_info("Link Warm Blend", 0x50D1FB, 1)),
      link_diff_mix_pct(bool_info("Link Diff Mix", 0x18F164, 1)),
      link_diff_mix_mode(bool_info("Link Diff Mode", 0x202C76, 1)),
      link_wet_gain_db(bool_info("Link Wet Gain", 0x2AB3EF, 1)),
      link_feedback_delay_mode(bool_info("Link Feedback Delay Mode", 0xB768D5, 1)),
      link_feedback_auto_mod_pct(bool_info("Link Feedback Auto Mod", 0xDA80CA, 1)),
      link_feedback_delay_sync(bool_info("Link Feedback Delay Sync", 0x8B3AED, 1)),
      link_feedback_delay_sync_mode(bool_info("Link Feedback Delay Sync Mode", 0xD583BD, 1)),
      link_feedback_delay_time_ms(bool_info("Link Feedback Delay Time ms", 0x01D964, 1)),
      link_feedback_delay_division(bool_info("Link Feedback Delay Time Div", 0x3591B9, 1)),
      link_feedback_delay_pitch(bool_info("Link Feedback Delay Pitch Note", 0xAAB4CC, 1)),
      link_feedback_pitch_amount(bool_info("Link Feedback Delay Pitch Shift", 0x871E31, 1)),
      link_filter_freq_mod_mode(bool_info("Link Filter Freq Mod Mode", 0x48181A, 1)),
      link_filter_freq_mod_pct(bool_info("Link Filter Freq Mod Amount", 0x3D17A8, 1)),
      dc_coupling(bool_info("DC Coupling", 0x33859E, 0)),
      lookahead(enum_param("Lookahead", 0x1D2113, 0, k_lookahead_labels)),
      filter_pitch_track(bool_info("Filter Pitch Track", 0xF243F2, 0)),
      master_tuning_hz(float_info("Master Tuning", 0x324CC8, linear(400, 480), 440, k_hz), k_unsmoothed, k_5ms),
      oversampling(enum_param("Oversampling", 0x6F1CD6, 0, k_oversampling_labels)),
      oversampling_quality(enum_param("Oversampling Quality", 0xFFE0C0, 1, k_oversampling_quality_labels)),
      refs_{
          input_gain_db_l,
          input_gain_db_r,
          filter_function_l,
          filter_function_r,
          filter_response_l,
          filter_response_r,
          filter_freq_hz_l,
          filter_freq_hz_r,
          filter_note_l,
          filter_note_r,
          rms_time_ms_l,
          rms_time_ms_r,
          feed_mix_pct_l,
          feed_mix_pct_r,
          threshold_db_l,
          threshold_db_r,
          gain_computer_input_l,
          gain_computer_input_r,
          upward_downward_l,
          upward_downward_r,
          ratio_pct_l,
          ratio_pct_r,
          ratio_polarity_r,
          ratio_polarity_l,
          expand_compress_l,
          expand_compress_r,
          knee_db_l,
          knee_db_r,
          knee_mode_l,
          knee_mode_r,
          auto_knee_smooth_l,
          auto_knee_smooth_r,
          attack_time_ms_l,
          attack_time_ms_r,
          attack_mode_l,
          attack_mode_r,
          release_time_ms_l,
          release_time_ms_r,
          release_mode_l,
          release_mode_r,
          auto_attack_pct_l,
          auto_attack_pct_r,
          auto_release_pct_l,
          auto_release_pct_r,
          output_gain_db_l,
          output_gain_db_r,
          output_gain_mode_l,
          output_gain_mode_r,
          stereo_mode_l,
          stereo_mode_r,
          warm_gain_db_l,
          warm_gain_db_r,
          warm_mode_l,
          warm_mode_r,
          warm_blend_l,
          warm_blend_r,
          diff_mix_pct_l,
          diff_mix_pct_r,
          diff_mix_mode_l,
          diff_mix_mode_r,
          wet_gain_db_l,
          wet_gain_db_r,
          feedback_delay_mode_l,
          feedback_delay_mode_r,
          feedback_auto_mod_pct_l,
          feedback_auto_mod_pct_r,
          feedback_delay_sync_l,
          feedback_delay_sync_r,
          feedback_delay_sync_mode_l,
          feedback_delay_sync_mode_r,
          feedback_delay_time_ms_l,
          feedback_delay_time_ms_r,
          feedback_delay_division_l,
          feedback_delay_division_r,
          feedback_delay_pitch_l,
          feedback_delay_pitch_r,
          feedback_pitch_amount_l,
          feedback_pitch_amount_r,
          filter_freq_mod_mode_l,
          filter_freq_mod_mode_r,
          filter_freq_mod_pct_l,
          filter_freq_mod_pct_r,
          routing_mode,
          sidechain_feed_source,
          stereo_link_mode,
          link_input_gain_db,
          link_filter_function,
          link_filter_response,
          link_filter_freq_hz,
          link_filter_note,
          link_rms_time_ms,
          link_feed_mix_pct,
          link_threshold_db,
          link_gain_computer_input,
          link_upward_downward,
          link_ratio_pct,
          link_ratio_polarity,
          link_expand_compress,
          link_knee_db,
          link_knee_mode,
          link_auto_knee,
          link_attack_time_ms,
          link_attack_mode,
          link_release_time_ms,
          link_release_mode,
          link_auto_attack_pct,
          link_auto_release_pct,
          link_output_gain_db,
          link_output_gain_mode,
          link_stereo_mode,
          link_warm_gain_db,
          link_warm_mode,
          link_warm_blend,
          link_diff_mix_pct,
          link_diff_mix_mode,
          link_wet_gain_db,
          link_feedback_delay_mode,
          link_feedback_auto_mod_pct,
          link_feedback_delay_sync,
          link_feedback_delay_sync_mode,
          link_feedback_delay_time_ms,
          link_feedback_delay_division,
          link_feedback_delay_pitch,
          link_feedback_pitch_amount,
          link_filter_freq_mod_mode,
          link_filter_freq_mod_pct,
          dc_coupling,
          lookahead,
          filter_pitch_track,
          master_tuning_hz,
          oversampling,
          oversampling_quality,
      },  // clang-format on
      sides_{side_view(*this, Side::Left), side_view(*this, Side::Right)},
      const_sides_{side_view(std::as_const(*this), Side::Left),
                   side_view(std::as_const(*this), Side::Right)},
      links_(links_view(*this)),
      const_links_(links_view(std::as_const(*this))) {
    // Fills ids_ in step with refs_, so one index serves both: ids_[0] is 0x2D31A9 for Input Gain
    // L, and ids_[22] is 0x7EC55C for Ratio Polarity R.
    for (std::size_t i = 0; i < k_param_count; ++i) {
        ids_[i] = refs_[i].info().id;
    }
    // Meters have no table of their own; their ids are consecutive from k_first_meter_id, so meter
    // 3 has that id plus 3. Moving the first id moves them all.
    for (std::size_t i = 0; i < k_meter_count; ++i) {
        meter_ids_[i] = k_first_meter_id + static_cast<std::uint32_t>(i);
    }
    // Has to stay last, because both id arrays are complete only from here on.
    validate_ids();
}

}  // namespace gyrastel
