/*
 * Paints the lit segments of a gain ladder, and separate triangular level arrows, keeping no state
 * between calls. For every segment of both rows, paint asks a threshold test whether it is lit and
 * hands the answer to paint_segment, which leaves unlit ones blank. The arrow shares only
 * with_alpha with the ladder.
 */
#include "gui/led_ladder.hpp"

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

// The fraction must not be NaN: the clamp lets it through and lround has no usable result for it.
// full must lie within 0 to 255 to fit the byte.
std::uint8_t alpha_of(float fraction, float full) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * full));
}

quelm_gui::Color32 with_alpha(quelm_gui::Color32 rgb, std::uint8_t alpha) {
    return quelm_gui::Color32::from_rgba_unmultiplied(rgb.r, rgb.g, rgb.b, alpha);
}

}  // namespace

// Segment 0 has a threshold of 0 dB, so it is lit at every value, boost included. At c = -5
// segments 0, 1 and 2 light (0, 2 and 4 dB).
bool LedLadder::reduction_lit(int i, float c) {
    // fmax: a NaN value counts as 0 dB.
    return std::fmax(-c, 0.0f) >= k_db_per_segment * static_cast<float>(i);
}

// The + 1 keeps this side dark at 0 dB; c = 5 lights k = 0 and 1 (2 and 4 dB).
bool LedLadder::boost_lit(int k, float c) {
    return std::fmax(c, 0.0f) >= k_db_per_segment * static_cast<float>(k + 1);
}

void LedLadder::paint(const quelm_gui::Painter& painter, float x, float y, float c,
                      const EditorTheme& theme) {
    const float top = y + k_top;
    const float bottom = top + k_segment;
    for (int i = 0; i < k_reduction_count; ++i) {
        const float left = x + k_reduction_left - k_pitch * static_cast<float>(i);
        paint_segment(painter, {{left, top}, {left + k_segment, bottom}}, reduction_lit(i, c),
                      theme.led_reduction, theme.led_reduction, theme);
    }
    const float e = x + k_boost_left;
    for (int k = 0; k < k_boost_count; ++k) {
        const float left = e + k_pitch * static_cast<float>(k);
        paint_segment(painter, {{left, top}, {left + k_segment, bottom}}, boost_lit(k, c),
                      theme.led_boost, theme.led_boost, theme);
    }
    painter.line_segment({x + k_divider_x, top - k_divider_overhang},
                         {x + k_divider_x, bottom + k_divider_overhang}, {1.0f, theme.led_divider});
}

void LedLadder::paint_segment(const quelm_gui::Painter& painter, quelm_gui::Rect rect, bool lit,
                              quelm_gui::Color32 fill, quelm_gui::Color32 glow_rgb,
                              const EditorTheme& theme) {
    if (!lit) return;
    // The glow goes first so that the segment covers its middle. Grown to 12.5 wide it stays under
    // the pitch of 12.7, so neighbouring glows do not overlap.
    painter.rect_filled(rect.expand(k_glow_grow), 1.0f, with_alpha(glow_rgb, theme.led_glow_alpha));
    painter.rect_filled(rect, 0.0f, fill);
}

void paint_arrow_indicator(const quelm_gui::Painter& painter, quelm_gui::Vec2 base,
                           quelm_gui::Vec2 apex, bool apex_below, float level,
                           const EditorTheme& theme) {
    constexpr float k_half_base = 5.0f;
    constexpr float k_level_gain = 2.5f;
    constexpr float k_min_visible = 0.05f;
    constexpr float k_glow_alpha = 70.0f;
    const float g = std::clamp(k_level_gain * level, 0.0f, 1.0f);
    // A NaN level stays NaN through the clamp: draw nothing rather than
    // NaN vertices.
    if (!std::isfinite(g) || g <= k_min_visible) return;
    painter.convex_polygon({{base.x - k_half_base, base.y}, {base.x + k_half_base, base.y}, apex},
                           with_alpha(theme.clip_arrow, alpha_of(g, 255.0f)), {});
    // The sign of u turns the growth towards the apex. A level of 0.2 gives g = 0.5 and h = 1.25:
    // the base widens by 1.25 per side and backs off 0.83, while the apex moves out 1.875.
    const float h = k_level_gain * g;
    const float u = apex_below ? h : -h;
    painter.convex_polygon({{base.x - k_half_base - h, base.y - u / 1.5f},
                            {base.x + k_half_base + h, base.y - u / 1.5f},
                            {apex.x, apex.y + 1.5f * u}},
                           with_alpha(theme.clip_arrow, alpha_of(g, k_glow_alpha)), {});
}

}  // namespace gyrastel
