#pragma once
// The editor's own font: its definitions from the font bytes, and how it is registered.

#include <cstdint>
#include <span>

namespace quelm_gui {
class GuiContext;
struct FontDefinitions;
}  // namespace quelm_gui

namespace quelm_imvex {

// The name the editor's own font is registered under.
inline constexpr const char* k_default_font_name = "quelm_default";

// The toolkit's default definitions with `font_bytes` registered as
// "quelm_default" (face 0, scale 1, no offsets) and put first in both the
// proportional and the monospace family.
quelm_gui::FontDefinitions editor_font_definitions(std::span<const std::uint8_t> font_bytes);

// Installs editor_font_definitions into the context; it takes effect at the
// context's next pass. The bytes are borrowed for the program's lifetime.
// [main-thread]
void build_editor_fonts(quelm_gui::GuiContext& context, std::span<const std::uint8_t> font_bytes);

}  // namespace quelm_imvex
