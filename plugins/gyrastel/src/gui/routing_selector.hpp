#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The routing block at the top of the body's third column: "ROUTING &
// SCH", the stereo mode row (Stereo / Sum/Diff, disabled on a mono bus) and
// the filter-input row (Wet/FeedB / Ext/SideCh). Laid out top-down in `ui`
// from its cursor; every click is one edit gesture.
// [main-thread]
void routing_selector(quelm_gui::Ui& ui, const PanelContext& ctx);

}  // namespace gyrastel
