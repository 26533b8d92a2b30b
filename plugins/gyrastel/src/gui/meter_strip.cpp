#include "gui/meter_strip.hpp"

namespace gyrastel {

namespace {

// The meter's box: the bar body plus its caption and channel labels.
constexpr float k_meter_extra_height = 50.0f;

}  // namespace

float meter_strip(quelm_gui::Ui& ui, quelm_gui::Vec2 origin, const PanelContext& ctx) {
    const bool mono = ctx.mono_bus();
    const bool sum_diff = !mono && ctx.params.routing_mode.index() == 1;
    float x = origin.x;
    for (const StripMeter& m : k_strip_meters) {
        const quelm_gui::Rect r = quelm_gui::Rect::from_min_size(
            {x, origin.y}, {k_strip_meter_width, k_strip_meter_height + k_meter_extra_height});
        quelm_gui::Ui cell = ui.child_ui(r, quelm_gui::Id{m.base});
        const bool sd_labels = m.follows_routing && sum_diff;
        const std::string_view left = sd_labels ? "S" : m.left;
        const std::string_view right = sd_labels ? "D" : m.right;
        cell.enabled_scope(!(m.stereo_only && mono), [&](quelm_gui::Ui& scope) {
            (void)left;
            (void)right;
            scope.allocate_space(r.size());
        });
        x = r.max.x;
    }
    return x;
}

}  // namespace gyrastel
