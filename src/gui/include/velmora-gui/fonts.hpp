#pragma once
// The widget kit's type faces: five Roboto faces carried inside the program
// (embedded at build time from the system's unhinted Roboto files) and the
// thirteen family names by which widgets and panels choose them.
//
// Provides: the face and family names, the bytes of each face, the font
// definitions the kit installs and the once-per-context install.
// Leaves out: text layout and glyph baking (the toolkit facade's).

#include <quelm-gui/fonts.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quelm_gui {
class GuiContext;
}

namespace velmora_gui {

// The five faces, each registered under its name.
inline constexpr std::string_view k_roboto_light = "Roboto Light";
inline constexpr std::string_view k_roboto_regular = "Roboto Regular";
inline constexpr std::string_view k_roboto_bold = "Roboto Bold";
inline constexpr std::string_view k_roboto_condensed_regular = "Roboto Condensed Regular";
inline constexpr std::string_view k_roboto_condensed_medium = "Roboto Condensed Medium";

inline constexpr std::array<std::string_view, 5> k_font_names = {
    k_roboto_light,
    k_roboto_regular,
    k_roboto_bold,
    k_roboto_condensed_regular,
    k_roboto_condensed_medium,
};

// One named family and the one face it holds.
struct FontFamilyEntry {
    std::string_view family;
    std::string_view font;
};

// The thirteen named families, in the order they are added.
inline constexpr std::array<FontFamilyEntry, 13> k_font_families = {{
    {"Roboto Light", k_roboto_light},
    {"Roboto-Light", k_roboto_light},
    {"Roboto Regular", k_roboto_regular},
    {"Roboto", k_roboto_regular},
    {"Roboto-Regular", k_roboto_regular},
    {"Roboto Bold", k_roboto_bold},
    {"Roboto-Bold", k_roboto_bold},
    {"Roboto Condensed Regular", k_roboto_condensed_regular},
    {"Roboto Condensed", k_roboto_condensed_regular},
    {"Roboto_Condensed-Regular", k_roboto_condensed_regular},
    {"Roboto-Condensed-Regular", k_roboto_condensed_regular},
    {"Roboto Condensed Medium", k_roboto_condensed_medium},
    {"Roboto_Condensed-Medium", k_roboto_condensed_medium},
}};

// The TrueType file of one of the five faces (empty for any other name).
// The bytes live in the program's image for its whole lifetime.
// [any-thread]
std::span<const std::uint8_t> embedded_font(std::string_view font_name);

// The "Roboto Condensed Regular" file: also the framework editor's default
// font (the effect hands it to its framework editor).
// [any-thread]
std::span<const std::uint8_t> default_font_bytes();

// The toolkit's default definitions extended with the five faces (default
// tweak, scale 1), "Roboto Condensed Regular" put first in the
// proportional and monospace families, and the thirteen named families.
// [any-thread] & !realtime
quelm_gui::FontDefinitions build_font_definitions();

// Installs build_font_definitions into `ctx` once: a flag in the context's
// temporary memory remembers it, so calling it every frame costs a lookup.
// The new fonts show from the next pass; a repaint is requested for it.
// [main-thread] & !realtime
void install_fonts(quelm_gui::GuiContext& ctx);

}  // namespace velmora_gui
