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
    float full_height = 975.0f;
    float compact_height = 675.0f;
    quelm_gui::Id resize_settle;  // the root's resize-settle counter
};

// Where the header placed its fields in a frame (points).
struct HeaderLayout {
    quelm_gui::Rect zoom_field;
    quelm_gui::Rect coupling;
    quelm_gui::Rect lookahead;
    quelm_gui::Rect pitch_track_label;
    quelm_gui::Rect pitch_track;
    quelm_gui::Rect tuning;
    quelm_gui::Rect oversampling;
    quelm_gui::Rect quality;
    quelm_gui::Rect meters_button;
    float group_width = 0.0f;  // the right-aligned group, as stored for the next frame
};

// The header strip: title, the zoom field, and right-aligned the global
// drop-downs, the tuning field and the meters & utilities button. Runs in
// the header panel's region; every edit is one gesture in the frame of the
// click. Answers where the fields went.
// [main-thread]
HeaderLayout header_bar(quelm_gui::Ui& ui, HeaderState& state, const PanelContext& ctx);

// The right-aligned group, laid out from `x` in the header row into
// `layout`; answers its width.
// [main-thread]
float header_dropdowns(quelm_gui::Ui& ui, float x, HeaderState& state, const PanelContext& ctx,
                       HeaderLayout& layout);

}  // namespace gyrastel
