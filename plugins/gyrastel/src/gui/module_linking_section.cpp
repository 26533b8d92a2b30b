#include "gui/module_linking_section.hpp"

namespace gyrastel {

void module_linking_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx) {
    (void)ctx;
    ui.allocate_space(rect.size());
}

}  // namespace gyrastel
