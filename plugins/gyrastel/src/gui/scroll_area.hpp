#pragma once
// A vertical scroll region: contents laid out in a viewport of fixed
// height, moved by the wheel over it or by dragging its bar, clipped to it.
// The contents' height is measured each frame and kept, with the offset,
// in the GUI context's temporary memory under the area's id.
//
// Contents must draw through painters and custom widgets (which clip);
// stock widgets of the toolkit do not clip to a region.

#include <quelm-gui/ui.hpp>

#include <functional>

namespace gyrastel {

struct ScrollAreaStyle {
    static constexpr float k_bar_width = 6.0f;
    static constexpr float k_bar_gap = 2.0f;  // between the contents and the bar
    static constexpr float k_min_handle = 12.0f;
};

// Runs `contents` in a region the viewport's width minus the bar, offset
// by the scroll position; answers the viewport. `contents` gets the region
// and the viewport (what is visible).
// [main-thread]
quelm_gui::Rect vertical_scroll_area(
    quelm_gui::Ui& ui, quelm_gui::Id id, quelm_gui::Rect viewport,
    const std::function<void(quelm_gui::Ui&, quelm_gui::Rect)>& contents);

// The scroll offset of the area `id` (0 when none is kept).
// [main-thread]
float scroll_offset(quelm_gui::GuiContext& gui, quelm_gui::Id id);

}  // namespace gyrastel
