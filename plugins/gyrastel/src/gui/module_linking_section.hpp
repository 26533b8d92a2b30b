#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The module linking column: the first column of the body, inside a group
// frame 190 wide headed "MODULE LINKING": the global link mode and the
// grid of the 41 link switches. `rect` is the frame's inner area (178 x
// 272); the column lays itself out in `ui`, whose maximum rectangle it is.
// [main-thread]
void module_linking_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx);

}  // namespace gyrastel
