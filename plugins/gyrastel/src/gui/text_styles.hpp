#pragma once
// The editor's text styles: section titles in the bold family when the
// fonts hold it, and the slanted text of hints.

#include "gui/editor_theme.hpp"

#include <quelm-gui/ui.hpp>

#include <string_view>

namespace gyrastel {

// The family of section titles: the theme's named family when installed,
// else the proportional one.
// [main-thread]
quelm_gui::FontFamily section_title_family(const quelm_gui::Ui& ui, const EditorTheme& theme);

// A section title at the cursor: the theme's title family and size in the
// text colour.
// [main-thread]
quelm_gui::Response section_title(quelm_gui::Ui& ui, std::string_view text,
                                  const EditorTheme& theme);

// Italic text of `size`: the proportional family, slanted by the toolkit.
// [main-thread]
quelm_gui::FontId italic_font(float size);

}  // namespace gyrastel
