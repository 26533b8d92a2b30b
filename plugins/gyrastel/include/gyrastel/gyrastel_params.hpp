#pragma once
// GyrastelParams: the effect's 132 parameters in their fixed declaration
// order, the 90 meter ids the engine publishes, and three shared editor and
// engine cells that are not parameters.
//
// Every parameter value is one atomic cell written whole by the main
// thread (editor, preset and state loads) and read by the audio thread
// without a lock. The engine reads holders directly by field name:
//   params.threshold_db_l.value()          plain f64
//   params.knee_mode_l.index()              enum variant index
//   params.dc_coupling.value()              bool
//   params.threshold_db_l.smoother()        the Smoother (under the plugin lock)
//
// Parameter ids are fixed forever: they are stored in state blobs and
// presets. An id is the low 24 bits of the 32-bit FNV-1a hash of the field
// name, except for auto_knee_smooth_l, auto_knee_smooth_r and
// link_auto_knee, which keep older ids.

#include <quelm-params/bool_param.hpp>
#include <quelm-params/enum_param.hpp>
#include <quelm-params/float_param.hpp>
#include <quelm-params/param_ref.hpp>
#include <quelm-params/params.hpp>

#include <gyrastel/side_params.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gyrastel {

inline constexpr std::size_t k_param_count = 132;
// Meter ids are k_first_meter_id + i, i < k_meter_count; they lie above
// every 24-bit parameter id.
inline constexpr std::uint32_t k_first_meter_id = 0x1000000;
inline constexpr std::size_t k_meter_count = 90;

// Note-name lists. Semitone s (0 = "C0", negative below) is named by its
// pitch class ("C", "C#", ... "B") and octave floor(s / 12): -1 is "B-1".
inline constexpr std::size_t k_note_count_from_c0 = 124;  // "C0" up to "D#10"
inline constexpr std::size_t k_note_count_from_c8 = 145;  // "C8" down to "C-4"

// Label of ascending index k (semitone k); an index past the list gives the
// first label. The text is static.
// [any-thread]
std::string_view note_label_from_c0(std::uint64_t index) noexcept;
// Label of descending index k (semitone 96 - k); past the list: "C8".
// [any-thread]
std::string_view note_label_from_c8(std::uint64_t index) noexcept;
// The whole lists, static.
// [any-thread]
std::span<const std::string_view> note_labels_from_c0() noexcept;
std::span<const std::string_view> note_labels_from_c8() noexcept;

class GyrastelParams final : public quelm_params::Params {
public:
    // Every parameter at its default, meter ids filled, zoom 0, both flags
    // 0; then validate_ids. Shared by reference count between the processor
    // wrapper, the editor and the host's editor context.
    // [main-thread] & !realtime
    GyrastelParams();

    GyrastelParams(const GyrastelParams&) = delete;
    GyrastelParams& operator=(const GyrastelParams&) = delete;

    // The Params operations (see quelm-params/params.hpp).
    std::vector<quelm_params::ParamInfo> param_infos() const override;
    void append_param_infos(std::vector<quelm_params::ParamInfo>& out) const override;
    std::size_t count() const noexcept override { return k_param_count; }
    std::vector<std::uint32_t> meter_ids() const override;
    std::optional<double> get_normalized(std::uint32_t id) const noexcept override;
    void set_normalized(std::uint32_t id, double t) noexcept override;
    std::optional<double> set_normalized_get_plain(std::uint32_t id, double t) noexcept override;
    std::optional<double> set_normalized_get_normalized(std::uint32_t id,
                                                        double t) noexcept override;
    std::optional<double> get_plain(std::uint32_t id) const noexcept override;
    void set_plain(std::uint32_t id, double v) noexcept override;
    std::optional<std::string> format_value(std::uint32_t id, double v) const override;
    bool reserved_query() const noexcept override { return false; }
    void snap_smoothers() noexcept override;
    void set_sample_rate(double rate) noexcept override;
    quelm_params::CollectedValues collect_values() const override;
    void set_plain_many(std::span<const std::pair<std::uint32_t, double>> pairs) noexcept override;
    std::vector<std::uint8_t> reserved_bytes() const override { return {}; }
    void reserved_action() noexcept override {}
    void validate_ids() const override;

    // The holder with this id, or nullopt. At most 132 compares; no
    // allocation.
    // [any-thread]
    std::optional<quelm_params::ParamRef> find(std::uint32_t id) const noexcept;

    // Every holder in declaration order.
    // [any-thread]
    std::span<const quelm_params::ParamRef> params_in_order() const noexcept { return refs_; }

    // The fixed meter ids, k_first_meter_id + i.
    // [any-thread]
    std::span<const std::uint32_t, k_meter_count> meter_id_table() const noexcept {
        return meter_ids_;
    }

    // One side's parameters, and the link toggles between the sides, under
    // the field names without "_l" and "_r" (see side_params.hpp). The
    // views refer into this set and are built with it.
    // [any-thread]
    const SideParams& side(Side s) noexcept { return sides_[side_index(s)]; }
    const ConstSideParams& side(Side s) const noexcept { return const_sides_[side_index(s)]; }
    const SideLinks& links() noexcept { return links_; }
    const ConstSideLinks& links() const noexcept { return const_links_; }

    // The 132 holders, in declaration order (the order of collect_values
    // and of saved state). The Ratio Polarity pair is declared right first.
    quelm_params::FloatParam input_gain_db_l;               // 0 "Input Gain L"
    quelm_params::FloatParam input_gain_db_r;               // 1 "Input Gain R"
    quelm_params::EnumParam filter_function_l;              // 2 "Filter Function L"
    quelm_params::EnumParam filter_function_r;              // 3 "Filter Function R"
    quelm_params::EnumParam filter_response_l;              // 4 "Filter Response L"
    quelm_params::EnumParam filter_response_r;              // 5 "Filter Response R"
    quelm_params::FloatParam filter_freq_hz_l;              // 6 "Filter Freq L"
    quelm_params::FloatParam filter_freq_hz_r;              // 7 "Filter Freq R"
    quelm_params::EnumParam filter_note_l;                  // 8 "Filter Note L"
    quelm_params::EnumParam filter_note_r;                  // 9 "Filter Note R"
    quelm_params::FloatParam rms_time_ms_l;                 // 10 "RMS Time L"
    quelm_params::FloatParam rms_time_ms_r;                 // 11 "RMS Time R"
    quelm_params::FloatParam feed_mix_pct_l;                // 12 "Feed Mix L"
    quelm_params::FloatParam feed_mix_pct_r;                // 13 "Feed Mix R"
    quelm_params::FloatParam threshold_db_l;                // 14 "Threshold L"
    quelm_params::FloatParam threshold_db_r;                // 15 "Threshold R"
    quelm_params::EnumParam gain_computer_input_l;          // 16 "Gain Computer Input L"
    quelm_params::EnumParam gain_computer_input_r;          // 17 "Gain Computer Input R"
    quelm_params::EnumParam upward_downward_l;              // 18 "Upward Downward L"
    quelm_params::EnumParam upward_downward_r;              // 19 "Upward Downward R"
    quelm_params::FloatParam ratio_pct_l;                   // 20 "Ratio L"
    quelm_params::FloatParam ratio_pct_r;                   // 21 "Ratio R"
    quelm_params::EnumParam ratio_polarity_r;               // 22 "Ratio Polarity R"
    quelm_params::EnumParam ratio_polarity_l;               // 23 "Ratio Polarity L"
    quelm_params::EnumParam expand_compress_l;              // 24 "Expand Compress L"
    quelm_params::EnumParam expand_compress_r;              // 25 "Expand Compress R"
    quelm_params::FloatParam knee_db_l;                     // 26 "Soft Knee L"
    quelm_params::FloatParam knee_db_r;                     // 27 "Soft Knee R"
    quelm_params::EnumParam knee_mode_l;                    // 28 "Knee Mode L"
    quelm_params::EnumParam knee_mode_r;                    // 29 "Knee Mode R"
    quelm_params::FloatParam auto_knee_smooth_l;            // 30 "Auto Knee Smooth L"
    quelm_params::FloatParam auto_knee_smooth_r;            // 31 "Auto Knee Smooth R"
    quelm_params::FloatParam attack_time_ms_l;              // 32 "Attack L"
    quelm_params::FloatParam attack_time_ms_r;              // 33 "Attack R"
    quelm_params::EnumParam attack_mode_l;                  // 34 "Attack Mode L"
    quelm_params::EnumParam attack_mode_r;                  // 35 "Attack Mode R"
    quelm_params::FloatParam release_time_ms_l;             // 36 "Release L"
    quelm_params::FloatParam release_time_ms_r;             // 37 "Release R"
    quelm_params::EnumParam release_mode_l;                 // 38 "Release Mode L"
    quelm_params::EnumParam release_mode_r;                 // 39 "Release Mode R"
    quelm_params::FloatParam auto_attack_pct_l;             // 40 "Auto Attack L"
    quelm_params::FloatParam auto_attack_pct_r;             // 41 "Auto Attack R"
    quelm_params::FloatParam auto_release_pct_l;            // 42 "Auto Release L"
    quelm_params::FloatParam auto_release_pct_r;            // 43 "Auto Release R"
    quelm_params::FloatParam output_gain_db_l;              // 44 "Output Gain L"
    quelm_params::FloatParam output_gain_db_r;              // 45 "Output Gain R"
    quelm_params::EnumParam output_gain_mode_l;             // 46 "Output Gain Mode L"
    quelm_params::EnumParam output_gain_mode_r;             // 47 "Output Gain Mode R"
    quelm_params::EnumParam stereo_mode_l;                  // 48 "Stereo Mode L"
    quelm_params::EnumParam stereo_mode_r;                  // 49 "Stereo Mode R"
    quelm_params::FloatParam warm_gain_db_l;                // 50 "Warm Gain L"
    quelm_params::FloatParam warm_gain_db_r;                // 51 "Warm Gain R"
    quelm_params::EnumParam warm_mode_l;                    // 52 "Warm Mode L"
    quelm_params::EnumParam warm_mode_r;                    // 53 "Warm Mode R"
    quelm_params::EnumParam warm_blend_l;                   // 54 "Warm Blend L"
    quelm_params::EnumParam warm_blend_r;                   // 55 "Warm Blend R"
    quelm_params::FloatParam diff_mix_pct_l;                // 56 "Diff Mix L"
    quelm_params::FloatParam diff_mix_pct_r;                // 57 "Diff Mix R"
    quelm_params::EnumParam diff_mix_mode_l;                // 58 "Diff Mix Mode L"
    quelm_params::EnumParam diff_mix_mode_r;                // 59 "Diff Mix Mode R"
    quelm_params::FloatParam wet_gain_db_l;                 // 60 "Wet Gain L"
    quelm_params::FloatParam wet_gain_db_r;                 // 61 "Wet Gain R"
    quelm_params::EnumParam feedback_delay_mode_l;          // 62 "Feedback Delay Mode L"
    quelm_params::EnumParam feedback_delay_mode_r;          // 63 "Feedback Delay Mode R"
    quelm_params::FloatParam feedback_auto_mod_pct_l;       // 64 "Feedback Auto Mod L"
    quelm_params::FloatParam feedback_auto_mod_pct_r;       // 65 "Feedback Auto Mod R"
    quelm_params::BoolParam feedback_delay_sync_l;          // 66 "Feedback Delay Sync L"
    quelm_params::BoolParam feedback_delay_sync_r;          // 67 "Feedback Delay Sync R"
    quelm_params::EnumParam feedback_delay_sync_mode_l;     // 68 "Feedback Delay Sync Mode L"
    quelm_params::EnumParam feedback_delay_sync_mode_r;     // 69 "Feedback Delay Sync Mode R"
    quelm_params::FloatParam feedback_delay_time_ms_l;      // 70 "Feedback Delay Time L"
    quelm_params::FloatParam feedback_delay_time_ms_r;      // 71 "Feedback Delay Time R"
    quelm_params::EnumParam feedback_delay_division_l;      // 72 "Feedback Division L"
    quelm_params::EnumParam feedback_delay_division_r;      // 73 "Feedback Division R"
    quelm_params::EnumParam feedback_delay_pitch_l;         // 74 "Feedback Delay Pitch L"
    quelm_params::EnumParam feedback_delay_pitch_r;         // 75 "Feedback Delay Pitch R"
    quelm_params::FloatParam feedback_pitch_amount_l;       // 76 "Feedback Pitch Shift L"
    quelm_params::FloatParam feedback_pitch_amount_r;       // 77 "Feedback Pitch Shift R"
    quelm_params::EnumParam filter_freq_mod_mode_l;         // 78 "Filter Freq Mod Mode L"
    quelm_params::EnumParam filter_freq_mod_mode_r;         // 79 "Filter Freq Mod Mode R"
    quelm_params::FloatParam filter_freq_mod_pct_l;         // 80 "Filter Freq Mod L"
    quelm_params::FloatParam filter_freq_mod_pct_r;         // 81 "Filter Freq Mod R"
    quelm_params::EnumParam routing_mode;                   // 82 "Stereo Routing"
    quelm_params::EnumParam sidechain_feed_source;          // 83 "Sidechain Feed"
    quelm_params::EnumParam stereo_link_mode;               // 84 "Stereo Link"
    quelm_params::BoolParam link_input_gain_db;             // 85 "Link Input Gain"
    quelm_params::BoolParam link_filter_function;           // 86 "Link Filter Func"
    quelm_params::BoolParam link_filter_response;           // 87 "Link Filter Resp"
    quelm_params::BoolParam link_filter_freq_hz;            // 88 "Link Filter Freq"
    quelm_params::BoolParam link_filter_note;               // 89 "Link Filter Note"
    quelm_params::BoolParam link_rms_time_ms;               // 90 "Link RMS Time"
    quelm_params::BoolParam link_feed_mix_pct;              // 91 "Link Feed Mix"
    quelm_params::BoolParam link_threshold_db;              // 92 "Link Threshold"
    quelm_params::BoolParam link_gain_computer_input;       // 93 "Link GC Input"
    quelm_params::BoolParam link_upward_downward;           // 94 "Link Up/Down"
    quelm_params::BoolParam link_ratio_pct;                 // 95 "Link Ratio"
    quelm_params::BoolParam link_ratio_polarity;            // 96 "Link Ratio Pol"
    quelm_params::BoolParam link_expand_compress;           // 97 "Link Exp/Comp"
    quelm_params::BoolParam link_knee_db;                   // 98 "Link Knee dB"
    quelm_params::BoolParam link_knee_mode;                 // 99 "Link Knee Mode"
    quelm_params::BoolParam link_auto_knee;                 // 100 "Link Auto Knee"
    quelm_params::BoolParam link_attack_time_ms;            // 101 "Link Attack"
    quelm_params::BoolParam link_attack_mode;               // 102 "Link Attack Mode"
    quelm_params::BoolParam link_release_time_ms;           // 103 "Link Release"
    quelm_params::BoolParam link_release_mode;              // 104 "Link Release Mode"
    quelm_params::BoolParam link_auto_attack_pct;           // 105 "Link Auto Attack"
    quelm_params::BoolParam link_auto_release_pct;          // 106 "Link Auto Release"
    quelm_params::BoolParam link_output_gain_db;            // 107 "Link Output Gain"
    quelm_params::BoolParam link_output_gain_mode;          // 108 "Link Out Gain Mode"
    quelm_params::BoolParam link_stereo_mode;               // 109 "Link Stereo CV"
    quelm_params::BoolParam link_warm_gain_db;              // 110 "Link Warm Gain"
    quelm_params::BoolParam link_warm_mode;                 // 111 "Link Warm Mode"
    quelm_params::BoolParam link_warm_blend;                // 112 "Link Warm Blend"
    quelm_params::BoolParam link_diff_mix_pct;              // 113 "Link Diff Mix"
    quelm_params::BoolParam link_diff_mix_mode;             // 114 "Link Diff Mode"
    quelm_params::BoolParam link_wet_gain_db;               // 115 "Link Wet Gain"
    quelm_params::BoolParam link_feedback_delay_mode;       // 116 "Link Feedback Delay Mode"
    quelm_params::BoolParam link_feedback_auto_mod_pct;     // 117 "Link Feedback Auto Mod"
    quelm_params::BoolParam link_feedback_delay_sync;       // 118 "Link Feedback Delay Sync"
    quelm_params::BoolParam link_feedback_delay_sync_mode;  // 119 "Link Feedback Delay Sync Mode"
    quelm_params::BoolParam link_feedback_delay_time_ms;    // 120 "Link Feedback Delay Time ms"
    quelm_params::BoolParam link_feedback_delay_division;   // 121 "Link Feedback Delay Time Div"
    quelm_params::BoolParam link_feedback_delay_pitch;      // 122 "Link Feedback Delay Pitch Note"
    quelm_params::BoolParam link_feedback_pitch_amount;     // 123 "Link Feedback Delay Pitch Shift"
    quelm_params::BoolParam link_filter_freq_mod_mode;      // 124 "Link Filter Freq Mod Mode"
    quelm_params::BoolParam link_filter_freq_mod_pct;       // 125 "Link Filter Freq Mod Amount"
    quelm_params::BoolParam dc_coupling;                    // 126 "DC Coupling"
    quelm_params::EnumParam lookahead;                      // 127 "Lookahead"
    quelm_params::BoolParam filter_pitch_track;             // 128 "Filter Pitch Track"
    quelm_params::FloatParam master_tuning_hz;              // 129 "Master Tuning"
    quelm_params::EnumParam oversampling;                   // 130 "Oversampling"
    quelm_params::EnumParam oversampling_quality;           // 131 "Oversampling Quality"

    // Not parameters: no id, not listed, not saved.
    // The editor's zoom in percent; 0 reads as 100. Written by the editor.
    std::atomic<std::uint32_t> zoom_percent{0};
    // 1 while the main input or output bus is mono; written by the engine
    // at every block, read by the editor.
    std::atomic<std::uint8_t> mono_bus{0};
    // 1 while the editor shows its compact view; written by the editor's
    // header, read by the editor wrapper and the engine.
    std::atomic<std::uint8_t> compact_view{0};

private:
    std::array<quelm_params::ParamRef, k_param_count> refs_;
    std::array<std::uint32_t, k_param_count> ids_{};
    std::array<std::uint32_t, k_meter_count> meter_ids_{};
    std::array<SideParams, 2> sides_;
    std::array<ConstSideParams, 2> const_sides_;
    SideLinks links_;
    ConstSideLinks const_links_;
};

}  // namespace gyrastel
