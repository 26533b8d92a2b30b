#include "gui/filter_mod_section.hpp"

namespace gyrastel {

namespace {

// The section's height until its rows are laid out.
constexpr float k_height = 56.0f;

}  // namespace

void filter_mod_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx) {
    (void)ctx;
    ui.allocate_space({rect.width(), k_height});
}

}  // namespace gyrastel
