// The effect's parameter set against its published table: every row as
// written in the table below is checked against the declaration (id, kind,
// range, default, unit, flags, smoothing, labels), and the id rule is
// checked for every id that follows it.

#include <gyrastel/gyrastel_params.hpp>

#include <velmora-dsp/tempo_division.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace gyrastel {
namespace {

using quelm_params::ParamKind;
using quelm_params::ParamRef;
using quelm_params::ParamUnit;
using quelm_params::RangeKind;
using quelm_params::SmoothingStyle;

// A row keeps its range, default, unit and smoothing as printed text, not as typed values. The
// parse helpers and unit_of turn that text back into numbers and enum values, so new wording in
// k_rows has to stay within the forms they accept or the row fails its check.
struct Row {
    // Has to equal the row's position in k_rows, because the tests pair rows with the declaration
    // by position and not by this number.
    int index;
    // Compared with both the full and the short name of the declared parameter, and used as the
    // trace text when a check on the row fails.
    const char* name;
    // Spelled exactly like the member of GyrastelParams: this text is the input of the id hash and
    // is also compared with the name that FIELD turns into text. Renaming a member therefore
    // changes the id the rule gives.
    const char* field;
    bool keeps_listed_id;  // the three ids that predate the hash rule
    // Has to be unique in the table and below 0x1000000. The meter ids start at that number, so
    // the two groups cannot overlap.
    std::uint32_t id;
    // "float", "enum" or "bool". It selects the branch of EveryRowMatchesTheDeclaration that reads
    // the remaining texts.
    const char* kind;
    // "Linear a to b" or "Log a to b" for a float, "Enum n: list" for an enum, and one fixed text
    // for a bool. The list of an enum is either its quoted labels in order or one of the
    // descriptions the row test recognises, such as "tempo divisions".
    const char* range;
    // A plain number for a float, the index followed by its quoted label for an enum, and "On (1)"
    // or "Off (0)" for a bool.
    const char* default_text;
    // One of the texts unit_of knows; a parameter without a unit says "none".
    const char* unit;
    // A float says "exponential, 5 ms" or "none (5 ms)"; the time is checked in both cases, also
    // where the style is None. An enum row has to say "-".
    const char* smoothing;
};

// The table as published: index, name, field, id, kind, range or labels,
// default, unit, smoothing.
const Row k_rows[] = {
    {0, "Input Gain L", "input_gain_db_l", false, 0x2D31A9, "float", "Linear -10 to 10", "0", "dB",
     "exponential, 5 ms"},
    {1, "Input Gain R", "input_gain_db_r", false, 0x2D2837, "float", "Linear -10 to 10", "0", "dB",
     "exponential, 5 ms"},
    {2, "Filter Function L", "filter_function_l", false, 0x5BF693, "enum",
     "Enum 3: \"Multiband\", \"DynEq\", \"Sidechain\"", "2 (\"Sidechain\")", "none", "-"},
    {3, "Filter Function R", "filter_function_r", false, 0x5C25CD, "enum",
     "Enum 3: \"Multiband\", \"DynEq\", \"Sidechain\"", "2 (\"Sidechain\")", "none", "-"},
    {4, "Filter Response L", "filter_response_l", false, 0xF2C95C, "enum",
     "Enum 3: \"Highpass\", \"Bandpass\", \"Lowpass\"", "0 (\"Highpass\")", "none", "-"},
    {5, "Filter Response R", "filter_response_r", false, 0xF2B99E, "enum",
     "Enum 3: \"Highpass\", \"Bandpass\", \"Lowpass\"", "0 (\"Highpass\")", "none", "-"},
    {6, "Filter Freq L", "filter_freq_hz_l", false, 0xB35706, "float", "Log 20 to 20000", "20",
     "Hz", "none (5 ms)"},
    {7, "Filter Freq R", "filter_freq_hz_r", false, 0xB37FF4, "float", "Log 20 to 20000", "20",
     "Hz", "none (5 ms)"},
    {8, "Filter Note L", "filter_note_l", false, 0xB468C7, "enum",
     "Enum 124: note names ascending from \"C0\" to \"D#10\"", "57 (\"A4\")", "none", "-"},
    {9, "Filter Note R", "filter_note_r", false, 0xB43FD9, "enum",
     "Enum 124: note names ascending from \"C0\" to \"D#10\"", "57 (\"A4\")", "none", "-"},
    {10, "RMS Time L", "rms_time_ms_l", false, 0x01DC93, "float", "Log 2 to 2000", "300", "ms",
     "exponential, 5 ms"},
    {11, "RMS Time R", "rms_time_ms_r", false, 0x020BCD, "float", "Log 2 to 2000", "300", "ms",
     "exponential, 5 ms"},
    {12, "Feed Mix L", "feed_mix_pct_l", false, 0x8F62A3, "float", "Linear 0 to 1", "1", "percent",
     "exponential, 5 ms"},
    {13, "Feed Mix R", "feed_mix_pct_r", false, 0x8F5F7D, "float", "Linear 0 to 1", "1", "percent",
     "exponential, 5 ms"},
    {14, "Threshold L", "threshold_db_l", false, 0xB4E548, "float", "Linear -60 to 0", "-30", "dB",
     "exponential, 5 ms"},
    {15, "Threshold R", "threshold_db_r", false, 0xB4C8F2, "float", "Linear -60 to 0", "-30", "dB",
     "exponential, 5 ms"},
    {16, "Gain Computer Input L", "gain_computer_input_l", false, 0x6ED5BE, "enum",
     "Enum 3: \"Magnitude\", \"Peak\", \"Rms\"", "0 (\"Magnitude\")", "none", "-"},
    {17, "Gain Computer Input R", "gain_computer_input_r", false, 0x6EE57C, "enum",
     "Enum 3: \"Magnitude\", \"Peak\", \"Rms\"", "0 (\"Magnitude\")", "none", "-"},
    {18, "Upward Downward L", "upward_downward_l", false, 0xE2BE0A, "enum",
     "Enum 2: \"Upward\", \"Downward\"", "1 (\"Downward\")", "none", "-"},
    {19, "Upward Downward R", "upward_downward_r", false, 0xE2C130, "enum",
     "Enum 2: \"Upward\", \"Downward\"", "1 (\"Downward\")", "none", "-"},
    {20, "Ratio L", "ratio_pct_l", false, 0xFE2ECF, "float", "Linear 0 to 1", "0.75", "none",
     "exponential, 5 ms"},
    {21, "Ratio R", "ratio_pct_r", false, 0xFE1F11, "float", "Linear 0 to 1", "0.75", "none",
     "exponential, 5 ms"},
    {22, "Ratio Polarity R", "ratio_polarity_r", false, 0x7EC55C, "enum",
     "Enum 2: \"Positive\", \"Negative\"", "0 (\"Positive\")", "none", "-"},
    {23, "Ratio Polarity L", "ratio_polarity_l", false, 0x7EB59E, "enum",
     "Enum 2: \"Positive\", \"Negative\"", "0 (\"Positive\")", "none", "-"},
    {24, "Expand Compress L", "expand_compress_l", false, 0x430E29, "enum",
     "Enum 2: \"Expand\", \"Compress\"", "1 (\"Compress\")", "none", "-"},
    {25, "Expand Compress R", "expand_compress_r", false, 0x4304B7, "enum",
     "Enum 2: \"Expand\", \"Compress\"", "1 (\"Compress\")", "none", "-"},
    {26, "Soft Knee L", "knee_db_l", false, 0x0B500A, "float", "Linear 0 to 60", "48", "dB",
     "exponential, 5 ms"},
    {27, "Soft Knee R", "knee_db_r", false, 0x0B5330, "float", "Linear 0 to 60", "48", "dB",
     "exponential, 5 ms"},
    {28, "Knee Mode L", "knee_mode_l", false, 0x10C13B, "enum",
     "Enum 3: \"Hard\", \"Soft\", \"Auto\"", "0 (\"Hard\")", "none", "-"},
    {29, "Knee Mode R", "knee_mode_r", false, 0x10A4E5, "enum",
     "Enum 3: \"Hard\", \"Soft\", \"Auto\"", "0 (\"Hard\")", "none", "-"},
    {30, "Auto Knee Smooth L", "auto_knee_smooth_l", true, 0x1921D5, "float", "Log 0.2 to 20", "2",
     "s", "exponential, 5 ms"},
    {31, "Auto Knee Smooth R", "auto_knee_smooth_r", true, 0x190BCB, "float", "Log 0.2 to 20", "2",
     "s", "exponential, 5 ms"},
    {32, "Attack L", "attack_time_ms_l", false, 0x394BBF, "float", "Log 0.2 to 200", "20", "ms",
     "exponential, 5 ms"},
    {33, "Attack R", "attack_time_ms_r", false, 0x396E61, "float", "Log 0.2 to 200", "20", "ms",
     "exponential, 5 ms"},
    {34, "Attack Mode L", "attack_mode_l", false, 0x43904E, "enum",
     "Enum 3: \"x10\", \"Active\", \"Bypass\"", "1 (\"Active\")", "none", "-"},
    {35, "Attack Mode R", "attack_mode_r", false, 0x436DAC, "enum",
     "Enum 3: \"x10\", \"Active\", \"Bypass\"", "1 (\"Active\")", "none", "-"},
    {36, "Release L", "release_time_ms_l", false, 0x997FD4, "float", "Log 2 to 2000", "200", "ms",
     "exponential, 5 ms"},
    {37, "Release R", "release_time_ms_r", false, 0x9956E6, "float", "Log 2 to 2000", "200", "ms",
     "exponential, 5 ms"},
    {38, "Release Mode L", "release_mode_l", false, 0xF0E46F, "enum",
     "Enum 3: \"x10\", \"Active\", \"Bypass\"", "1 (\"Active\")", "none", "-"},
    {39, "Release Mode R", "release_mode_r", false, 0xF0D4B1, "enum",
     "Enum 3: \"x10\", \"Active\", \"Bypass\"", "1 (\"Active\")", "none", "-"},
    {40, "Auto Attack L", "auto_attack_pct_l", false, 0x8B3D00, "float", "Linear 0 to 1", "0",
     "percent", "exponential, 5 ms"},
    {41, "Auto Attack R", "auto_attack_pct_r", false, 0x8B6C3A, "float", "Linear 0 to 1", "0",
     "percent", "exponential, 5 ms"},
    {42, "Auto Release L", "auto_release_pct_l", false, 0xEA8743, "float", "Linear 0 to 1", "0",
     "percent", "exponential, 5 ms"},
    {43, "Auto Release R", "auto_release_pct_r", false, 0xEA841D, "float", "Linear 0 to 1", "0",
     "percent", "exponential, 5 ms"},
    {44, "Output Gain L", "output_gain_db_l", false, 0xFD7AEA, "float", "Linear 0 to 60", "48",
     "dB", "exponential, 5 ms"},
    {45, "Output Gain R", "output_gain_db_r", false, 0xFD7E10, "float", "Linear 0 to 60", "48",
     "dB", "exponential, 5 ms"},
    {46, "Output Gain Mode L", "output_gain_mode_l", false, 0x34A09B, "enum",
     "Enum 3: \"+60dB\", \"Auto\", \"–60dB\"", "1 (\"Auto\")", "none", "-"},
    {47, "Output Gain Mode R", "output_gain_mode_r", false, 0x348445, "enum",
     "Enum 3: \"+60dB\", \"Auto\", \"–60dB\"", "1 (\"Auto\")", "none", "-"},
    {48, "Stereo Mode L", "stereo_mode_l", false, 0x1A21FE, "enum",
     "Enum 3: \"Stereo\", \"50%\", \"Mono\"", "0 (\"Stereo\")", "none", "-"},
    {49, "Stereo Mode R", "stereo_mode_r", false, 0x1A31BC, "enum",
     "Enum 3: \"Stereo\", \"50%\", \"Mono\"", "0 (\"Stereo\")", "none", "-"},
    {50, "Warm Gain L", "warm_gain_db_l", false, 0x043F56, "float", "Linear 0 to 30", "6", "dB",
     "exponential, 5 ms"},
    {51, "Warm Gain R", "warm_gain_db_r", false, 0x0435E4, "float", "Linear 0 to 30", "6", "dB",
     "exponential, 5 ms"},
    {52, "Warm Mode L", "warm_mode_l", false, 0x1F6F61, "enum",
     "Enum 3: \"Warm\", \"Blend\", \"Clean\"", "2 (\"Clean\")", "none", "-"},
    {53, "Warm Mode R", "warm_mode_r", false, 0x1F4CBF, "enum",
     "Enum 3: \"Warm\", \"Blend\", \"Clean\"", "2 (\"Clean\")", "none", "-"},
    {54, "Warm Blend L", "warm_blend_l", false, 0xC9EF6B, "enum",
     "Enum 3: \"50%\", \"25%\", \"10%\"", "0 (\"50%\")", "none", "-"},
    {55, "Warm Blend R", "warm_blend_r", false, 0xCA0575, "enum",
     "Enum 3: \"50%\", \"25%\", \"10%\"", "0 (\"50%\")", "none", "-"},
    {56, "Diff Mix L", "diff_mix_pct_l", false, 0xAD80BC, "float", "Linear -1 to 1", "0.5",
     "percent", "exponential, 5 ms"},
    {57, "Diff Mix R", "diff_mix_pct_r", false, 0xAD70FE, "float", "Linear -1 to 1", "0.5",
     "percent", "exponential, 5 ms"},
    {58, "Diff Mix Mode L", "diff_mix_mode_l", false, 0xAE8208, "enum",
     "Enum 3: \"Dry\", \"Mix\", \"Wet\"", "2 (\"Wet\")", "none", "-"},
    {59, "Diff Mix Mode R", "diff_mix_mode_r", false, 0xAE65B2, "enum",
     "Enum 3: \"Dry\", \"Mix\", \"Wet\"", "2 (\"Wet\")", "none", "-"},
    {60, "Wet Gain L", "wet_gain_db_l", false, 0xF98C4D, "float", "Linear -45 to 0", "0", "dB",
     "exponential, 5 ms"},
    {61, "Wet Gain R", "wet_gain_db_r", false, 0xF95D13, "float", "Linear -45 to 0", "0", "dB",
     "exponential, 5 ms"},
    {62, "Feedback Delay Mode L", "feedback_delay_mode_l", false, 0x7B0B87, "enum",
     "Enum 6: \"Off\", \"Manual\", \"Crest\", \"Peak\", \"RMS\", \"Envelope\"", "0 (\"Off\")",
     "none", "-"},
    {63, "Feedback Delay Mode R", "feedback_delay_mode_r", false, 0x7AE299, "enum",
     "Enum 6: \"Off\", \"Manual\", \"Crest\", \"Peak\", \"RMS\", \"Envelope\"", "0 (\"Off\")",
     "none", "-"},
    {64, "Feedback Auto Mod L", "feedback_auto_mod_pct_l", false, 0x682A7C, "float",
     "Linear -100 to 100", "0", "percent", "none (5 ms)"},
    {65, "Feedback Auto Mod R", "feedback_auto_mod_pct_r", false, 0x681ABE, "float",
     "Linear -100 to 100", "0", "percent", "none (5 ms)"},
    {66, "Feedback Delay Sync L", "feedback_delay_sync_l", false, 0x8C7FAF, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "Off (0)", "none", "-"},
    {67, "Feedback Delay Sync R", "feedback_delay_sync_r", false, 0x8C6FF1, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "Off (0)", "none", "-"},
    {68, "Feedback Delay Sync Mode L", "feedback_delay_sync_mode_l", false, 0xA75425, "enum",
     "Enum 3: \"Free\", \"Host\", \"Pitch\"", "0 (\"Free\")", "none", "-"},
    {69, "Feedback Delay Sync Mode R", "feedback_delay_sync_mode_r", false, 0xA7707B, "enum",
     "Enum 3: \"Free\", \"Host\", \"Pitch\"", "0 (\"Free\")", "none", "-"},
    {70, "Feedback Delay Time L", "feedback_delay_time_ms_l", false, 0xD3867C, "float",
     "Log 0.2 to 2000", "20", "ms", "exponential, 5 ms"},
    {71, "Feedback Delay Time R", "feedback_delay_time_ms_r", false, 0xD376BE, "float",
     "Log 0.2 to 2000", "20", "ms", "exponential, 5 ms"},
    {72, "Feedback Division L", "feedback_delay_division_l", false, 0x1D053F, "enum",
     "Enum 149: tempo divisions", "15 (\"1/8\")", "none", "-"},
    {73, "Feedback Division R", "feedback_delay_division_r", false, 0x1D27E1, "enum",
     "Enum 149: tempo divisions", "15 (\"1/8\")", "none", "-"},
    {74, "Feedback Delay Pitch L", "feedback_delay_pitch_l", false, 0xB0DDDC, "enum",
     "Enum 145: note names descending from \"C8\" to \"C-4\"", "48 (\"C4\")", "none", "-"},
    {75, "Feedback Delay Pitch R", "feedback_delay_pitch_r", false, 0xB0CE1E, "enum",
     "Enum 145: note names descending from \"C8\" to \"C-4\"", "48 (\"C4\")", "none", "-"},
    {76, "Feedback Pitch Shift L", "feedback_pitch_amount_l", false, 0xC2EBCB, "float",
     "Linear 0 to 100", "100", "percent", "none (5 ms)"},
    {77, "Feedback Pitch Shift R", "feedback_pitch_amount_r", false, 0xC301D5, "float",
     "Linear 0 to 100", "100", "percent", "none (5 ms)"},
    {78, "Filter Freq Mod Mode L", "filter_freq_mod_mode_l", false, 0xD17BD6, "enum",
     "Enum 6: \"Off\", \"Manual\", \"Crest\", \"Peak\", \"RMS\", \"Envelope\"", "0 (\"Off\")",
     "none", "-"},
    {79, "Filter Freq Mod Mode R", "filter_freq_mod_mode_r", false, 0xD17264, "enum",
     "Enum 6: \"Off\", \"Manual\", \"Crest\", \"Peak\", \"RMS\", \"Envelope\"", "0 (\"Off\")",
     "none", "-"},
    {80, "Filter Freq Mod L", "filter_freq_mod_pct_l", false, 0xA5913E, "float",
     "Linear -100 to 100", "0", "percent", "none (5 ms)"},
    {81, "Filter Freq Mod R", "filter_freq_mod_pct_r", false, 0xA5A0FC, "float",
     "Linear -100 to 100", "0", "percent", "none (5 ms)"},
    {82, "Stereo Routing", "routing_mode", false, 0xC36069, "enum",
     "Enum 2: \"Stereo\", \"Sum/Diff\"", "0 (\"Stereo\")", "none", "-"},
    {83, "Sidechain Feed", "sidechain_feed_source", false, 0xE1D7C8, "enum",
     "Enum 2: \"Wet Out\", \"Ext (In 3/4)\"", "0 (\"Wet Out\")", "none", "-"},
    {84, "Stereo Link", "stereo_link_mode", false, 0xF4DFCC, "enum",
     "Enum 3: \"Linked\", \"Adjustable\", \"Unlinked\"", "0 (\"Linked\")", "none", "-"},
    {85, "Link Input Gain", "link_input_gain_db", false, 0xCE0677, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {86, "Link Filter Func", "link_filter_function", false, 0x97A77D, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {87, "Link Filter Resp", "link_filter_response", false, 0xFE8D62, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {88, "Link Filter Freq", "link_filter_freq_hz", false, 0xE15772, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {89, "Link Filter Note", "link_filter_note", false, 0xBA9851, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {90, "Link RMS Time", "link_rms_time_ms", false, 0x7C82B9, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {91, "Link Feed Mix", "link_feed_mix_pct", false, 0xA2F227, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {92, "Link Threshold", "link_threshold_db", false, 0x16D29C, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {93, "Link GC Input", "link_gain_computer_input", false, 0x90AD08, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {94, "Link Up/Down", "link_upward_downward", false, 0x509250, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {95, "Link Ratio", "link_ratio_pct", false, 0x42EFC9, "bool", "Int 0 to 1 (\"Off\", \"On\")",
     "On (1)", "none", "-"},
    {96, "Link Ratio Pol", "link_ratio_polarity", false, 0x2289A2, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {97, "Link Exp/Comp", "link_expand_compress", false, 0x71EEEF, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {98, "Link Knee dB", "link_knee_db", false, 0xEFE298, "bool", "Int 0 to 1 (\"Off\", \"On\")",
     "On (1)", "none", "-"},
    {99, "Link Knee Mode", "link_knee_mode", false, 0xEF1F11, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {100, "Link Auto Knee", "link_auto_knee", true, 0x07CC89, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {101, "Link Attack", "link_attack_time_ms", false, 0xDEB41F, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {102, "Link Attack Mode", "link_attack_mode", false, 0xA5E44C, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {103, "Link Release", "link_release_time_ms", false, 0x6F09EE, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {104, "Link Release Mode", "link_release_mode", false, 0x647337, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {105, "Link Auto Attack", "link_auto_attack_pct", false, 0x5C7E42, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {106, "Link Auto Release", "link_auto_release_pct", false, 0x55CBA7, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {107, "Link Output Gain", "link_output_gain_db", false, 0x738D02, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {108, "Link Out Gain Mode", "link_output_gain_mode", false, 0x2FF38B, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {109, "Link Stereo CV", "link_stereo_mode", false, 0x3635A0, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {110, "Link Warm Gain", "link_warm_gain_db", false, 0x4F8976, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {111, "Link Warm Mode", "link_warm_mode", false, 0x3366D3, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {112, "Link Warm Blend", "link_warm_blend", false, 0x50D1FB, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {113, "Link Diff Mix", "link_diff_mix_pct", false, 0x18F164, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {114, "Link Diff Mode", "link_diff_mix_mode", false, 0x202C76, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {115, "Link Wet Gain", "link_wet_gain_db", false, 0x2AB3EF, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {116, "Link Feedback Delay Mode", "link_feedback_delay_mode", false, 0xB768D5, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {117, "Link Feedback Auto Mod", "link_feedback_auto_mod_pct", false, 0xDA80CA, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {118, "Link Feedback Delay Sync", "link_feedback_delay_sync", false, 0x8B3AED, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {119, "Link Feedback Delay Sync Mode", "link_feedback_delay_sync_mode", false, 0xD583BD, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {120, "Link Feedback Delay Time ms", "link_feedback_delay_time_ms", false, 0x01D964, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {121, "Link Feedback Delay Time Div", "link_feedback_delay_division", false, 0x3591B9, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {122, "Link Feedback Delay Pitch Note", "link_feedback_delay_pitch", false, 0xAAB4CC, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {123, "Link Feedback Delay Pitch Shift", "link_feedback_pitch_amount", false, 0x871E31, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {124, "Link Filter Freq Mod Mode", "link_filter_freq_mod_mode", false, 0x48181A, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {125, "Link Filter Freq Mod Amount", "link_filter_freq_mod_pct", false, 0x3D17A8, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "On (1)", "none", "-"},
    {126, "DC Coupling", "dc_coupling", false, 0x33859E, "bool", "Int 0 to 1 (\"Off\", \"On\")",
     "Off (0)", "none", "-"},
    {127, "Lookahead", "lookahead", false, 0x1D2113, "enum",
     "Enum 7: \"Off\", \"0.5 ms\", \"1 ms\", \"2 ms\", \"5 ms\", \"10 ms\", \"20 ms\"",
     "0 (\"Off\")", "none", "-"},
    {128, "Filter Pitch Track", "filter_pitch_track", false, 0xF243F2, "bool",
     "Int 0 to 1 (\"Off\", \"On\")", "Off (0)", "none", "-"},
    {129, "Master Tuning", "master_tuning_hz", false, 0x324CC8, "float", "Linear 400 to 480", "440",
     "Hz", "none (5 ms)"},
    {130, "Oversampling", "oversampling", false, 0x6F1CD6, "enum",
     "Enum 7: \"Off\", \"2x\", \"4x\", \"8x\", \"16x\", \"32x\", \"64x\"", "0 (\"Off\")", "none",
     "-"},
    {131, "Oversampling Quality", "oversampling_quality", false, 0xFFE0C0, "enum",
     "Enum 3: \"Economy\", \"Standard\", \"Ultra\"", "1 (\"Standard\")", "none", "-"},
};

// FNV-1a with 32 bits: each byte is mixed in by XOR first and the multiplication follows; the
// other order would be a different hash with different ids. Empty text returns the start value
// unchanged. Callers that want a parameter id keep only the low 24 bits.
std::uint32_t fnv1a_32(std::string_view text) {
    // Unsigned on purpose: the product below overflows on nearly every byte, and the hash relies
    // on the wrap modulo 2^32 that unsigned arithmetic guarantees.
    std::uint32_t h = 2166136261u;
    for (const char c : text) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise be
        // sign-extended and flip the upper 24 bits of h as well. The field names are plain ASCII,
        // so they hash the same either way.
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// The texts between double quotes, in order.
std::vector<std::string> quoted(const std::string& text) {
    // Walks the text from one opening quote to the next. For the text 2 ("Sidechain") the quotes
    // sit at 3 and 13, so the piece starts at 4, has 13 - 3 - 1 = 9 characters and is the only
    // entry. Text without quotes gives an empty vector. There is no escape handling, so a label
    // cannot contain a quote itself.
    std::vector<std::string> out;
    std::size_t at = text.find('"');
    while (at != std::string::npos) {
        // The search starts one past the opening quote, as it would otherwise find that same quote
        // again.
        const std::size_t end = text.find('"', at + 1);
        // An opening quote without a partner ends the walk; the pairs found before it are kept and
        // the rest is dropped.
        if (end == std::string::npos) {
            break;
        }
        out.push_back(text.substr(at + 1, end - at - 1));
        // Continues after the closing quote, so the separator between two labels is never taken
        // for a label. When the closing quote was the last character, the search starts at the end
        // of the text and returns npos.
        at = text.find('"', end + 1);
    }
    return out;
}

// "Linear -10 to 10" -> {"Linear", -10, 10}.
struct FloatRangeText {
    // Holds the first word as written. The parser accepts "Linear" and "Log" and nothing else, so
    // a caller that has seen ok may treat "not Linear" as Log.
    std::string kind;
    double min = 0.0;
    double max = 0.0;
    // Stays false until the whole text has been read in the expected form; the numbers mean
    // nothing before that.
    bool ok = false;
};

// Reads the four parts with stream extraction, which skips the blanks between them. Once one
// extraction fails the later ones do nothing, so a single look at the stream state after the chain
// covers all of them.
FloatRangeText parse_float_range(const std::string& text) {
    std::istringstream in(text);
    FloatRangeText r;
    std::string to;
    in >> r.kind >> r.min >> to >> r.max;
    // The end-of-text test rejects leftovers: "Log 20 to 20000 Hz" reads four good parts but still
    // has a blank waiting, so ok is false. It has to come after in.fail(), because peeking at a
    // stream that has already reached its end can set the fail bit itself.
    r.ok = !in.fail() && to == "to" && (r.kind == "Linear" || r.kind == "Log") && in.peek() == EOF;
    return r;
}

// "Enum 3: <list>" -> {3, "<list>"}.
struct EnumRangeText {
    // The number the text announces, not the length of the list. The row test compares the two, so
    // a label dropped from the text is noticed.
    std::size_t count = 0;
    // Everything after the colon and blank, still unparsed; the row test decides how to turn it
    // into labels.
    std::string list;
    bool ok = false;
};

// Splits at the first ": ". In "Enum 124: note names ..." the colon is at 8, so the count is the 8
// - 5 = 3 characters from position 5, "124", and the list starts at 10. A text of another form
// comes back with ok false and count 0.
EnumRangeText parse_enum_range(const std::string& text) {
    EnumRangeText r;
    // The first match is the right one: it ends the count, and a colon inside a later label cannot
    // move the split.
    const std::size_t colon = text.find(": ");
    if (!text.starts_with("Enum ") || colon == std::string::npos) {
        return r;
    }
    // std::stoul throws when no digits follow "Enum ", so such a text ends the test with an
    // exception instead of reaching the ok check of the caller.
    r.count = std::stoul(text.substr(5, colon - 5));
    r.list = text.substr(colon + 2);
    r.ok = true;
    return r;
}

// "2 (\"Sidechain\")" -> {2, "Sidechain"}.
struct EnumDefaultText {
    // Zero-based position in the label list; the row test compares it with the declared default
    // and with the current index.
    std::size_t index = 0;
    // The label printed beside the index. Keeping both lets the row test catch a default whose
    // number and name point at different entries.
    std::string label;
    bool ok = false;
};

// For 15 ("1/8") the blank before the bracket is at 2, so the index comes from the first two
// characters and the label from the one quoted piece.
EnumDefaultText parse_enum_default(const std::string& text) {
    EnumDefaultText r;
    const std::size_t space = text.find(" (");
    const std::vector<std::string> labels = quoted(text);
    // Demands exactly one quoted label and the closing quote and bracket at the very end, so
    // neither a second label nor trailing words can slip through unread.
    if (space == std::string::npos || labels.size() != 1 || !text.ends_with("\")")) {
        return r;
    }
    r.index = std::stoul(text.substr(0, space));
    r.label = labels[0];
    r.ok = true;
    return r;
}

// Pitch class and octave, written independently of the declaration.
std::string note_name(int semitone) {
    // Names are spelled with sharps only, as in the table, where D#10 is the last ascending note.
    // The position in the array is the number of semitones above C.
    static const char* const k_names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                          "F#", "G",  "G#", "A",  "A#", "B"};
    // The division has to round down, not toward zero, for notes below C0. For -1, floor gives
    // octave -1 and the name index is -1 + 12 = 11, so the result is "B-1"; integer division would
    // give octave 0 and index -1, outside the array.
    const int octave = static_cast<int>(std::floor(semitone / 12.0));
    // With semitone 0 as C0, 57 gives octave 4 and index 57 - 48 = 9, "A4". A negative octave
    // brings its own minus sign from to_string, so -48 becomes "C-4".
    return std::string(k_names[semitone - octave * 12]) + std::to_string(octave);
}

// Maps the unit text of a row to the declared enum value by exact, case-sensitive match.
ParamUnit unit_of(const std::string& unit) {
    if (unit == "dB") return ParamUnit::Decibels;
    if (unit == "Hz") return ParamUnit::Hertz;
    if (unit == "ms") return ParamUnit::Milliseconds;
    if (unit == "s") return ParamUnit::Seconds;
    if (unit == "percent") return ParamUnit::Percent;
    // Whatever is left has to be "none"; a misspelt unit is reported here instead of passing
    // quietly as None. EXPECT is used because a fatal ASSERT needs a function that returns void.
    EXPECT_EQ(unit, "none");
    return ParamUnit::None;
}

// Pairs the spelling of a member with a handle on the holder behind it. The view points at a
// string literal made by the preprocessor, which lives for the whole program, so the vector can be
// returned without owning any text.
struct FieldRef {
    std::string_view field;
    ParamRef ref;
};

// GoogleTest builds a new fixture for each TEST_F, so a test sees a parameter set as constructed
// and may compare current values with the table's defaults. The list built by by_member_name must
// keep the order of k_rows, since it is compared row by row. A new parameter needs a row, a FIELD
// entry and new totals in the tests.
class ParamsTable : public ::testing::Test {
protected:
    // Left at its constructed state by the tests below; setting a value or a sample rate before
    // the row check would break its comparisons with the defaults and with 44100 Hz.
    GyrastelParams p;

    // Every holder reached by its member name, so the names the engine
    // writes (params.<field>) are checked against the table's ids.
    std::vector<FieldRef> by_member_name() {
        // clang-format off
#define FIELD(f) FieldRef{#f, ParamRef(p.f)}
        // clang-format on
        return {
            FIELD(input_gain_db_l),
            FIELD(input_gain_db_r),
            FIELD(filter_function_l),
            FIELD(filter_function_r),
            FIELD(filter_response_l),
            FIELD(filter_response_r),
            FIELD(filter_freq_hz_l),
            FIELD(filter_freq_hz_r),
            FIELD(filter_note_l),
            FIELD(filter_note_r),
            FIELD(rms_time_ms_l),
            FIELD(rms_time_ms_r),
            FIELD(feed_mix_pct_l),
            FIELD(feed_mix_pct_r),
            FIELD(threshold_db_l),
            FIELD(threshold_db_r),
            FIELD(gain_computer_input_l),
            FIELD(gain_computer_input_r),
            FIELD(upward_downward_l),
            FIELD(upward_downward_r),
            FIELD(ratio_pct_l),
            FIELD(ratio_pct_r),
            FIELD(ratio_polarity_r),
            FIELD(ratio_polarity_l),
            FIELD(expand_compress_l),
            FIELD(expand_compress_r),
            FIELD(knee_db_l),
            FIELD(knee_db_r),
            FIELD(knee_mode_l),
            FIELD(knee_mode_r),
            FIELD(auto_knee_smooth_l),
            FIELD(auto_knee_smooth_r),
            FIELD(attack_time_ms_l),
            FIELD(attack_time_ms_r),
            FIELD(attack_mode_l),
            FIELD(attack_mode_r),
            FIELD(release_time_ms_l),
            FIELD(release_time_ms_r),
            FIELD(release_mode_l),
            FIELD(release_mode_r),
            FIELD(auto_attack_pct_l),
            FIELD(auto_attack_pct_r),
            FIELD(auto_release_pct_l),
            FIELD(auto_release_pct_r),
            FIELD(output_gain_db_l),
            FIELD(output_gain_db_r),
            FIELD(output_gain_mode_l),
            FIELD(output_gain_mode_r),
            FIELD(stereo_mode_l),
            FIELD(stereo_mode_r),
            FIELD(warm_gain_db_l),
            FIELD(warm_gain_db_r),
            FIELD(warm_mode_l),
            FIELD(warm_mode_r),
            FIELD(warm_blend_l),
            FIELD(warm_blend_r),
            FIELD(diff_mix_pct_l),
            FIELD(diff_mix_pct_r),
            FIELD(diff_mix_mode_l),
            FIELD(diff_mix_mode_r),
            FIELD(wet_gain_db_l),
            FIELD(wet_gain_db_r),
            FIELD(feedback_delay_mode_l),
            FIELD(feedback_delay_mode_r),
            FIELD(feedback_auto_mod_pct_l),
            FIELD(feedback_auto_mod_pct_r),
            FIELD(feedback_delay_sync_l),
            FIELD(feedback_delay_sync_r),
            FIELD(feedback_delay_sync_mode_l),
            FIELD(feedback_delay_sync_mode_r),
            FIELD(feedback_delay_time_ms_l),
            FIELD(feedback_delay_time_ms_r),
            FIELD(feedback_delay_division_l),
            FIELD(feedback_delay_division_r),
            FIELD(feedback_delay_pitch_l),
            FIELD(feedback_delay_pitch_r),
            FIELD(feedback_pitch_amount_l),
            FIELD(feedback_pitch_amount_r),
            FIELD(filter_freq_mod_mode_l),
            FIELD(filter_freq_mod_mode_r),
            FIELD(filter_freq_mod_pct_l),
            FIELD(filter_freq_mod_pct_r),
            FIELD(routing_mode),
            FIELD(sidechain_feed_source),
            FIELD(stereo_link_mode),
            FIELD(link_input_gain_db),
            FIELD(link_filter_function),
            FIELD(link_filter_response),
            FIELD(link_filter_freq_hz),
            FIELD(link_filter_note),
            FIELD(link_rms_time_ms),
            FIELD(link_feed_mix_pct),
            FIELD(link_threshold_db),
            FIELD(link_gain_computer_input),
            FIELD(link_upward_downward),
            FIELD(link_ratio_pct),
            FIELD(link_ratio_polarity),
            FIELD(link_expand_compress),
            FIELD(link_knee_db),
            FIELD(link_knee_mode),
            FIELD(link_auto_knee),
            FIELD(link_attack_time_ms),
            FIELD(link_attack_mode),
            FIELD(link_release_time_ms),
            FIELD(link_release_mode),
            FIELD(link_auto_attack_pct),
            FIELD(link_auto_release_pct),
            FIELD(link_output_gain_db),
            FIELD(link_output_gain_mode),
            FIELD(link_stereo_mode),
            FIELD(link_warm_gain_db),
            FIELD(link_warm_mode),
            FIELD(link_warm_blend),
            FIELD(link_diff_mix_pct),
            FIELD(link_diff_mix_mode),
            FIELD(link_wet_gain_db),
            FIELD(link_feedback_delay_mode),
            FIELD(link_feedback_auto_mod_pct),
            FIELD(link_feedback_delay_sync),
            FIELD(link_feedback_delay_sync_mode),
            FIELD(link_feedback_delay_time_ms),
            FIELD(link_feedback_delay_division),
            FIELD(link_feedback_delay_pitch),
            FIELD(link_feedback_pitch_amount),
            FIELD(link_filter_freq_mod_mode),
            FIELD(link_filter_freq_mod_pct),
            FIELD(dc_coupling),
            FIELD(lookahead),
            FIELD(filter_pitch_track),
            FIELD(master_tuning_hz),
            FIELD(oversampling),
            FIELD(oversampling_quality),
        };
#undef FIELD
    }
};

// Checks the table against itself before the other tests lean on it, without looking at the
// declaration. The totals guard against a mistyped row: 41 floats, 46 enums and 45 bools make 132,
// and 129 hashed ids plus the three listed ones make 132 again.
TEST_F(ParamsTable, TableItselfIsConsistent) {
    ASSERT_EQ(std::size(k_rows), 132u);
    // Collects the ids seen so far; inserting one a second time reports false in .second, which is
    // how a duplicate shows up.
    std::set<std::uint32_t> ids;
    int floats = 0, enums = 0, bools = 0, hashed = 0;
    for (std::size_t i = 0; i < std::size(k_rows); ++i) {
        const Row& r = k_rows[i];
        // Catches a row that was inserted, removed or moved without renumbering.
        EXPECT_EQ(r.index, static_cast<int>(i));
        EXPECT_LT(r.id, 0x1000000u) << r.name;
        EXPECT_TRUE(ids.insert(r.id).second) << r.name;
        // Copied into a std::string so that == compares the characters; between two const char
        // pointers it would compare addresses.
        const std::string kind = r.kind;
        // Each comparison adds 1 or 0. A kind spelled in some other way adds to none of the three,
        // so one of the totals below comes out short.
        floats += kind == "float";
        enums += kind == "enum";
        bools += kind == "bool";
        hashed += r.keeps_listed_id ? 0 : 1;
    }
    EXPECT_EQ(floats, 41);
    EXPECT_EQ(enums, 46);
    EXPECT_EQ(bools, 45);
    EXPECT_EQ(hashed, 129);
}

// Recomputes the id of each row from its field text. The flag on a row decides whether the result
// has to match or has to differ.
TEST_F(ParamsTable, IdsFollowTheHashRuleExceptTheThreeListed) {
    for (const Row& r : k_rows) {
        // Keeps the low 24 bits, which also puts a hashed id below the meter range.
        const std::uint32_t rule = fnv1a_32(r.field) & 0xFFFFFFu;
        if (r.keeps_listed_id) {
            // The flag is only right on a row whose id really departs from the rule. If field text
            // or id changed so that both agreed, the exception would no longer be one and this
            // fails.
            EXPECT_NE(rule, r.id) << r.field;
        } else {
            EXPECT_EQ(rule, r.id) << r.field;
        }
    }
    // Pins the full 32-bit hash of one known name, so a mistake in fnv1a_32 shows up apart from
    // the table. Without its top byte, 0xA22D31A9 is 0x2D31A9, the id of row 0.
    EXPECT_EQ(fnv1a_32("input_gain_db_l"), 0xA22D31A9u);
    // What the rule would give the three: the listed ids must not be replaced by these.
    EXPECT_EQ(fnv1a_32("auto_knee_smooth_l") & 0xFFFFFFu, 0x38AAE4u);
    EXPECT_EQ(fnv1a_32("auto_knee_smooth_r") & 0xFFFFFFu, 0x38B456u);
    // Row 100 lists 0x07CC89 for this field, so dropping its exception would change the id.
    EXPECT_EQ(fnv1a_32("link_auto_knee") & 0xFFFFFFu, 0x2BD97Du);
}

// Compares three sources position by position: the members reached by name, the order the
// parameter set reports, and the table.
TEST_F(ParamsTable, MemberNamesCarryTheirTableIds) {
    const std::vector<FieldRef> members = by_member_name();
    // Fatal, because the loop indexes members with positions taken from k_rows.
    ASSERT_EQ(members.size(), std::size(k_rows));
    const auto order = p.params_in_order();
    for (std::size_t i = 0; i < std::size(k_rows); ++i) {
        // Compares the text of the member name, so a FIELD entry in the wrong place is reported
        // here by name before the ids are compared.
        EXPECT_EQ(members[i].field, k_rows[i].field);
        // Goes through the member itself. If two members had their declarations swapped, the
        // declared list could still match the table in order, and this line would be the one to
        // fail.
        EXPECT_EQ(members[i].ref.info().id, k_rows[i].id) << k_rows[i].field;
        // Covers the order of the declaration, which the member access above says nothing about.
        EXPECT_EQ(order[i].info().id, k_rows[i].id) << k_rows[i].field;
    }
}

// Reads each row's text back into typed values and compares them with the ParamInfo and the holder
// at the same position. First come the checks shared by all kinds, then one branch per kind. A
// failed ASSERT leaves the whole test, so later rows are not looked at; a failed EXPECT lets the
// loop go on.
TEST_F(ParamsTable, EveryRowMatchesTheDeclaration) {
    const std::vector<quelm_params::ParamInfo> infos = p.param_infos();
    // Fatal, since infos is indexed by table position below.
    ASSERT_EQ(infos.size(), std::size(k_rows));
    ASSERT_EQ(p.count(), std::size(k_rows));
    // The infos describe a parameter, while the holders give access to its current value, smoother
    // and labels; both lists are read at the same index.
    const auto holders = p.params_in_order();
    for (std::size_t i = 0; i < std::size(k_rows); ++i) {
        const Row& r = k_rows[i];
        const quelm_params::ParamInfo& info = infos[i];
        // Adds the row name to any failure reported until the end of this pass, so the checks
        // below need not print it.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(info.id, r.id);
        EXPECT_EQ(info.name, r.name);
        // The table has one name column, and the declared short name has to be that same full
        // text.
        EXPECT_EQ(info.short_name, r.name);
        EXPECT_EQ(info.extra_text, "");
        // One value for the whole table: a parameter declared with different flags fails here, as
        // the rows have no column for them.
        EXPECT_EQ(info.flags, 0x11u);
        EXPECT_TRUE(info.splits_block_at_changes());
        EXPECT_EQ(info.reserved_a, 0);
        EXPECT_EQ(info.reserved_b, 255);
        EXPECT_EQ(info.unit, unit_of(r.unit));
        const std::string kind = r.kind;
        const std::string range = r.range;
        if (kind == "float") {
            // The typed access doubles as a check of the holder's kind; the ASSERT keeps a null
            // pointer from being dereferenced further down.
            const quelm_params::FloatParam* f = holders[i].as_float();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(info.kind, ParamKind::Float);
            const FloatRangeText fr = parse_float_range(range);
            ASSERT_TRUE(fr.ok) << range;
            EXPECT_EQ(info.range.kind(), fr.kind == "Linear" ? RangeKind::Linear : RangeKind::Log);
            // Compared exactly, without a tolerance: the limits are short decimals such as 0.2
            // that the declaration is expected to hold as the same double.
            EXPECT_EQ(info.range.min(), fr.min);
            EXPECT_EQ(info.range.max(), fr.max);
            EXPECT_EQ(info.default_value, std::stod(r.default_text));
            // The holder starts at its default and in plain units: Filter Freq L reads 20, not a
            // normalized 0.
            EXPECT_EQ(f->value(), std::stod(r.default_text));
            const std::string smoothing = r.smoothing;
            // Only these two texts are allowed, so the flag below being false can mean nothing but
            // "none (5 ms)".
            ASSERT_TRUE(smoothing == "exponential, 5 ms" || smoothing == "none (5 ms)");
            const bool exponential = smoothing == "exponential, 5 ms";
            EXPECT_EQ(f->smoother().style,
                      exponential ? SmoothingStyle::Exponential : SmoothingStyle::None);
            // The time is 5 ms for both styles; a parameter with style None carries it too.
            EXPECT_EQ(f->smoother().time_ms, 5.0);
            // The expected step factor is 1 - exp(-1 / n), with n the smoothing time in samples: 5
            // ms at 44100 Hz is 220.5 samples, which gives about 0.004525. Style None expects 1.
            // The comparison is exact, so regrouping this expression could change the last bit and
            // fail the test.
            EXPECT_EQ(f->smoother().coefficient,
                      exponential ? 1.0 - std::exp(-1.0 / (5.0 / 1000.0 * 44100.0)) : 1.0);
            // A smoother that has not been stepped yet already rests at the default, so there is
            // no ramp from zero at the start.
            EXPECT_EQ(f->smoother().current, f->value());
            EXPECT_EQ(f->smoother().sample_rate, 44100.0);
            // Needs isnan, as NaN is unequal even to itself and EXPECT_EQ could not confirm it.
            EXPECT_TRUE(std::isnan(f->smoother().target));
        } else if (kind == "enum") {
            const quelm_params::EnumParam* e = holders[i].as_enum();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(info.kind, ParamKind::Enum);
            const EnumRangeText er = parse_enum_range(range);
            ASSERT_TRUE(er.ok) << range;
            // The announced count is held against the range, the holder's variant count and both
            // label lists.
            const std::size_t n = er.count;
            const std::string& list = er.list;
            EXPECT_EQ(info.range.kind(), RangeKind::Enum);
            EXPECT_EQ(info.range.count(), n);
            EXPECT_EQ(e->variant_count(), n);
            // The expected labels are rebuilt here from one of four sources: generated upward,
            // generated downward, taken from the tempo table, or read from the quotes. The named
            // descriptions are tried before the quotes, because the note ranges quote their two
            // end notes and would otherwise yield two labels instead of 124 or 145.
            std::vector<std::string> labels;
            if (list.starts_with("note names ascending")) {
                for (std::size_t k = 0; k < n; ++k)
                    labels.push_back(note_name(static_cast<int>(k)));
                // Holds the generated ends against the ends named in the range text, which checks
                // note_name and the count together: index 123 is octave 10 plus 3 semitones,
                // "D#10".
                EXPECT_EQ(labels.front(), "C0");
                EXPECT_EQ(labels.back(), "D#10");
            } else if (list.starts_with("note names descending")) {
                // Counts down from 96, which is C8 because 96 / 12 = 8. The last of the 145
                // entries is 96 - 144 = -48, "C-4".
                for (std::size_t k = 0; k < n; ++k)
                    labels.push_back(note_name(96 - static_cast<int>(k)));
                EXPECT_EQ(labels.front(), "C8");
                EXPECT_EQ(labels.back(), "C-4");
            } else if (list == "tempo divisions") {
                // These labels come from the shared tempo table and are not repeated here; the
                // size check below ties that table to the 149 announced in the row.
                for (const std::string_view l : velmora_dsp::k_tempo_division_labels) {
                    labels.emplace_back(l);
                }
            } else {
                labels = quoted(list);
            }
            // Both sizes are fatal checks, because the loop reads the two lists at the same index.
            ASSERT_EQ(labels.size(), n);
            ASSERT_EQ(e->labels().size(), n);
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_EQ(e->labels()[k], labels[k]) << k;
                // The formatted text of plain value k has to be the label at k, so the display and
                // the label list cannot drift apart.
                EXPECT_EQ(p.format_value(r.id, static_cast<double>(k)), labels[k]) << k;
            }
            const std::string d = r.default_text;
            const EnumDefaultText ed = parse_enum_default(d);
            ASSERT_TRUE(ed.ok) << d;
            // An enum's default is stored as a double holding the index, so "57 (\"A4\")" expects
            // 57.0.
            EXPECT_EQ(info.default_value, static_cast<double>(ed.index));
            EXPECT_EQ(e->index(), ed.index);
            // Looks the current index up in the rebuilt labels, which ties the printed name of the
            // default to its number.
            EXPECT_EQ(labels[e->index()], ed.label);
            EXPECT_EQ(std::string(r.smoothing), "-");
        } else {
            // Last branch, so a kind that is none of the three stops here instead of being checked
            // as a bool.
            ASSERT_EQ(kind, "bool");
            const quelm_params::BoolParam* b = holders[i].as_bool();
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(info.kind, ParamKind::Bool);
            // Compared as a whole instead of being parsed, since a bool row has just this one
            // form.
            EXPECT_EQ(range, "Int 0 to 1 (\"Off\", \"On\")");
            // A bool is declared with an integer range from 0 to 1, not with a range kind of its
            // own.
            EXPECT_EQ(info.range.kind(), RangeKind::Int);
            EXPECT_EQ(info.range.int_min(), 0);
            EXPECT_EQ(info.range.int_max(), 1);
            const std::string d = r.default_text;
            // With only these two texts possible, the comparisons with "On (1)" below also settle
            // the Off case.
            ASSERT_TRUE(d == "On (1)" || d == "Off (0)");
            EXPECT_EQ(info.default_value, d == "On (1)" ? 1.0 : 0.0);
            EXPECT_EQ(b->value(), d == "On (1)");
            // Both states are formatted whatever the default is, so the Off text of a parameter
            // that starts On is covered too.
            EXPECT_EQ(p.format_value(r.id, 0.0), "Off");
            EXPECT_EQ(p.format_value(r.id, 1.0), "On");
        }
    }
}

// Spells out a few labels that are easy to get wrong when they are retyped, independently of the
// texts in k_rows. An ASCII hyphen in the third Output Gain Mode label would look nearly the same
// and fail here, as the bytes are compared.
TEST_F(ParamsTable, LabelsToWatch) {
    // The third Output Gain Mode label starts with an en dash, U+2013.
    EXPECT_EQ(p.output_gain_mode_l.labels()[2],
              "\xE2\x80\x93"
              "60dB");
    // The literal is split because a hex escape takes in every hex digit that follows. Joined up,
    // the characters 6, 0, d and B would all become part of \x93.
    EXPECT_EQ(p.output_gain_mode_r.labels()[2],
              "\xE2\x80\x93"
              "60dB");
    EXPECT_EQ(p.sidechain_feed_source.labels()[1], "Ext (In 3/4)");
    // Index 15 is the default of both division parameters, so an entry added before it in the
    // tempo table would shift the default to another division.
    EXPECT_EQ(p.feedback_delay_division_l.labels()[15], "1/8");
    // Ratio Polarity is the one pair declared right first.
    EXPECT_EQ(p.params_in_order()[22].info().name, "Ratio Polarity R");
    EXPECT_EQ(p.params_in_order()[23].info().name, "Ratio Polarity L");
}

// Checks the two label functions directly, at their ends, around the change to negative octaves
// and one step past the end.
TEST_F(ParamsTable, NoteLists) {
    // ascending selects the function: true counts up from C0, false counts down from C8. The index
    // is zero-based in both directions.
    struct NoteCase {
        bool ascending;
        std::uint64_t index;
        std::string_view label;
    };
    // The cases 124 ascending and 145 descending are one past the last entry and expect the first
    // label again, so an index out of range falls back to entry 0. Descending 97 is 96 - 97 = -1
    // semitones from C0, the first note with a negative octave, "B-1".
    const std::vector<NoteCase> cases = {
        {true, 0, "C0"},    {true, 1, "C#0"},    {true, 57, "A4"},    {true, 123, "D#10"},
        {true, 124, "C0"},  {false, 0, "C8"},    {false, 48, "C4"},   {false, 96, "C0"},
        {false, 97, "B-1"}, {false, 108, "C-1"}, {false, 144, "C-4"}, {false, 145, "C8"},
    };
    for (const NoteCase& c : cases) {
        EXPECT_EQ(c.ascending ? note_label_from_c0(c.index) : note_label_from_c8(c.index), c.label)
            << c.ascending << " " << c.index;
    }
    // The sizes match the counts in the Filter Note and Feedback Delay Pitch rows and make 123 and
    // 144 the last valid indices.
    EXPECT_EQ(note_labels_from_c0().size(), 124u);
    EXPECT_EQ(note_labels_from_c8().size(), 145u);
    // Static, NUL-terminated texts.
    EXPECT_EQ(note_label_from_c8(97).data()[3], '\0');
}

// Covers what the parameter set holds besides parameters: the block of meter ids and the shared
// cells, with their starting values.
TEST_F(ParamsTable, MeterIdsAndSharedCells) {
    const std::vector<std::uint32_t> meters = p.meter_ids();
    // Fatal, because the table is read at the same positions in the loop. 90 is 0x5A, so the ids
    // run from 0x1000000 to 0x1000059.
    ASSERT_EQ(meters.size(), 90u);
    for (std::size_t i = 0; i < meters.size(); ++i) {
        // The ids are consecutive, so a meter's id is the base plus its position. Taking a meter
        // out of the middle would renumber those after it.
        EXPECT_EQ(meters[i], 0x1000000u + i);
        // The same ids are offered as a vector and as a table; both have to agree at each
        // position.
        EXPECT_EQ(p.meter_id_table()[i], meters[i]);
    }
    EXPECT_EQ(meters.back(), 0x1000059u);
    // 0x100005A is the first number after the block and must not be handed out as a meter id.
    EXPECT_EQ(std::count(meters.begin(), meters.end(), 0x100005Au), 0);
    // The three cells start at zero in a new parameter set; they are read through load() and have
    // no row in the table.
    EXPECT_EQ(p.zoom_percent.load(), 0u);
    EXPECT_EQ(p.mono_bus.load(), 0u);
    EXPECT_EQ(p.compact_view.load(), 0u);
    // Not parameters: none of them shows up in the list or the values.
    const quelm_params::CollectedValues values = p.collect_values();
    // The collected values hold the 132 parameters and nothing more; a cell or meter that slipped
    // in would raise the count.
    EXPECT_EQ(values.ids.size(), 132u);
}

}  // namespace
}  // namespace gyrastel
