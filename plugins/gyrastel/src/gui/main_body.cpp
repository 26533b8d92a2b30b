/*
 * Lays out the body with a cursor x that moves from left to right: the meters and both graphs
 * advance it, then a flexible spacer pushes three fixed-width columns to the right edge.
 * group_frame draws each group in a column and reports where its frame ended, which lets the third
 * column stack two groups.
 */
#include "gui/main_body.hpp"

#include "gui/feedback_delay_section.hpp"
#include "gui/filter_mod_section.hpp"
#include "gui/gain_graph.hpp"
#include "gui/meter_strip.hpp"
#include "gui/module_linking_section.hpp"
#include "gui/routing_selector.hpp"

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

constexpr float k_lead_space = 2.0f;
constexpr float k_graph_width = 259.0f;
constexpr float k_graph_gap = 2.0f;
constexpr float k_column_width = 190.0f;
constexpr float k_column_height = 284.0f;
constexpr float k_column_gap = 4.0f;
constexpr float k_columns_width = 3.0f * k_column_width + 2.0f * k_column_gap;  // 578
constexpr float k_min_spacer = 2.0f;
constexpr float k_group_margin = 6.0f;
constexpr float k_frame_gap = 4.0f;

// Rounded to the nearest 1/32 point, as the layout places items.
float to_32nds(float v) {
    // A 32nd is a power of two, so the division adds no rounding error of its own: 10.02 becomes
    // 321 / 32 = 10.03125.
    return std::round(v * 32.0f) / 32.0f;
}

// A group frame from `top` down inside a column: `contents` runs in a
// region 6 inside it, the frame's outline goes round what they used, full
// column width. Answers the frame's bottom edge.
template <class Contents>
float group_frame(quelm_gui::Ui& column, float top, float bottom, const PanelContext& ctx,
                  Contents&& contents) {
    const quelm_gui::Rect outer{{column.max_rect().min.x, top}, {column.max_rect().max.x, bottom}};
    const quelm_gui::Rect inner_rect = outer.shrink(k_group_margin);
    // The top edge goes into the id so that the two groups stacked in one column get different
    // ids. It must not be negative, as the cast to an unsigned type is undefined then.
    quelm_gui::Ui inner = column.child_ui(
        inner_rect, quelm_gui::Id::from_text("group").with(static_cast<std::uint64_t>(top * 32)));
    contents(inner, inner_rect);
    // The contents must have run before this, since their used height is only known afterwards.
    // The max covers contents that used nothing: the frame then still encloses its margins.
    const float used_bottom = std::max(inner.min_rect().max.y, inner_rect.min.y);
    // With bottom at 384, contents ending at 240 give a frame to 246, and contents ending at 380
    // are cut to 384 instead of 386.
    const float frame_bottom = std::min(used_bottom + k_group_margin, bottom);
    const auto& wv = ctx.theme.visuals.widgets.noninteractive;
    column.painter().rect_stroke({outer.min, {outer.max.x, frame_bottom}}, wv.rounding,
                                 ctx.theme.outline);
    return frame_bottom;
}

}  // namespace

void main_body(quelm_gui::Ui& ui, const PanelContext& ctx) {
    const quelm_gui::Rect area = ui.max_rect();
    float x = area.min.x + k_lead_space;
    const float top = area.min.y;

    x = meter_strip(ui, {x, top}, ctx);

    for (const Side module : {Side::Left, Side::Right}) {
        const quelm_gui::Rect r{{x, top}, {x + k_graph_width, area.max.y}};
        quelm_gui::Ui graph = ui.child_ui(
            r, quelm_gui::Id::from_text("gain_graph").with(static_cast<std::uint64_t>(module)));
        gain_graph(graph, r, ctx, module);
        // Only the left graph adds a gap; the space after the right one comes from the spacer
        // below.
        x = r.max.x + (module == Side::Left ? k_graph_gap : 0.0f);
    }

    // With 700 points left the spacer is 700 - 578 = 122. With 500 left it falls back to 2, and
    // the columns run past the area's right edge rather than over the graphs.
    x += to_32nds(std::max(area.max.x - x - k_columns_width, k_min_spacer));

    // x is captured by reference, so the columns may only be made once the spacer has been added.
    const auto column = [&](int i) {
        const float left = x + static_cast<float>(i) * (k_column_width + k_column_gap);
        const quelm_gui::Rect r{{left, top}, {left + k_column_width, top + k_column_height}};
        return ui.child_ui(
            r, quelm_gui::Id::from_text("body_column").with(static_cast<std::uint64_t>(i)));
    };
    const float bottom = top + k_column_height;

    quelm_gui::Ui linking = column(0);
    group_frame(linking, top, bottom, ctx, [&](quelm_gui::Ui& inner, quelm_gui::Rect r) {
        module_linking_section(inner, r, ctx);
    });

    quelm_gui::Ui delay = column(1);
    group_frame(delay, top, bottom, ctx, [&](quelm_gui::Ui& inner, quelm_gui::Rect r) {
        feedback_delay_section(inner, r, ctx);
    });

    quelm_gui::Ui third = column(2);
    // Routing has to be laid out first, because its used height decides where the filter
    // modulation frame starts.
    const float routing_bottom =
        group_frame(third, top, bottom, ctx,
                    [&](quelm_gui::Ui& inner, quelm_gui::Rect) { routing_selector(inner, ctx); });
    group_frame(
        third, routing_bottom + k_frame_gap, bottom, ctx,
        [&](quelm_gui::Ui& inner, quelm_gui::Rect r) { filter_mod_section(inner, r, ctx); });
}

}  // namespace gyrastel
