/*
 * Builds the toolkit's dark colour scheme as a plain value and picks the colour for ordinary text.
 * A Visuals comes back filled in, and callers may then alter their own copy. Text colour is looked
 * up at each call, so a later override or style change takes effect at once.
 */
#include <quelm-gui/visuals.hpp>

namespace quelm_gui {

Visuals Visuals::dark() {
    Visuals v;
    v.dark_mode = true;
    v.widgets.noninteractive = {Color32::from_gray(27),          Color32::from_gray(27),
                                {1.0f, Color32::from_gray(60)},  2.0f,
                                {1.0f, Color32::from_gray(140)}, 0.0f};
    v.widgets.inactive = {Color32::from_gray(60),          Color32::from_gray(60),
                          {0.0f, Color32::transparent},    2.0f,
                          {1.0f, Color32::from_gray(180)}, 0.0f};
    v.widgets.hovered = {Color32::from_gray(70),          Color32::from_gray(70),
                         {1.0f, Color32::from_gray(150)}, 3.0f,
                         {1.5f, Color32::from_gray(240)}, 1.0f};
    v.widgets.active = {Color32::from_gray(55), Color32::from_gray(55),
                        {1.0f, Color32::white}, 2.0f,
                        {2.0f, Color32::white}, 1.0f};
    v.widgets.open = {Color32::from_gray(45),          Color32::from_gray(27),
                      {1.0f, Color32::from_gray(60)},  2.0f,
                      {1.0f, Color32::from_gray(210)}, 0.0f};
    v.selection = {Color32::from_rgb(0, 92, 128), {1.0f, Color32::from_rgb(192, 222, 255)}};
    v.hyperlink_color = Color32::from_rgb(90, 170, 255);
    // The colour is premultiplied, so zero alpha with 5 in each channel adds light instead of
    // covering: over gray 27 it gives gray 32.
    v.faint_bg_color = Color32::from_rgba_premultiplied(5, 5, 5, 0);
    v.extreme_bg_color = Color32::from_gray(10);
    v.code_bg_color = Color32::from_gray(64);
    v.warn_fg_color = Color32::from_rgb(255, 143, 0);
    v.error_fg_color = Color32::from_rgb(255, 0, 0);
    v.window_rounding = 6.0f;
    v.window_fill = Color32::from_gray(27);
    v.window_stroke = {1.0f, Color32::from_gray(60)};
    v.panel_fill = Color32::from_gray(27);
    return v;
}

Color32 Visuals::text_color() const {
    // The override wins when set; otherwise text follows the foreground stroke of noninteractive
    // widgets, gray 140 in the dark scheme.
    return override_text_color ? *override_text_color : widgets.noninteractive.fg_stroke.color;
}

}  // namespace quelm_gui
