#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

#include <array>
#include <cstdint>
#include <string_view>

namespace gyrastel {

// One level meter of the strip: eight consecutive meter ids from `base`.
struct StripMeter {
    std::string_view caption;
    std::uint32_t base;
    // Stereo-only meters (the two Sum/Diff ones) are disabled on a mono bus.
    bool stereo_only;
    // The Dry, Sidechain and Wet meters follow the routing's channel names.
    bool follows_routing;
    // Labels of the two channels when not following the routing.
    std::string_view left;
    std::string_view right;
};

inline constexpr float k_strip_meter_width = 56.5f;
inline constexpr float k_strip_meter_height = 234.0f;

inline constexpr std::array<StripMeter, 7> k_strip_meters{{
    {"Input", 0x1000000, false, false, "L", "R"},
    {"Sum/Diff", 0x1000008, true, false, "S", "D"},
    {"Dry", 0x1000010, false, true, "L", "R"},
    {"Sidechain", 0x1000018, false, true, "L", "R"},
    {"Wet", 0x1000020, false, true, "L", "R"},
    {"Sum/Diff", 0x1000028, true, false, "S", "D"},
    {"Output", 0x1000030, false, false, "L", "R"},
}};

// The seven meters side by side from `origin`; answers the x after them.
// [main-thread]
float meter_strip(quelm_gui::Ui& ui, quelm_gui::Vec2 origin, const PanelContext& ctx);

}  // namespace gyrastel
