#pragma once
// Knob: the widget kit's 270-degree arc knob bound to one parameter, edited
// by vertical drag (150 points sweep the range, 1500 with Shift), the wheel
// and a double-click back to the default, with an optional overlay arc
// driven by a meter, its value text and a label underneath.
//
// Provides: Knob::show and the painter's geometry (knob_geometry), which a
// test or a reader can check against the numbers at the top of knob.cpp.

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/ui.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora_gui {

class StereoLink;

struct Knob {
    // Allocates 70 x 86 points at the UI's cursor and runs one frame of the
    // knob: input, edits (each one gesture on the parameter and, while
    // linked, the same values on its partner), then drawing unless the
    // rectangle is outside the clip. The value text is `display_ms` as
    // "{:.1f} ms", else the meter's reading the same way, else the
    // parameter's own text. Returns the response of the rectangle.
    // [main-thread]
    static quelm_gui::Response show(quelm_gui::Ui& ui, const quelm_core::EditorContext& ctx,
                                    std::uint32_t param_id, std::optional<std::uint32_t> meter_id,
                                    std::optional<double> display_ms,
                                    std::optional<float> overlay_position, std::string_view label,
                                    const StereoLink* link);
};

// The knob's shapes for a rectangle and a value (normalized, 0..1; other
// values are clamped, NaN reads 0). Polylines are open paths of points.
struct KnobGeometry {
    quelm_gui::Vec2 centre;
    std::vector<quelm_gui::Vec2> hover_ring;  // radius 31, only when asked for
    std::vector<quelm_gui::Vec2> track;       // radius 25, full sweep
    std::vector<quelm_gui::Vec2> value_arc;   // radius 25, empty at value <= 0.001
    quelm_gui::Vec2 pointer_end;              // the pointer runs from the centre here
    std::vector<quelm_gui::Vec2> overlay;     // radius 29, empty without one
    bool overlay_above = false;               // orange (above the value) or blue
    quelm_gui::Vec2 value_text_anchor;        // top-centre
    quelm_gui::Vec2 label_anchor;             // top-centre
};

// `overlay`: the overlay position (normalized), none for no overlay arc;
// `hover`: whether the hover ring is drawn.
// [any-thread]
KnobGeometry knob_geometry(quelm_gui::Rect rect, float value, std::optional<float> overlay,
                           bool hover = true);

}  // namespace velmora_gui
