#pragma once
// Private helpers shared by the widgets: parameter descriptors looked up by
// id (cached per GUI context), edit gestures, arc polylines and the texts
// of numbers.

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-params/param_info.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelm_gui {
class GuiContext;
class Ui;
struct Response;
}  // namespace quelm_gui

namespace velmora_gui {

class StereoLink;

// The descriptor of `id` from the context's parameter set, or null (no
// set, or no such id). The set's descriptor list is read once per GUI
// context and parameter set; descriptors never change.
// [main-thread]
const quelm_params::ParamInfo* find_param_info(quelm_gui::GuiContext& gui,
                                               const quelm_core::EditorContext& ctx,
                                               std::uint32_t id);

// Steps of a parameter: max - min for an integer range (at most
// 4294967295), count - 1 for an enum (0 when empty), 0 for a continuous one;
// a reversed range is looked through.
std::uint64_t param_steps(const quelm_params::ParamInfo* info);

// The normalized default of a parameter.
double normalized_default(const quelm_params::ParamInfo& info);

// begin, set, end on one id.
void edit_gesture(const quelm_core::EditorContext& ctx, std::uint32_t id, double normalized);

// A finite value in [0, 1]: NaN reads 0, infinities clamp.
float sanitize_unit(double v);

// n + 1 points centre + r (cos t, sin t), t = start + (i / n) sweep.
void arc_points(std::vector<quelm_gui::Vec2>& out, quelm_gui::Vec2 centre, float radius,
                float start, float sweep, int segments);

// One wheel or step move of a rotary control from `value` by direction s
// (+1 or -1): 0.002 (0.0002 fine) for a continuous parameter, one step of
// n for a stepped one (rounded to the step grid).
float wheel_target(float value, std::uint64_t steps, bool fine, float s);

// The wheel direction of this pass: the vertical scroll, or the horizontal
// when the vertical is at most 1e-4; 0 when neither exceeds 1e-4.
float wheel_direction(const quelm_gui::Ui& ui);

// A drag accumulator position quantized to n steps (continuous: as is).
float quantize(float position, std::uint64_t steps);

// x with exactly `decimals` decimals ("NaN", "inf", "-inf" for non-finite
// values; a result that rounds to zero never shows a minus sign).
std::string fixed_text(double x, int decimals);

// What a linkable widget learns about its link at the start of a frame.
struct LinkInfo {
    bool linked = false;
    std::optional<std::uint32_t> partner;  // only while linked
};

// With a link: whether `id` is linked, its partner when it is, and the link
// menu attached to the widget's response. Without one: not linked.
// [main-thread]
LinkInfo link_info(quelm_gui::Ui& ui, const quelm_gui::Response& response,
                   const quelm_core::EditorContext& ctx, const StereoLink* link, std::uint32_t id);

// How a rotary control turns: points of vertical drag for the full range
// (plain and with Shift), the smallest changes a drag and the wheel write,
// and the salt of its drag accumulator in the UI's temporary memory.
struct RotaryTuning {
    float drag_points = 150.0f;
    float fine_drag_points = 1500.0f;
    float drag_threshold = 1e-5f;
    float wheel_threshold = 1e-5f;
    const char* accumulator_salt = "";
};

// A rotary control's parameter in this frame: its link, its value
// (normalized, finite, 0..1), its descriptor and steps, and whether Shift
// asks for fine moves.
struct RotaryParam {
    std::uint32_t id = 0;
    LinkInfo link;
    float value = 0.0f;
    const quelm_params::ParamInfo* info = nullptr;
    std::uint64_t steps = 0;
    bool fine = false;
};

// Reads the parameter and its link (attaching the link menu to `response`).
// [main-thread]
RotaryParam rotary_param(quelm_gui::Ui& ui, const quelm_gui::Response& response,
                         const quelm_core::EditorContext& ctx, const StereoLink* link,
                         std::uint32_t id);

// The wheel of a hovered rotary control: one step of `wheel_target` in the
// wheel's direction, written as one gesture on the parameter and its
// partner when it moves the value by more than the wheel threshold.
// Updates p.value.
// [main-thread]
void rotary_wheel(const quelm_gui::Ui& ui, const quelm_gui::Response& r,
                  const quelm_core::EditorContext& ctx, RotaryParam& p, const RotaryTuning& tuning);

// A rotary control's drag: the gesture begins on the parameter and its
// partner when the drag starts, the accumulator (unquantized position)
// follows the vertical movement, its quantized value is set on both while
// it moves by more than the drag threshold, and the gesture ends with the
// drag. Updates p.value.
// [main-thread]
void rotary_drag(quelm_gui::Ui& ui, const quelm_gui::Response& r,
                 const quelm_core::EditorContext& ctx, RotaryParam& p, const RotaryTuning& tuning);

// Sends one edit gesture on id and, with one, on the partner.
void edit_both(const quelm_core::EditorContext& ctx, std::uint32_t id,
               std::optional<std::uint32_t> partner, double normalized);

}  // namespace velmora_gui
