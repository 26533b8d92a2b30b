#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The wet feedback delay section: the second column of the body, inside a
// group frame 190 wide headed "WET FEEDBACK DELAY"; it edits the feedback
// delay of both modules side by side. `rect` is the frame's inner area (178
// wide, up to the column's bottom); the section lays itself out in `ui`,
// whose maximum rectangle it is.
// [main-thread]
void feedback_delay_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx);

}  // namespace gyrastel
