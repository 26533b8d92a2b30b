#pragma once
// Meter: the widget kit's stereo level meter. Two vertical bars on a dB
// scale from -60 to 0, each showing an outer level (edge lines) and an inner
// level (the zone-coloured column) with their hold values, zoned at -12 and
// -6 dB, the holds written as numbers above and below the bar, a label on
// top and a channel label under each bar. It only reads meters.
//
// Provides: Meter::show, the level mapping (meter_db, level_y) and the
// painters' geometry (meter_bar_geometry), which tests check against the
// numbers at the top of meter.cpp.

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/ui.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora_gui {

// The eight meter ids, interleaved by side.
struct MeterIds {
    std::uint32_t outer_level_l = 0;
    std::uint32_t outer_level_r = 0;
    std::uint32_t outer_hold_l = 0;
    std::uint32_t outer_hold_r = 0;
    std::uint32_t inner_level_l = 0;
    std::uint32_t inner_level_r = 0;
    std::uint32_t inner_hold_l = 0;
    std::uint32_t inner_hold_r = 0;
};

struct Meter {
    // Allocates 56.5 x (bar_height + 50) points at the cursor and draws both
    // bars from the context's meters; asks for a repaint after 33 ms on
    // every call. Returns the response of its rectangle.
    // [main-thread]
    static quelm_gui::Response show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                    const MeterIds& ids, float bar_height, std::string_view label,
                                    std::string_view left_label, std::string_view right_label);
};

// A linear level in dB for the meter: 20 log10 v clamped to -60..0, or
// none ("no value", drawn as -60) for v <= 0.0001 and for NaN.
// [any-thread]
std::optional<float> meter_db(float v);

// The y of a level (dB, none = -60) on a bar.
// [any-thread]
float level_y(std::optional<float> db, float bar_bottom, float bar_height);

// One filled rectangle and its colour.
struct MeterFill {
    quelm_gui::Rect rect;
    quelm_gui::Color32 colour;
};
// One line segment and its colour (stroke 1.5).
struct MeterLine {
    quelm_gui::Vec2 a;
    quelm_gui::Vec2 b;
    quelm_gui::Color32 colour;
};

// Everything one bar draws except its well and guides: the zone fills of
// the inner column, the outer level's edge segments, the two hold bars and
// the two numbers.
struct MeterBarGeometry {
    std::vector<MeterFill> inner_fill;
    std::vector<MeterLine> outer_lines;
    std::optional<MeterFill> outer_hold;
    std::optional<MeterFill> inner_hold;
    std::string upper_text;  // the outer hold, e.g. "-12 "
    std::string lower_text;  // the inner hold
    quelm_gui::Color32 upper_colour;
    quelm_gui::Color32 lower_colour;
};

// The four linear readings of one bar.
struct MeterReadings {
    float outer_level = 0.0f;
    float outer_hold = 0.0f;
    float inner_level = 0.0f;
    float inner_hold = 0.0f;
};

// `x`: the bar's left edge; `label_colour` colours the numbers when the UI
// is disabled or a hold has no value.
// [any-thread]
MeterBarGeometry meter_bar_geometry(float x, float bar_top, float bar_bottom,
                                    const MeterReadings& readings, bool enabled,
                                    quelm_gui::Color32 label_colour);

// The text of a hold number: the rounded dB value and one blank; "-60 " for
// no value or a hold at or below -59.5 dB.
// [any-thread]
std::string meter_number_text(std::optional<float> db);

}  // namespace velmora_gui
