/*
 * Turns the embedded font files into the toolkit's font definitions and hands them to a GUI
 * context once. install_fonts has build_font_definitions put the set together, which in turn
 * fetches the bytes of a face by name from embedded_font. A flag in the context's temporary memory
 * makes later calls return early.
 */
#include <velmora-gui/fonts.hpp>

#include "embedded.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/id.hpp>

#include <string>

namespace velmora_gui {

std::span<const std::uint8_t> embedded_font(std::string_view font_name) {
    if (font_name == k_roboto_light) return embedded::font_roboto_light_bytes();
    if (font_name == k_roboto_regular) return embedded::font_roboto_regular_bytes();
    if (font_name == k_roboto_bold) return embedded::font_roboto_bold_bytes();
    if (font_name == k_roboto_condensed_regular) {
        return embedded::font_roboto_condensed_regular_bytes();
    }
    if (font_name == k_roboto_condensed_medium) {
        return embedded::font_roboto_condensed_medium_bytes();
    }
    // An unknown name gives an empty span, not an error.
    return {};
}

std::span<const std::uint8_t> default_font_bytes() {
    return embedded::font_roboto_condensed_regular_bytes();
}

quelm_gui::FontDefinitions build_font_definitions() {
    using quelm_gui::FontFamily;
    quelm_gui::FontDefinitions defs = quelm_gui::FontDefinitions::defaults();
    for (const std::string_view name : k_font_names) {
        defs.font_data[std::string(name)] = quelm_gui::FontData{embedded_font(name), 0, {}};
    }
    for (const auto& family : {FontFamily::proportional(), FontFamily::monospace()}) {
        auto& faces = defs.families[family];
        // Goes in front of the toolkit's default faces, which stay in the list behind it.
        faces.insert(faces.begin(), std::string(k_roboto_condensed_regular));
    }
    for (const FontFamilyEntry& entry : k_font_families) {
        // The assignment replaces any list already there, so a named family holds exactly one
        // face.
        defs.families[FontFamily::named(std::string(entry.family))] = {std::string(entry.font)};
    }
    return defs;
}

void install_fonts(quelm_gui::GuiContext& ctx) {
    static const quelm_gui::Id k_installed = quelm_gui::Id::from_text("velmora:fonts_installed");
    if (const bool* done = ctx.temp<bool>(k_installed); done && *done) return;
    ctx.set_fonts(build_font_definitions());
    ctx.request_repaint();
    ctx.insert_temp(k_installed, true);
}

}  // namespace velmora_gui
