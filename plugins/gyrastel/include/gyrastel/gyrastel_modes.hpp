#pragma once
// The effect's mode parameters: each multi-valued mode as a scoped enum
// beside the label list its parameter shows, variant k of the enum being
// label k. The engine reads the modes through these enums (after the
// parameter's rule: a three-valued mode keeps 1 and 2 and reads anything
// else as 0, a six-valued one reads 6 or more as Off); the declaration
// of the parameter set takes its label lists from here.
//
// The two-valued parameters (Upward Downward, Ratio Polarity, Expand
// Compress, Stereo Routing, Sidechain Feed) are flags the engine tests
// for variant 1; their labels stand here too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gyrastel {

enum class FilterFunction : std::uint8_t { Multiband, DynEq, Sidechain };
inline constexpr std::array<std::string_view, 3> k_filter_function_labels{"Multiband", "DynEq",
                                                                          "Sidechain"};

enum class FilterResponse : std::uint8_t { Highpass, Bandpass, Lowpass };
inline constexpr std::array<std::string_view, 3> k_filter_response_labels{"Highpass", "Bandpass",
                                                                          "Lowpass"};

// Gain Computer Input: the detector's power.
enum class DetectorInput : std::uint8_t { Magnitude, Peak, Rms };
inline constexpr std::array<std::string_view, 3> k_gain_computer_input_labels{"Magnitude", "Peak",
                                                                              "Rms"};

enum class KneeMode : std::uint8_t { Hard, Soft, Auto };
inline constexpr std::array<std::string_view, 3> k_knee_mode_labels{"Hard", "Soft", "Auto"};

// Attack Mode and Release Mode: the set time ten times longer, as set,
// or the stage skipped.
enum class TimeMode : std::uint8_t { Times10, Active, Bypass };
inline constexpr std::array<std::string_view, 3> k_attack_mode_labels{"x10", "Active", "Bypass"};

// "–60dB" starts with an en dash (U+2013, UTF-8 E2 80 93), not a hyphen.
enum class OutputGainMode : std::uint8_t { Plus60dB, Auto, Minus60dB };
inline constexpr std::array<std::string_view, 3> k_output_gain_mode_labels{"+60dB", "Auto",
                                                                           "–60dB"};

// Stereo Mode: how much of the other side's gain a side takes.
enum class StereoMode : std::uint8_t { Stereo, Half, Mono };
inline constexpr std::array<std::string_view, 3> k_stereo_mode_labels{"Stereo", "50%", "Mono"};

enum class WarmMode : std::uint8_t { Warm, Blend, Clean };
inline constexpr std::array<std::string_view, 3> k_warm_mode_labels{"Warm", "Blend", "Clean"};

enum class WarmBlend : std::uint8_t { Half, Quarter, Tenth };
inline constexpr std::array<std::string_view, 3> k_warm_blend_labels{"50%", "25%", "10%"};

enum class DiffMixMode : std::uint8_t { Dry, Mix, Wet };
inline constexpr std::array<std::string_view, 3> k_diff_mix_mode_labels{"Dry", "Mix", "Wet"};

// Feedback Delay Mode and Filter Freq Mod Mode: off, the set value, or the
// set value modulated by one of the four sources (Crest onwards).
enum class ModMode : std::uint8_t { Off, Manual, Crest, Peak, Rms, Envelope };
inline constexpr std::array<std::string_view, 6> k_feedback_delay_mode_labels{
    "Off", "Manual", "Crest", "Peak", "RMS", "Envelope"};

// Whether the mode follows a modulation source, and which (0 crest,
// 1 peak, 2 RMS, 3 envelope).
// [any-thread]
constexpr bool follows_source(ModMode m) noexcept {
    return m >= ModMode::Crest;
}
constexpr std::size_t source_of(ModMode m) noexcept {
    return static_cast<std::size_t>(m) - static_cast<std::size_t>(ModMode::Crest);
}

// Feedback Delay Sync Mode: the tap time as set, from the host's tempo,
// or from a pitch.
enum class SyncMode : std::uint8_t { Free, Host, Pitch };
inline constexpr std::array<std::string_view, 3> k_feedback_delay_sync_mode_labels{"Free", "Host",
                                                                                   "Pitch"};

inline constexpr std::array<std::string_view, 2> k_upward_downward_labels{"Upward", "Downward"};
inline constexpr std::array<std::string_view, 2> k_ratio_polarity_labels{"Positive", "Negative"};
inline constexpr std::array<std::string_view, 2> k_expand_compress_labels{"Expand", "Compress"};
inline constexpr std::array<std::string_view, 2> k_routing_mode_labels{"Stereo", "Sum/Diff"};
inline constexpr std::array<std::string_view, 2> k_sidechain_feed_source_labels{"Wet Out",
                                                                                "Ext (In 3/4)"};
inline constexpr std::array<std::string_view, 3> k_stereo_link_mode_labels{"Linked", "Adjustable",
                                                                           "Unlinked"};
inline constexpr std::array<std::string_view, 7> k_lookahead_labels{
    "Off", "0.5 ms", "1 ms", "2 ms", "5 ms", "10 ms", "20 ms"};
inline constexpr std::array<std::string_view, 7> k_oversampling_labels{"Off", "2x",  "4x", "8x",
                                                                       "16x", "32x", "64x"};
// Variant k is velmora_dsp::OversamplingQuality k.
inline constexpr std::array<std::string_view, 3> k_oversampling_quality_labels{"Economy",
                                                                               "Standard", "Ultra"};

}  // namespace gyrastel
