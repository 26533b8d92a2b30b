#pragma once
// The horizontal gain-reduction ladder of a control-panel half: 20 blue
// reduction segments growing leftwards from a centre divider in 2 dB
// steps, 10 orange boost segments growing rightwards.

#include "gui/editor_theme.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

struct LedLadder {
    // Geometry relative to the half's origin, in points.
    static constexpr int k_reduction_count = 20;
    static constexpr int k_boost_count = 10;
    static constexpr float k_segment = 8.9f;
    static constexpr float k_pitch = 12.7f;
    static constexpr float k_top = 318.06f;
    static constexpr float k_reduction_left = 334.05f;  // segment 0; i moves left
    static constexpr float k_boost_left = 352.45f;      // segment 0; k moves right
    static constexpr float k_divider_x = 347.7f;
    static constexpr float k_divider_overhang = 2.0f;
    static constexpr float k_db_per_segment = 2.0f;
    static constexpr float k_glow_grow = 1.8f;

    // Whether reduction segment i / boost segment k is lit at c dB. A
    // non-finite c lights only reduction segment 0.
    static bool reduction_lit(int i, float c);
    static bool boost_lit(int k, float c);

    // The ladder at origin (x, y) for the value c (dB).
    static void paint(const quelm_gui::Painter& painter, float x, float y, float c,
                      const EditorTheme& theme);
    // One segment: nothing when unlit; lit, a faint glow 1.8 around it, then
    // the segment.
    static void paint_segment(const quelm_gui::Painter& painter, quelm_gui::Rect rect, bool lit,
                              quelm_gui::Color32 fill, quelm_gui::Color32 glow_rgb,
                              const EditorTheme& theme);
};

// A clip indicator: a triangle from base (bx, by) +-5 to the apex, with a
// glow reaching further where it points; its opacity follows the level
// (full from 0.4). Nothing for a level at or below 0.02 or not finite.
// [main-thread]
void paint_arrow_indicator(const quelm_gui::Painter& painter, quelm_gui::Vec2 base,
                           quelm_gui::Vec2 apex, bool apex_below, float level,
                           const EditorTheme& theme);

}  // namespace gyrastel
