/*
 * Places the level meters edge to edge from the origin and returns the right edge of the last one,
 * where the caller goes on. Bus width and routing mode are read once, before the loop.
 */
#include "gui/meter_strip.hpp"

#include <velmora-gui/meter.hpp>

namespace gyrastel {

namespace {

// The meter's box: the bar body plus its caption and channel labels.
constexpr float k_meter_extra_height = 50.0f;
// The meter's caption stands this far above its rectangle.
constexpr float k_caption_overhang = 4.0f;

}  // namespace

float meter_strip(quelm_gui::Ui& ui, quelm_gui::Vec2 origin, const PanelContext& ctx) {
    const bool mono = ctx.mono_bus();
    const bool sum_diff = !mono && ctx.params.routing_mode.index() == 1;
    float x = origin.x;
    for (const StripMeter& m : k_strip_meters) {
        const quelm_gui::Rect r = quelm_gui::Rect::from_min_size(
            {x, origin.y}, {k_strip_meter_width, k_strip_meter_height + k_meter_extra_height});
        quelm_gui::Ui cell = ui.child_ui(r, quelm_gui::Id{m.base});
        // The clip starts 4 points above the cell, or the caption would be cut off; the
        // intersection keeps it inside the parent's clip.
        quelm_gui::Rect clip = r;
        clip.min.y -= k_caption_overhang;
        cell.set_clip_rect(clip.intersect(ui.clip_rect()));
        const bool sd_labels = m.follows_routing && sum_diff;
        const std::string_view left = sd_labels ? "S" : m.left;
        const std::string_view right = sd_labels ? "D" : m.right;
        const std::uint32_t b = m.base;
        // Each meter takes eight consecutive ids, so bases in the table must lie at least 8 apart.
        const velmora_gui::MeterIds ids{b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7};
        // A stereo-only meter on a mono bus is disabled but keeps its place, so the layout does
        // not shift.
        cell.enabled_scope(!(m.stereo_only && mono), [&](quelm_gui::Ui& scope) {
            velmora_gui::Meter::show(scope, ctx.editor, ids, k_strip_meter_height, m.caption, left,
                                     right);
        });
        x = r.max.x;
    }
    return x;
}

}  // namespace gyrastel
