#pragma once
// The framework's default editor theme.

#include <quelm-gui/visuals.hpp>

namespace quelm_imvex {

// The framework's default theme: the toolkit's dark visuals with the
// accent (77, 153, 242) for active widgets and selection, and the panel,
// window and background fills of the framework's editors.
quelm_gui::Visuals default_theme();

}  // namespace quelm_imvex
