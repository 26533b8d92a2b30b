#include "gui/link_table.hpp"

namespace gyrastel {

// {name, group, left id, right id, link id}. The three delay-time rows
// (division, pitch note, free time) stand in the order the link grid shows
// them, not in declaration order.
const std::array<velmora_gui::LinkRow, k_link_row_count> k_link_table{{
    {"Input Gain", "Input", 0x2d31a9, 0x2d2837, 0xce0677},
    {"Filter Func", "Input", 0x5bf693, 0x5c25cd, 0x97a77d},
    {"Filter Resp", "Input", 0xf2c95c, 0xf2b99e, 0xfe8d62},
    {"Filter Freq", "Input", 0xb35706, 0xb37ff4, 0xe15772},
    {"Filter Note", "Input", 0xb468c7, 0xb43fd9, 0xba9851},
    {"RMS Time", "Input", 0x01dc93, 0x020bcd, 0x7c82b9},
    {"Feed Mix", "Input", 0x8f62a3, 0x8f5f7d, 0xa2f227},
    {"Threshold", "Dynamics", 0xb4e548, 0xb4c8f2, 0x16d29c},
    {"GC Input", "Dynamics", 0x6ed5be, 0x6ee57c, 0x90ad08},
    {"Up/Down", "Dynamics", 0xe2be0a, 0xe2c130, 0x509250},
    {"Ratio", "Dynamics", 0xfe2ecf, 0xfe1f11, 0x42efc9},
    {"Ratio Pol", "Dynamics", 0x7eb59e, 0x7ec55c, 0x2289a2},
    {"Exp/Comp", "Dynamics", 0x430e29, 0x4304b7, 0x71eeef},
    {"Knee dB", "Dynamics", 0x0b500a, 0x0b5330, 0xefe298},
    {"Knee Mode", "Dynamics", 0x10c13b, 0x10a4e5, 0xef1f11},
    {"Auto Knee", "Dynamics", 0x1921d5, 0x190bcb, 0x07cc89},
    {"Attack", "Envelope", 0x394bbf, 0x396e61, 0xdeb41f},
    {"Attack Mode", "Envelope", 0x43904e, 0x436dac, 0xa5e44c},
    {"Release", "Envelope", 0x997fd4, 0x9956e6, 0x6f09ee},
    {"Release Mode", "Envelope", 0xf0e46f, 0xf0d4b1, 0x647337},
    {"Auto Attack", "Envelope", 0x8b3d00, 0x8b6c3a, 0x5c7e42},
    {"Auto Release", "Envelope", 0xea8743, 0xea841d, 0x55cba7},
    {"Output Gain", "Output", 0xfd7aea, 0xfd7e10, 0x738d02},
    {"Out Gain Mode", "Output", 0x34a09b, 0x348445, 0x2ff38b},
    {"Stereo CV", "Output", 0x1a21fe, 0x1a31bc, 0x3635a0},
    {"Warm Gain", "Output", 0x043f56, 0x0435e4, 0x4f8976},
    {"Warm Mode", "Output", 0x1f6f61, 0x1f4cbf, 0x3366d3},
    {"Warm Blend", "Output", 0xc9ef6b, 0xca0575, 0x50d1fb},
    {"Diff Mix", "Output", 0xad80bc, 0xad70fe, 0x18f164},
    {"Diff Mode", "Output", 0xae8208, 0xae65b2, 0x202c76},
    {"Wet Gain", "Output", 0xf98c4d, 0xf95d13, 0x2ab3ef},
    {"Feedback Mode", "Feedback Delay", 0x7b0b87, 0x7ae299, 0xb768d5},
    {"Feedback Auto Mod", "Feedback Delay", 0x682a7c, 0x681abe, 0xda80ca},
    {"Feedback Sync", "Feedback Delay", 0x8c7faf, 0x8c6ff1, 0x8b3aed},
    {"Feedback Sync Mode", "Feedback Delay", 0xa75425, 0xa7707b, 0xd583bd},
    {"Feedback Division", "Feedback Delay", 0x1d053f, 0x1d27e1, 0x3591b9},
    {"Feedback Pitch Note", "Feedback Delay", 0xb0dddc, 0xb0ce1e, 0xaab4cc},
    {"Feedback Delay Time", "Feedback Delay", 0xd3867c, 0xd376be, 0x01d964},
    {"Feedback Pitch", "Feedback Delay", 0xc2ebcb, 0xc301d5, 0x871e31},
    {"Filter Mod Mode", "Filter Mod", 0xd17bd6, 0xd17264, 0x48181a},
    {"Filter Mod Amount", "Filter Mod", 0xa5913e, 0xa5a0fc, 0x3d17a8},
}};

const GyrastelStereoLink& gyrastel_stereo_link() {
    static const GyrastelStereoLink link;
    return link;
}

}  // namespace gyrastel
