/*
 * Draws a rotary knob for one parameter and turns wheel, drag and double-click into edits of it.
 * show first applies the input, with the current value carried in a RotaryParam that the wheel and
 * drag helpers share, and then paints from that value. The painting is split over three shape
 * caches, so a moving meter leaves the arcs and the label alone. knob_geometry works out the
 * points without touching the GUI, and show calls it when a cache has to be filled.
 */
#include <velmora-gui/knob.hpp>

#include <velmora-gui/stereo_link.hpp>

#include "widget_support.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/shape_cache.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora_gui {

using quelm_gui::Color32;
using quelm_gui::Rect;
using quelm_gui::Stroke;
using quelm_gui::Vec2;

namespace {

// Geometry in points, relative to the knob's rectangle.
constexpr Vec2 k_size{70.0f, 86.0f};
constexpr float k_centre_dy = 33.0f;  // centre below the rectangle's top
constexpr float k_start = 3.0f * std::numbers::pi_v<float> / 4.0f;  // 135 degrees
constexpr float k_sweep = 3.0f * std::numbers::pi_v<float> / 2.0f;  // 270 degrees
constexpr int k_full_segments = 64;
constexpr float k_hover_radius = 31.0f;
constexpr float k_hover_width = 1.5f;
constexpr Color32 k_hover_colour = Color32::from_gray(115);
constexpr float k_track_radius = 25.0f;
constexpr float k_arc_width = 3.0f;
constexpr float k_pointer_length = 15.000001f;
constexpr float k_pointer_width = 2.0f;
// With strokes centred on their radii, the track covers 23.5 to 26.5 points, the overlay 28 to 30
// and the hover ring 30.25 to 31.75, so the three never touch. A change to one radius or width has
// to keep these gaps.
constexpr float k_overlay_radius = 29.0f;
constexpr float k_overlay_width = 2.0f;
constexpr Color32 k_overlay_above = Color32::from_rgb(255, 91, 0);
constexpr Color32 k_overlay_below = Color32::from_rgb(0, 160, 255);
constexpr float k_value_text_dy = 29.0f;  // below the centre
// The label starts 33 + 42 = 75 points below the rectangle's top, which leaves 11 of its 86 points
// for the 10-point text before the clip in show cuts it.
constexpr float k_label_dy = 42.0f;
constexpr float k_text_size = 10.0f;
constexpr float k_link_radius = 31.0f;
constexpr Stroke k_link_ring{1.5f, Color32::from_rgb(0, 220, 255)};
constexpr float k_value_arc_min = 0.001f;
constexpr float k_overlay_min = 0.001f;
// 150 points of drag sweep the range (1500 with Shift); edits of 1e-5 or
// less are not written.
constexpr RotaryTuning k_tuning{150.0f, 1500.0f, 1e-5f, 1e-5f, "velmora:knob:acc"};
constexpr double k_meter_repaint = 0.033;
// A knob's shape caches, kept together under one id (one look-up a frame).
struct KnobShapes {
    quelm_gui::ShapeCache arcs;   // hover ring, track, value arc, pointer
    quelm_gui::ShapeCache value;  // overlay arc and value text
    quelm_gui::ShapeCache label;
};
const quelm_gui::Id k_shapes_salt = quelm_gui::Id::from_text("velmora:knob:shapes");

int arc_segments(float fraction) {
    return std::max(2,
                    static_cast<int>(std::floor(fraction * static_cast<float>(k_full_segments))));
}

Vec2 knob_centre(Rect rect) {
    return {rect.center().x, rect.min.y + k_centre_dy};
}

}  // namespace

// Angles grow clockwise because y points down. Value 0 points to the lower left, 0.5 gives 135 +
// 135 = 270 degrees, straight up, and 1 ends at the lower right. Arcs that are not wanted are left
// empty, and show passes them to the painter as they are.
KnobGeometry knob_geometry(Rect rect, float value, std::optional<float> overlay, bool hover) {
    value = sanitize_unit(value);
    KnobGeometry g;
    g.centre = knob_centre(rect);
    if (hover)
        arc_points(g.hover_ring, g.centre, k_hover_radius, k_start, k_sweep, k_full_segments);
    arc_points(g.track, g.centre, k_track_radius, k_start, k_sweep, k_full_segments);
    if (value > k_value_arc_min) {
        arc_points(g.value_arc, g.centre, k_track_radius, k_start, value * k_sweep,
                   arc_segments(value));
    }
    const float a = k_start + value * k_sweep;
    g.pointer_end = {g.centre.x + k_pointer_length * std::cos(a),
                     g.centre.y + k_pointer_length * std::sin(a)};
    if (overlay) {
        const float p = sanitize_unit(*overlay);
        // The overlay spans the gap between value and overlay position, whichever is larger. Value
        // 0.25 with overlay 0.75 starts at 135 + 67.5 = 202.5 degrees and sweeps 135 degrees in 32
        // segments; swapping the two gives the same arc with overlay_above false.
        const float d = std::abs(p - value);
        if (d > k_overlay_min) {
            arc_points(g.overlay, g.centre, k_overlay_radius,
                       k_start + std::min(value, p) * k_sweep, d * k_sweep, arc_segments(d));
            g.overlay_above = p > value;
        }
    }
    g.value_text_anchor = {g.centre.x, g.centre.y + k_value_text_dy};
    g.label_anchor = {g.centre.x, g.centre.y + k_label_dy};
    return g;
}

// Edits come before painting, and rp.value is brought up to date along the way, so the frame that
// receives the input already shows its result.
quelm_gui::Response Knob::show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                               std::uint32_t param_id, std::optional<std::uint32_t> meter_id,
                               std::optional<double> display_ms,
                               std::optional<float> overlay_position, std::string_view label,
                               const StereoLink* link) {
    auto& gui = ui.ctx();
    // The id comes from the parameter, so it holds while panels show and
    // hide other widgets around the knob.
    const Rect rect = ui.allocate_space(k_size);
    const auto r = ui.interact(rect, ui.id().with("velmora:knob").with(param_id),
                               quelm_gui::Sense::click_and_drag);

    RotaryParam rp = rotary_param(ui, r, ctx, link, param_id);
    const LinkInfo& li = rp.link;
    if (link) {
        if (r.hovered) link->set_hovered(ui, param_id);
        if (r.is_pointer_button_down_on) link->set_drag_widget(ui, param_id);
    }

    rotary_wheel(ui, r, ctx, rp, k_tuning);

    if (r.clicked && r.click_count == 2 && rp.info) {
        const double v = normalized_default(*rp.info);
        // The linked partner gets this knob's default, not its own; LayeredPot::show treats the
        // two sides separately.
        edit_both(ctx, param_id, li.partner, v);
        rp.value = sanitize_unit(v);
    }

    // The drag mark is set before rotary_drag and cleared after it, so it covers both the first
    // and the last edit of a drag.
    if (link && r.drag_started) link->set_dragged(ui, param_id);
    rotary_drag(ui, r, ctx, rp, k_tuning);
    if (link && r.drag_released) link->clear_dragged(ui);
    const float value = rp.value;
    const quelm_params::ParamInfo* info = rp.info;

    std::optional<float> meter;
    if (meter_id) {
        // Asked for before the visibility test below, so a metered knob keeps requesting repaints
        // while it is scrolled out of view.
        gui.request_repaint_after(k_meter_repaint);
        meter = ctx.meter(*meter_id);
    }

    if (!ui.is_rect_visible(r.rect)) return r;
    const quelm_gui::Painter painter = ui.painter().with_clip_rect(r.rect);

    std::optional<float> overlay;
    if (meter) {
        if (overlay_position) {
            overlay = *overlay_position;
        } else if (info) {
            overlay = static_cast<float>(info->range.normalize(*meter));
        } else {
            // Without parameter info the meter cannot be normalized; an overlay equal to the value
            // has zero length, so no arc is drawn.
            overlay = value;
        }
    }
    // The dragged test keeps the ring lit when the pointer leaves the knob in the middle of a
    // drag.
    const bool hover_ring = r.hovered || r.dragged;

    if (link) {
        // The slot is reserved before the knob's own shapes are added and handed over with the
        // entry, so the link ring can be filled in later at this place in the drawing order.
        const quelm_gui::ShapeSlot slot = painter.add_placeholder();
        link->register_entry(
            gui, LinkEntry{li.partner.has_value(), li.partner.value_or(0), slot,
                           knob_centre(r.rect), k_link_ring, param_id, k_link_radius, li.linked});
    }
    std::string text;
    if (display_ms) {
        text = fixed_text(*display_ms, 1) + " ms";
    } else if (meter) {
        text = fixed_text(*meter, 1) + " ms";
    } else {
        text = ctx.format(param_id);
    }
    const auto& visuals = ui.visuals();
    const Color32 track = visuals.widgets.inactive.bg_fill;
    const Color32 accent = visuals.widgets.active.bg_fill;
    const Color32 pointer = visuals.widgets.active.fg_stroke.color;
    const Color32 text_colour = visuals.text_color();
    const Color32 label_colour = visuals.widgets.noninteractive.fg_stroke.color;
    // A knob at rest looks the same from frame to frame: its arcs and texts
    // are tessellated again only when something they show has changed. The
    // parts a meter moves (the overlay arc and the value text) are kept
    // apart, in drawing order between the arcs and the label.
    // Computed on the first part that has to be drawn anew, if any.
    std::optional<KnobGeometry> geometry;
    const auto geom = [&]() -> const KnobGeometry& {
        if (!geometry) geometry = knob_geometry(r.rect, value, overlay, hover_ring);
        return *geometry;
    };
    const quelm_gui::FontId font{k_text_size, quelm_gui::FontFamily::proportional()};
    auto& shapes =
        gui.temp_or_insert(ui.id().with(k_shapes_salt.value).with(param_id), KnobShapes{});
    // Whatever a drawing callback reads and can change must be in its key, or the cache goes on
    // showing the old picture. The font and the constant colours can stay out.
    quelm_gui::CacheKey arcs_key;
    arcs_key.add(r.rect).add(value).add(hover_ring).add(track).add(accent).add(pointer);
    painter.cached(shapes.arcs, arcs_key.value(), [&](const quelm_gui::Painter& p) {
        const KnobGeometry& g = geom();
        if (hover_ring) p.polyline(g.hover_ring, {k_hover_width, k_hover_colour});
        p.polyline(g.track, {k_arc_width, track});
        p.polyline(g.value_arc, {k_arc_width, accent});
        p.line_segment(g.centre, g.pointer_end, {k_pointer_width, pointer});
    });
    quelm_gui::CacheKey value_key;
    // Presence is added apart from the position because no overlay and an overlay at 0 would
    // otherwise share a key, although at value 0.4 the second one draws an arc.
    value_key.add(r.rect).add(value).add(overlay.has_value()).add(overlay.value_or(0.0f));
    value_key.add(std::string_view(text)).add(text_colour);
    painter.cached(shapes.value, value_key.value(), [&](const quelm_gui::Painter& p) {
        const KnobGeometry& g = geom();
        p.polyline(g.overlay,
                   {k_overlay_width, g.overlay_above ? k_overlay_above : k_overlay_below});
        p.text(g.value_text_anchor, quelm_gui::Align2::center_top(), text, font, text_colour);
    });
    quelm_gui::CacheKey label_key;
    label_key.add(r.rect).add(label).add(label_colour);
    painter.cached(shapes.label, label_key.value(), [&](const quelm_gui::Painter& p) {
        p.text(geom().label_anchor, quelm_gui::Align2::center_top(), label, font, label_colour);
    });
    return r;
}

}  // namespace velmora_gui
