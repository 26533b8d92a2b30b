/*
 * Draws one module's gain graph: grid and labels first, then the transfer curve, then two dots for
 * the current levels. Settings come from parameters and meters each frame, and the curve's points
 * are recomputed only when those settings or the plot change. Curve, grid and dots share one level
 * scale, so a level lands on the same spot whichever of them draws it.
 */
#include "gui/gain_graph.hpp"

#include <gyrastel/engine_meters.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace gyrastel {

namespace {

using G = GainGraphLayout;

// Meters change without any user input, so each frame asks for the next one, about 30 a second.
constexpr double k_repaint_s = 0.033;
constexpr std::array<int, 7> k_grid_db{-60, -50, -40, -30, -20, -10, 0};
constexpr float k_left_label_gap = 6.0f;
constexpr float k_bottom_label_gap = 7.0f;
constexpr float k_in_label_above = 17.0f;
constexpr float k_out_label_right = 9.0f;
constexpr float k_caption_below = 21.0f;
constexpr float k_axis_line_factor = 0.3f;
constexpr float k_diagonal_factor = 0.45f;
constexpr float k_dot1_fill_factor = 0.45f;
constexpr float k_dot1_ring_factor = 0.75f;
constexpr quelm_gui::Color32 k_plot_fill = quelm_gui::Color32::from_rgb(26, 26, 26);

// The meters a module reads: its even id for module A, the odd one for B.
struct GraphMeters {
    std::uint32_t ratio, knee, post_gain, input, live_gain, static_gain;
};
// Relies on each meter's module B id directly following its module A id; a new meter pair must
// keep that order.
GraphMeters graph_meters(Side module) {
    const auto k = static_cast<std::uint32_t>(side_index(module));
    return {meters::k_slope_l + k,       meters::k_knee_width_l + k,
            meters::k_makeup_l + k,      meters::k_detector_level_l + k,
            meters::k_linked_gain_l + k, meters::k_static_gain_l + k};
}

// The four premultiplied bytes times f, rounded down after adding a half.
quelm_gui::Color32 gamma_multiply(quelm_gui::Color32 c, float f) {
    // Alpha is scaled along with the colour, which keeps the premultiplied value consistent: 200
    // at 0.45 becomes 90 in whichever channel it stands.
    const auto m = [f](std::uint8_t v) {
        return static_cast<std::uint8_t>(
            std::clamp(static_cast<float>(v) * f + 0.5f, 0.0f, 255.0f));
    };
    return {m(c.r), m(c.g), m(c.b), m(c.a)};
}

// The record of one module's curve in temporary memory.
struct CurveRecord {
    std::array<std::uint64_t, 4> bits{};  // T, R, K, G
    quelm_gui::Rect plot;
    bool downward = false;
    bool compress = false;
    std::vector<quelm_gui::Vec2> points;
};

// Comparing bit patterns lets a NaN meter equal itself, so it does not count as a change on every
// frame; 0.0 and -0.0, on the other hand, do differ.
std::array<std::uint64_t, 4> settings_bits(const CurveSettings& s) {
    return {std::bit_cast<std::uint64_t>(s.threshold_db), std::bit_cast<std::uint64_t>(s.ratio),
            std::bit_cast<std::uint64_t>(s.knee_db), std::bit_cast<std::uint64_t>(s.post_gain_db)};
}

bool same_plot(const quelm_gui::Rect& a, const quelm_gui::Rect& b) {
    const auto eq = [](float x, float y) {
        return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
    };
    return eq(a.min.x, b.min.x) && eq(a.min.y, b.min.y) && eq(a.max.x, b.max.x) &&
           eq(a.max.y, b.max.y);
}

// The module index is part of the key, so two graphs shown together do not overwrite each other's
// curve.
quelm_gui::Id curve_key(Side module) {
    return quelm_gui::Id::from_text("gyrastel:gain_graph_curve").with(side_index(module));
}

std::string_view caption(const PanelContext& ctx, Side module) {
    // A mono bus keeps the Left and Right captions even when the routing parameter is at index 1.
    const bool sum_diff = !ctx.mono_bus() && ctx.params.routing_mode.index() == 1;
    if (module == Side::Left) return sum_diff ? "Module A (Sum)" : "Module A (Left)";
    return sum_diff ? "Module B (Diff)" : "Module B (Right)";
}

}  // namespace

quelm_gui::Rect gain_graph_plot(quelm_gui::Rect rect) noexcept {
    const float left = rect.min.x + G::k_plot_left;
    // A rectangle 300 high has 30 to spare and moves the plot down by 15, to 33 below its top. At
    // 270 or less the offset stays 18.
    const float top =
        rect.min.y + G::k_plot_top + std::max((rect.height() - G::k_centring_height) * 0.5f, 0.0f);
    return {{left, top}, {left + G::k_plot_size, top + G::k_plot_size}};
}

CurveSettings gain_graph_settings(const PanelContext& ctx, Side module) {
    const SideParams& p = ctx.side(module);
    const GraphMeters m = graph_meters(module);
    const auto meter = [&](std::uint32_t id) { return static_cast<double>(ctx.editor.meter(id)); };
    CurveSettings s;
    // The threshold's plain value: the engine's smoother belongs to the audio
    // thread, and the value cell is the one this thread may read.
    s.threshold_db = static_cast<double>(static_cast<float>(p.threshold_db.value()));
    s.ratio = meter(m.ratio);
    s.knee_db = meter(m.knee);
    s.post_gain_db = meter(m.post_gain);
    s.downward = p.upward_downward.index() == 1;
    s.compress = p.expand_compress.index() == 1;
    return s;
}

const std::vector<quelm_gui::Vec2>& cached_curve(quelm_gui::GuiContext& gui, Side module,
                                                 quelm_gui::Rect plot, const CurveSettings& s,
                                                 bool* rebuilt) {
    // The reference points into temporary memory, so the record is updated in place and the
    // returned points belong to it. Callers should use them at once rather than keep them across
    // frames.
    CurveRecord& rec = gui.temp_or_insert(curve_key(module), CurveRecord{});
    const auto bits = settings_bits(s);
    // A new record is all zeros and could match real settings, so empty points always count as a
    // miss. A curve with no point inside the plot is therefore rebuilt each frame.
    const bool hit = !rec.points.empty() && rec.bits == bits && same_plot(rec.plot, plot) &&
                     rec.downward == s.downward && rec.compress == s.compress;
    if (!hit) {
        rec.bits = bits;
        rec.plot = plot;
        rec.downward = s.downward;
        rec.compress = s.compress;
        rec.points = transfer_curve_points(plot, s);
    }
    if (rebuilt) *rebuilt = !hit;
    return rec.points;
}

void gain_graph(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx, Side module) {
    ui.ctx().request_repaint_after(k_repaint_s);
    // Claims the fixed width and the full row height; everything after this is positioned from the
    // rectangle granted here and clipped to it.
    const quelm_gui::Response r =
        ui.allocate_response({G::k_width, std::max(rect.height(), 0.0f)}, quelm_gui::Sense::hover);
    const quelm_gui::Painter painter =
        ui.painter().with_clip_rect(ui.clip_rect().intersect(r.rect));
    const quelm_gui::Rect plot = gain_graph_plot(r.rect);
    // Levels outside the scale are clamped to the plot's edge, and NaN goes to the low end, so a
    // silent input parks its dot on the left edge instead of leaving the plot.
    const auto x_of = [&](double db) { return plot_point(plot, level_fraction(db), 0.0f).x; };
    const auto y_of = [&](double db) { return plot_point(plot, 0.0f, level_fraction(db)).y; };

    const quelm_gui::Visuals& v = ctx.theme.visuals;
    const quelm_gui::Color32 text_colour =
        v.override_text_color.value_or(v.widgets.noninteractive.fg_stroke.color);
    const quelm_gui::FontId font{G::k_text_size, quelm_gui::FontFamily::monospace()};

    painter.rect_filled(plot, G::k_plot_rounding, k_plot_fill);
    for (const int d : k_grid_db) {
        const float y = y_of(d);
        const float x = x_of(d);
        painter.line_segment({plot.min.x, y}, {plot.max.x, y}, ctx.theme.outline);
        painter.line_segment({x, plot.min.y}, {x, plot.max.y}, ctx.theme.outline);
        // Lines are drawn every 10 dB but labels only at -60, -40, -20 and 0. The same text serves
        // both axes because they share one scale.
        if (d % 20 == 0) {
            const std::string label = fmt::format("{}", d);
            painter.text({plot.min.x - k_left_label_gap, y}, quelm_gui::Align2::right_center(),
                         label, font, text_colour);
            painter.text({x, plot.max.y + k_bottom_label_gap}, quelm_gui::Align2::center_top(),
                         label, font, text_colour);
        }
    }
    const quelm_gui::Stroke axis{1.0f, gamma_multiply(text_colour, k_axis_line_factor)};
    // Drawn over the grid lines already at these levels, which makes 0 and -60 dB stand out.
    for (const double d : {0.0, -60.0}) {
        painter.line_segment({plot.min.x, y_of(d)}, {plot.max.x, y_of(d)}, axis);
        painter.line_segment({x_of(d), plot.min.y}, {x_of(d), plot.max.y}, axis);
    }
    // The unity line: with equal scales on both axes, output equals input along this diagonal.
    painter.line_segment({plot.min.x, plot.max.y}, {plot.max.x, plot.min.y},
                         {1.0f, gamma_multiply(text_colour, k_diagonal_factor)});

    const CurveSettings settings = gain_graph_settings(ctx, module);
    painter.polyline(cached_curve(ui.ctx(), module, plot, settings),
                     {G::k_curve_width, v.selection.stroke.color});

    const GraphMeters m = graph_meters(module);
    const auto meter = [&](std::uint32_t id) { return static_cast<double>(ctx.editor.meter(id)); };
    const double in = meter(m.input);
    // Both dots share the input level as x and differ only in y. Their outputs pass through the
    // same saturation as the curve, so they can be compared with it.
    const float dot_x = x_of(in);
    const float y1 = y_of(saturated_level_db(in + meter(m.live_gain)));
    // Post gain is added here as it is in the curve, whereas the live dot above uses its gain
    // meter alone. Input -20, static gain -6 and post gain 3 give -23 dB.
    const float y2 = y_of(saturated_level_db(in + meter(m.static_gain) + settings.post_gain_db));
    painter.circle_filled({dot_x, y1}, G::k_dot_radius,
                          gamma_multiply(text_colour, k_dot1_fill_factor));
    painter.circle_stroke({dot_x, y1}, G::k_dot_radius,
                          {G::k_dot_ring, gamma_multiply(text_colour, k_dot1_ring_factor)});
    painter.circle_filled({dot_x, y2}, G::k_dot_radius, v.selection.bg_fill);
    painter.circle_stroke({dot_x, y2}, G::k_dot_radius, {G::k_dot_ring, v.selection.stroke.color});

    const float mid_x = (plot.min.x + plot.max.x) * 0.5f;
    painter.text({mid_x, plot.min.y - k_in_label_above}, quelm_gui::Align2::center_top(), "IN dB",
                 font, text_colour);
    // The output axis's letters stacked, each centred on the column.
    {
        constexpr std::array<std::string_view, 6> k_out{"O", "U", "T", "", "d", "B"};
        const float line = painter.text_size("O", font).y;
        // Six rows, the empty one separating "OUT" from "dB", are centred on the plot's middle.
        // With a line height of 12 the first centre lies 30 above the middle and the last 30
        // below.
        const float top = (plot.min.y + plot.max.y) * 0.5f - line * 3.0f;
        for (std::size_t i = 0; i < k_out.size(); ++i) {
            painter.text(
                {plot.max.x + k_out_label_right, top + line * (static_cast<float>(i) + 0.5f)},
                quelm_gui::Align2::center_center(), k_out[i], font, text_colour);
        }
    }
    painter.text({mid_x, plot.max.y + k_caption_below}, quelm_gui::Align2::center_top(),
                 caption(ctx, module), font, text_colour);
}

}  // namespace gyrastel
