/*
 * Registers the given font bytes under k_default_font_name in the default font set, moves that
 * name to the front of both the proportional and the monospace family, and hands the result to a
 * GUI context.
 */
#include <quelm-imvex/font.hpp>

#include <quelm-gui/fonts.hpp>
#include <quelm-gui/gui_context.hpp>

#include <algorithm>

namespace quelm_imvex {

quelm_gui::FontDefinitions editor_font_definitions(std::span<const std::uint8_t> font_bytes) {
    using quelm_gui::FontFamily;
    quelm_gui::FontDefinitions defs = quelm_gui::FontDefinitions::defaults();
    defs.font_data[k_default_font_name] = quelm_gui::FontData{font_bytes, 0, {}};
    for (const auto& family : {FontFamily::proportional(), FontFamily::monospace()}) {
        auto& faces = defs.families[family];
        // Removing the name first keeps it listed once: [a, name] becomes [name, a], not [name, a,
        // name].
        faces.erase(std::remove(faces.begin(), faces.end(), k_default_font_name), faces.end());
        faces.insert(faces.begin(), k_default_font_name);
    }
    return defs;
}

void build_editor_fonts(quelm_gui::GuiContext& context, std::span<const std::uint8_t> font_bytes) {
    context.set_fonts(editor_font_definitions(font_bytes));
}

}  // namespace quelm_imvex
