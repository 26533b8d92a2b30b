#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>

namespace gyrastel {

// The section's rows from its top, with the section's item spacing of 1:
// title (18), knob row (86), Source, Amount, Pitch, Sync and the division
// or pitch row (20 each) with the spaces between them.
struct FeedbackDelayLayout {
    static constexpr float k_title_height = 18.0f;
    static constexpr float k_knob_row_height = 86.0f;
    static constexpr float k_knob_width = 70.0f;
    static constexpr float k_after_title = 1.0f;
    static constexpr float k_after_knobs = 2.0f;
    static constexpr float k_after_source = 1.0f;
    static constexpr float k_after_amount = 2.0f;
    static constexpr float k_after_pitch = 1.0f;
    static constexpr float k_before_bottom = 1.0f;

    float knob_top;
    float source_top;
    float amount_top;
    float pitch_top;
    float sync_top;
    float bottom_top;  // the division or pitch row, when shown
};
// [any-thread]
FeedbackDelayLayout feedback_delay_layout(float top) noexcept;

// The wet feedback delay section: the second column of the body, inside a
// group frame 190 wide headed "WET FEEDBACK DELAY"; it edits the feedback
// delay of both modules side by side. `rect` is the frame's inner area (178
// wide, up to the column's bottom); the section lays itself out in `ui`,
// whose maximum rectangle it is.
// [main-thread]
void feedback_delay_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx);

}  // namespace gyrastel
