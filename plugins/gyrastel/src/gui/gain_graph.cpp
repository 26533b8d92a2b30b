#include "gui/gain_graph.hpp"

namespace gyrastel {

void gain_graph(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx, Side module) {
    (void)ctx;
    (void)module;
    ui.allocate_response(rect.size(), quelm_gui::Sense::hover);
}

}  // namespace gyrastel
