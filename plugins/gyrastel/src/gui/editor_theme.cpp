/*
 * Fills the editor's one theme table on first use and hands out the same constant object from then
 * on.
 */
#include "gui/editor_theme.hpp"

#include <quelm-imvex/theme.hpp>

namespace gyrastel {

namespace {

// The toolkit visuals are assigned first because weak_text is read from them and the outline is
// written back into them.
EditorTheme make_theme() {
    using quelm_gui::Color32;
    EditorTheme t{};
    // The framework's editor theme is exactly the effect's set of roles.
    t.visuals = quelm_imvex::default_theme();
    t.spacing = quelm_gui::Spacing{};
    t.spacing.item_spacing_x = 8.0f;
    t.spacing.item_spacing_y = 3.0f;
    t.spacing.button_padding_x = 4.0f;
    t.spacing.button_padding_y = 1.0f;
    t.spacing.interact_height = 18.0f;
    t.spacing.body_text_size = 12.5f;
    t.spacing.disabled_opacity = 0.5f;
    t.weak_text = t.visuals.widgets.noninteractive.fg_stroke.color;
    t.outline = quelm_gui::Visuals::dark().widgets.noninteractive.bg_stroke;
    t.visuals.widgets.noninteractive.bg_stroke = t.outline;

    t.header_fill = Color32::from_rgb(20, 20, 26);
    t.central_fill = Color32::from_rgb(26, 26, 26);
    t.body_fill = Color32::from_rgb(43, 44, 43);
    t.header_text = Color32::from_rgb(191, 191, 200);

    t.led_reduction = Color32::from_rgb(0, 160, 255);
    t.led_boost = Color32::from_rgb(255, 91, 0);
    // Premultiplied: the channels already carry the alpha, so this is white at 150/255, about 59 %
    // opacity.
    t.led_divider = Color32::from_rgba_premultiplied(150, 150, 150, 150);
    t.clip_arrow = Color32::from_rgb(255, 173, 0);
    return t;
}

}  // namespace

const EditorTheme& editor_theme() {
    // Built once, even when several threads race to the first call; later calls only read it.
    static const EditorTheme theme = make_theme();
    return theme;
}

}  // namespace gyrastel
