/*
 * Builds the dark palette that a capture falls back on when it is given no theme.
 */
#include <quelm-imvex/theme.hpp>

namespace quelm_imvex {

quelm_gui::Visuals default_theme() {
    using quelm_gui::Color32;
    using quelm_gui::Stroke;
    // Shared by the pressed widget fill and both selection colours; changing it also changes the
    // worked numbers given for the selection fill.
    const Color32 accent = Color32::from_rgb(77, 153, 242);
    // Fields not assigned below keep the toolkit's dark values.
    quelm_gui::Visuals v = quelm_gui::Visuals::dark();
    v.override_text_color = Color32::from_rgb(230, 230, 235);
    v.panel_fill = Color32::from_rgb(31, 31, 36);
    v.window_fill = Color32::from_rgb(46, 46, 56);
    v.faint_bg_color = Color32::from_rgb(46, 46, 56);
    v.extreme_bg_color = Color32::from_rgb(20, 20, 26);
    v.widgets.noninteractive.bg_fill = Color32::from_rgb(46, 46, 56);
    v.widgets.noninteractive.fg_stroke = Stroke{1.0f, Color32::from_rgb(140, 140, 153)};
    v.widgets.inactive.bg_fill = Color32::from_rgb(64, 64, 77);
    v.widgets.inactive.fg_stroke = Stroke{1.0f, Color32::from_rgb(230, 230, 235)};
    v.widgets.hovered.bg_fill = Color32::from_rgb(77, 77, 92);
    // Hovering thickens the stroke to 1.5 as well as brightening it; the other widget states set
    // here use 1.0.
    v.widgets.hovered.fg_stroke = Stroke{1.5f, Color32::white};
    v.widgets.active.bg_fill = accent;
    v.widgets.active.fg_stroke = Stroke{1.0f, Color32::white};
    // 40 % of the accent in linear premultiplied space: (48, 100, 161, 102).
    v.selection.bg_fill = accent.linear_multiply(0.4f);
    v.selection.stroke = Stroke{1.0f, accent};
    return v;
}

}  // namespace quelm_imvex
