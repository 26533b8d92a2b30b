#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The filter frequency modulation section: the lower group frame of the
// body's third column, below the routing block; source and amount of the
// detector filter's modulation for both modules. `rect` is the frame's
// inner area (178 wide, up to the column's bottom); the section lays
// itself out in `ui`, whose maximum rectangle it is.
// [main-thread]
void filter_mod_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx);

}  // namespace gyrastel
