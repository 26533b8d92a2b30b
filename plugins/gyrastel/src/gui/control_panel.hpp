#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace gyrastel {

// The control panel: the upper region of the central area, 1521 x 642.5
// points, the left module's controls in the left half and the right
// module's, at the same offsets, in the right half.
inline constexpr float k_control_panel_width = 1521.0f;
inline constexpr float k_control_panel_height = 642.5f;
inline constexpr float k_half_width = 760.5f;

// A meter read by a control: the left half reads `left`, the right half
// `right` (one above it).
struct MeterPair {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t of(Side s) const { return s == Side::Left ? left : right; }
};

// The meters the panel shows, from the engine's list.
inline constexpr MeterPair k_meter_gc_slope{0x1000040, 0x1000041};
inline constexpr MeterPair k_meter_attack_time{0x1000046, 0x1000047};
inline constexpr MeterPair k_meter_release_time{0x1000048, 0x1000049};
inline constexpr MeterPair k_meter_auto_attack{0x100004A, 0x100004B};
inline constexpr MeterPair k_meter_auto_release{0x100004C, 0x100004D};
inline constexpr MeterPair k_meter_makeup{0x100004E, 0x100004F};
inline constexpr MeterPair k_meter_wet_gain{0x1000056, 0x1000057};
inline constexpr MeterPair k_meter_input_clip_pos{0x1000038, 0x1000039};
inline constexpr MeterPair k_meter_input_clip_neg{0x100003A, 0x100003B};
inline constexpr MeterPair k_meter_overload_pos{0x1000052, 0x1000053};
inline constexpr MeterPair k_meter_overload_neg{0x1000054, 0x1000055};
inline constexpr MeterPair k_meter_linked_gain{0x1000050, 0x1000051};

// Clip indicators, offsets from the half's origin.
struct ClipIndicator {
    quelm_gui::Vec2 base;
    quelm_gui::Vec2 apex;
    bool apex_below = false;
    MeterPair level{};
};
inline constexpr std::array<ClipIndicator, 4> k_clip_indicators{{
    {{22.38f, 72.63f}, {22.38f, 85.12f}, true, k_meter_input_clip_pos},
    {{22.38f, 110.63f}, {22.38f, 98.12f}, false, k_meter_input_clip_neg},
    {{22.38f, 506.3f}, {22.38f, 518.8f}, true, k_meter_overload_pos},
    {{22.38f, 544.3f}, {22.38f, 531.8f}, false, k_meter_overload_neg},
}};

// Whether a pot draws its meter's arc: never, or while the half's Attack
// Mode (Release Mode) is not "Bypass".
enum class MeterArc : std::uint8_t { none, unless_attack_bypass, unless_release_bypass };

// A layered pot: centre offset, the parameter of the half, its meter.
struct PotPlace {
    quelm_gui::Vec2 centre;
    std::uint32_t (*param)(const SideParams&, bool pitch_track) = nullptr;
    std::optional<MeterPair> meter;
    MeterArc arc = MeterArc::none;
};

struct TogglePlace {
    quelm_gui::Vec2 centre;
    std::uint32_t (*param)(const SideParams&) = nullptr;
    std::uint32_t positions = 2;
};

// The 16 pots in drawing order, row by row.
extern const std::array<PotPlace, 16> k_pots;
// The 14 toggles in drawing order.
extern const std::array<TogglePlace, 14> k_toggles;

// The panel for one frame in `ui` (whose cursor sits at the panel's top
// left). Nothing of it runs when its rectangle cannot show.
// [main-thread]
void control_panel(quelm_gui::Ui& ui, const PanelContext& ctx);

// One half at origin (x, y) for side `side`.
// [main-thread]
void control_panel_widgets(quelm_gui::Ui& ui, const PanelContext& ctx, float x, float y, Side side);

}  // namespace gyrastel
