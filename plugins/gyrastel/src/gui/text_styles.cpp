/*
 * Picks the font family for section titles from the fonts installed in the context, draws titles
 * with it, and builds the slanted font id for hints.
 */
#include "gui/text_styles.hpp"

#include <quelm-gui/gui_context.hpp>

namespace gyrastel {

quelm_gui::FontFamily section_title_family(const quelm_gui::Ui& ui, const EditorTheme& theme) {
    auto named = quelm_gui::FontFamily::named(theme.section_title_family);
    // Asking by name first keeps a theme family that isn't installed from reaching the label.
    if (ui.ctx().fonts().families.count(named)) return named;
    return quelm_gui::FontFamily::proportional();
}

quelm_gui::Response section_title(quelm_gui::Ui& ui, std::string_view text,
                                  const EditorTheme& theme) {
    return ui.label_styled(text, {theme.section_title_size, section_title_family(ui, theme)},
                           theme.visuals.text_color());
}

quelm_gui::FontId italic_font(float size) {
    // The embedded faces have no italic: the toolkit slants the upright one.
    return {size, quelm_gui::FontFamily::proportional(), true};
}

}  // namespace gyrastel
