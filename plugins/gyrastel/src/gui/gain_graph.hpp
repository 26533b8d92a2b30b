#pragma once

#include "gui/gain_curve.hpp"
#include "gui/panel_context.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <vector>

namespace gyrastel {

// The graph's geometry inside its 259-point-wide rectangle.
struct GainGraphLayout {
    static constexpr float k_width = 259.0f;
    static constexpr float k_plot_left = 23.0f;
    static constexpr float k_plot_top = 18.0f;
    static constexpr float k_plot_size = 220.0f;
    static constexpr float k_centring_height = 270.0f;  // taller rectangles centre the plot
    static constexpr float k_dot_radius = 5.5f;
    static constexpr float k_dot_ring = 1.5f;
    static constexpr float k_curve_width = 2.0f;
    static constexpr float k_text_size = 10.0f;
    static constexpr float k_plot_rounding = 2.0f;
};

// The plot square for a graph rectangle: left + 23, top + 18 plus half of
// any height above 270, 220 x 220.
// [any-thread]
quelm_gui::Rect gain_graph_plot(quelm_gui::Rect rect) noexcept;

// What module `module` draws its curve from this frame: Threshold (its
// plain value), the ratio divisor, knee width and post gain meters, and
// the direction flags of its parameters.
// [main-thread]
CurveSettings gain_graph_settings(const PanelContext& ctx, Side module);

// The module's cached curve: the points of the last frame when the
// settings and the plot are bit for bit the same, else a new list stored
// in the GUI context's temporary memory (one record per module). `rebuilt`
// tells which.
// [main-thread] & !realtime
const std::vector<quelm_gui::Vec2>& cached_curve(quelm_gui::GuiContext& gui, Side module,
                                                 quelm_gui::Rect plot, const CurveSettings& s,
                                                 bool* rebuilt = nullptr);

// The gain graph of one dynamics module (module A reads the left side's
// parameters and meters, module B the right side's): the static transfer
// curve with its grid, labels, caption and two live dots. `rect` is the
// graph's place in the body, 259 wide and as high as the body's row; the
// graph draws in `ui`, whose maximum rectangle it is.
// [main-thread]
void gain_graph(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx, Side module);

}  // namespace gyrastel
