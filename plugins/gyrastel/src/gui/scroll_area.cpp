/*
 * Runs a scroll region for one frame: wheel and bar move the offset, the contents are drawn
 * shifted by it, and their height is measured last. The bar and the scroll limit therefore use the
 * height from the frame before, and a new area starts at the top without a bar.
 */
#include "gui/scroll_area.hpp"

#include <quelm-gui/gui_context.hpp>

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

using S = ScrollAreaStyle;

struct ScrollState {
    float offset = 0.0f;
    float content_height = 0.0f;
};

}  // namespace

float scroll_offset(quelm_gui::GuiContext& gui, quelm_gui::Id id) {
    const ScrollState* s = gui.temp<ScrollState>(id);
    return s ? s->offset : 0.0f;
}

quelm_gui::Rect vertical_scroll_area(
    quelm_gui::Ui& ui, quelm_gui::Id id, quelm_gui::Rect viewport,
    const std::function<void(quelm_gui::Ui&, quelm_gui::Rect)>& contents) {
    quelm_gui::GuiContext& gui = ui.ctx();
    ScrollState& st = gui.temp_or_insert(id, ScrollState{});
    const float h = viewport.height();
    const auto max_offset = [&] { return std::max(st.content_height - h, 0.0f); };

    if (ui.enabled() && ui.rect_contains_pointer(viewport)) {
        const float wheel = ui.input().scroll_delta.y;
        // A NaN would pass through the clamp below and stay in the kept offset.
        if (std::isfinite(wheel)) st.offset -= wheel;
    }
    const bool bar = st.content_height > h && h > 0.0f;
    const quelm_gui::Rect track{{viewport.max.x - S::k_bar_width, viewport.min.y}, viewport.max};
    if (bar) {
        // With a viewport of 100 and contents of 400, the handle is 25 high and travels 75 for an
        // offset range of 300. Dragging it by 15 then scrolls by 60.
        const float handle_h = std::max(h * h / st.content_height, S::k_min_handle);
        const float travel = std::max(h - handle_h, 1.0f);
        const float top = track.min.y + travel * (st.offset / std::max(max_offset(), 1.0f));
        const quelm_gui::Rect handle{{track.min.x, top}, {track.max.x, top + handle_h}};
        const quelm_gui::Response r = ui.interact(track, id.with("bar"), quelm_gui::Sense::drag);
        if (r.dragged) st.offset += r.drag_delta.y * max_offset() / travel;
        st.offset = std::clamp(st.offset, 0.0f, max_offset());
        const auto& w = ui.visuals().widgets;
        const quelm_gui::Painter p = ui.painter();
        p.rect_filled(track, S::k_bar_width * 0.5f, ui.visuals().extreme_bg_color);
        // The drag may have moved the offset, so the handle's top is worked out again; only its x
        // edges come from `handle`.
        const quelm_gui::Rect shown{
            {handle.min.x, track.min.y + travel * (st.offset / std::max(max_offset(), 1.0f))},
            {handle.max.x, 0.0f}};
        p.rect_filled({shown.min, {shown.max.x, shown.min.y + handle_h}}, S::k_bar_width * 0.5f,
                      (r.hovered || r.dragged ? w.hovered : w.inactive).bg_fill);
    } else {
        // Contents that fit go back to the top, which also drops any wheel movement added above.
        st.offset = 0.0f;
    }

    const float inner_right = bar ? track.min.x - S::k_bar_gap : viewport.max.x;
    const quelm_gui::Rect region{{viewport.min.x, viewport.min.y - st.offset},
                                 {inner_right, viewport.min.y - st.offset + 1.0e5f}};
    quelm_gui::Ui inner = ui.child_ui(region, id.with("contents"));
    inner.set_clip_rect(ui.clip_rect().intersect(viewport));
    contents(inner, viewport);
    // Measured from the shifted top, so the offset cancels out.
    st.content_height = std::max(inner.min_rect().max.y - region.min.y, 0.0f);
    ui.allocate_space(viewport.size());
    return viewport;
}

}  // namespace gyrastel
