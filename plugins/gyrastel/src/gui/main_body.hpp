#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The body below the control panel, left to right: the meter strip (seven
// level meters), the gain graphs of modules A and B, and three columns 190
// wide: module linking, wet feedback delay, routing over filter modulation.
// Laid out in `ui`'s maximum rectangle (the body area inside its margin).
// [main-thread]
void main_body(quelm_gui::Ui& ui, const PanelContext& ctx);

}  // namespace gyrastel
