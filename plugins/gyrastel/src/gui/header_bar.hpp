#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/id.hpp>
#include <quelm-gui/ui.hpp>

#include <cstdint>

namespace gyrastel {

// The editor root's cells the header reads and rewrites in a frame.
struct HeaderState {
    std::uint32_t& zoom_percent;  // the effective zoom the field shows
    float& scale;                 // zoom_percent / 100
    bool& meters_shown;           // the full view (the body is shown)
    float full_height;            // 975
    float compact_height;         // 675
    quelm_gui::Id resize_settle;  // the root's resize-settle counter
};

// The header strip: title, the zoom field, and right-aligned the global
// drop-downs, the tuning field and the meters & utilities button. Runs in
// the header panel's region; every edit is one gesture in the frame of the
// click.
// [main-thread]
void header_bar(quelm_gui::Ui& ui, HeaderState& state, const PanelContext& ctx);

// The right-aligned group, laid out from `x` in the header row; answers
// its width.
// [main-thread]
float header_dropdowns(quelm_gui::Ui& ui, float x, HeaderState& state, const PanelContext& ctx);

}  // namespace gyrastel
