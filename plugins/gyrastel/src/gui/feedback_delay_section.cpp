#include "gui/feedback_delay_section.hpp"

namespace gyrastel {

namespace {

// The section's height until its rows are laid out.
constexpr float k_height = 210.0f;

}  // namespace

void feedback_delay_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx) {
    (void)ctx;
    ui.allocate_space({rect.width(), k_height});
}

}  // namespace gyrastel
