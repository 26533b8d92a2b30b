#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The gain graph of one dynamics module (module A reads the left side's
// parameters and meters, module B the right side's): the static transfer
// curve with its grid, labels, caption and two live dots. `rect` is the
// graph's place in the body, 259 wide and as high as the body's row; the
// graph draws in `ui`, whose maximum rectangle it is.
// [main-thread]
void gain_graph(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx, Side module);

}  // namespace gyrastel
