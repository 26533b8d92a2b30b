/*
 * Keeps the constant table of linkable parameters and gives read-only access to it, and separately
 * turns a normalized parameter value into one of the three link modes. Both functions are free of
 * mutable state, so neither depends on the other or on any order of calls.
 */
#include <gyrastel/link_table.hpp>

#include <cmath>

namespace gyrastel {

namespace {

using velmora_gui::LinkRow;

// Rows 36 to 38 (division, pitch note, time) stand in the menu's order, not
// in the parameters' declaration order (time, division, pitch note).
// clang-format off
constexpr std::array<LinkRow, k_link_row_count> k_rows{{
    {"Input Gain",          "Input",          0x2D31A9, 0x2D2837, 0xCE0677},
    {"Filter Func",         "Input",          0x5BF693, 0x5C25CD, 0x97A77D},
    {"Filter Resp",         "Input",          0xF2C95C, 0xF2B99E, 0xFE8D62},
    {"Filter Freq",         "Input",          0xB35706, 0xB37FF4, 0xE15772},
    {"Filter Note",         "Input",          0xB468C7, 0xB43FD9, 0xBA9851},
    {"RMS Time",            "Input",          0x01DC93, 0x020BCD, 0x7C82B9},
    {"Feed Mix",            "Input",          0x8F62A3, 0x8F5F7D, 0xA2F227},
    {"Threshold",           "Dynamics",       0xB4E548, 0xB4C8F2, 0x16D29C},
    {"GC Input",            "Dynamics",       0x6ED5BE, 0x6EE57C, 0x90AD08},
    {"Up/Down",             "Dynamics",       0xE2BE0A, 0xE2C130, 0x509250},
    {"Ratio",               "Dynamics",       0xFE2ECF, 0xFE1F11, 0x42EFC9},
    {"Ratio Pol",           "Dynamics",       0x7EB59E, 0x7EC55C, 0x2289A2},
    {"Exp/Comp",            "Dynamics",       0x430E29, 0x4304B7, 0x71EEEF},
    {"Knee dB",             "Dynamics",       0x0B500A, 0x0B5330, 0xEFE298},
    {"Knee Mode",           "Dynamics",       0x10C13B, 0x10A4E5, 0xEF1F11},
    {"Auto Knee",           "Dynamics",       0x1921D5, 0x190BCB, 0x07CC89},
    {"Attack",              "Envelope",       0x394BBF, 0x396E61, 0xDEB41F},
    {"Attack Mode",         "Envelope",       0x43904E, 0x436DAC, 0xA5E44C},
    {"Release",             "Envelope",       0x997FD4, 0x9956E6, 0x6F09EE},
    {"Release Mode",        "Envelope",       0xF0E46F, 0xF0D4B1, 0x647337},
    {"Auto Attack",         "Envelope",       0x8B3D00, 0x8B6C3A, 0x5C7E42},
    {"Auto Release",        "Envelope",       0xEA8743, 0xEA841D, 0x55CBA7},
    {"Output Gain",         "Output",         0xFD7AEA, 0xFD7E10, 0x738D02},
    {"Out Gain Mode",       "Output",         0x34A09B, 0x348445, 0x2FF38B},
    {"Stereo CV",           "Output",         0x1A21FE, 0x1A31BC, 0x3635A0},
    {"Warm Gain",           "Output",         0x043F56, 0x0435E4, 0x4F8976},
    {"Warm Mode",           "Output",         0x1F6F61, 0x1F4CBF, 0x3366D3},
    {"Warm Blend",          "Output",         0xC9EF6B, 0xCA0575, 0x50D1FB},
    {"Diff Mix",            "Output",         0xAD80BC, 0xAD70FE, 0x18F164},
    {"Diff Mode",           "Output",         0xAE8208, 0xAE65B2, 0x202C76},
    {"Wet Gain",            "Output",         0xF98C4D, 0xF95D13, 0x2AB3EF},
    {"Feedback Mode",       "Feedback Delay", 0x7B0B87, 0x7AE299, 0xB768D5},
    {"Feedback Auto Mod",   "Feedback Delay", 0x682A7C, 0x681ABE, 0xDA80CA},
    {"Feedback Sync",       "Feedback Delay", 0x8C7FAF, 0x8C6FF1, 0x8B3AED},
    {"Feedback Sync Mode",  "Feedback Delay", 0xA75425, 0xA7707B, 0xD583BD},
    {"Feedback Division",   "Feedback Delay", 0x1D053F, 0x1D27E1, 0x3591B9},
    {"Feedback Pitch Note", "Feedback Delay", 0xB0DDDC, 0xB0CE1E, 0xAAB4CC},
    {"Feedback Delay Time", "Feedback Delay", 0xD3867C, 0xD376BE, 0x01D964},
    {"Feedback Pitch",      "Feedback Delay", 0xC2EBCB, 0xC301D5, 0x871E31},
    {"Filter Mod Mode",     "Filter Mod",     0xD17BD6, 0xD17264, 0x48181A},
    {"Filter Mod Amount",   "Filter Mod",     0xA5913E, 0xA5A0FC, 0x3D17A8},
}};
// clang-format on

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run and callers
// need no copy of the rows. The row count is part of the return type: a change to k_link_row_count
// has to go with the initializer, since an array with too few initializers still compiles and
// fills the rest with empty rows.
std::span<const LinkRow, k_link_row_count> link_table() noexcept {
    return k_rows;
}

velmora_gui::LinkMode link_mode_from_normalized(double normalized) noexcept {
    // The variant index of a three-entry enum: normalized x 2, rounded.
    const double v = std::isnan(normalized) ? 0.0 : normalized;
    // The clamp has to come before the rounding: lround has no defined result for an infinity or a
    // value beyond the range of long. With it, -0.3 reads as linked and positive infinity as
    // unlinked, and the index can only be 0, 1 or 2.
    const long index = std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 2.0);
    // Each index is matched to its mode by name, so the result does not rest on the numeric values
    // of the LinkMode enumerators.
    if (index == 2) return velmora_gui::LinkMode::unlinked;
    if (index == 1) return velmora_gui::LinkMode::adjustable;
    return velmora_gui::LinkMode::linked;
}

}  // namespace gyrastel
