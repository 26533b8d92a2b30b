/*
 * Gives the widgets their parameter access and small numeric helpers. For a rotary control,
 * rotary_param takes a snapshot of the parameter for the frame, and rotary_wheel and rotary_drag
 * then work on that snapshot, writing edits to the editor context and keeping its value current.
 * State that outlasts a frame, namely the descriptor cache and the drag accumulator, lives in the
 * GUI context's temporary memory. Linked parameters receive the same normalized value as their
 * partner.
 */
#include "widget_support.hpp"

#include <velmora-gui/stereo_link.hpp>

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-params/params.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace velmora_gui {

namespace {

// The descriptor list of one parameter set, indexed by id.
struct ParamInfoCache {
    // Serves only as an identity to compare. It starts null, so the first real parameter set
    // always fills the cache.
    const quelm_params::Params* owner = nullptr;
    std::vector<quelm_params::ParamInfo> infos;
    // Holds positions in infos, so both must be rebuilt together.
    std::unordered_map<std::uint32_t, std::size_t> by_id;
};

const quelm_gui::Id k_param_info_cache = quelm_gui::Id::from_text("velmora:param_infos");

}  // namespace

// The result points into the cached list. It stops being valid once a lookup for another parameter
// set replaces that list, so use it within the frame and don't store it.
const quelm_params::ParamInfo* find_param_info(quelm_gui::GuiContext& gui,
                                               const quelm_core::EditorContext& ctx,
                                               std::uint32_t id) {
    const quelm_params::Params* params = ctx.params().get();
    if (!params) return nullptr;
    auto& cache = gui.temp_or_insert(k_param_info_cache, ParamInfoCache{});
    if (cache.owner != params) {
        cache.owner = params;
        cache.infos = params->param_infos();
        cache.by_id.clear();
        for (std::size_t i = 0; i < cache.infos.size(); ++i) {
            // emplace keeps the first entry if an id occurs twice.
            cache.by_id.emplace(cache.infos[i].id, i);
        }
    }
    const auto it = cache.by_id.find(id);
    return it == cache.by_id.end() ? nullptr : &cache.infos[it->second];
}

std::uint64_t param_steps(const quelm_params::ParamInfo* info) {
    if (!info) return 0;
    const auto& range = info->range;
    switch (range.innermost_kind()) {
        case quelm_params::RangeKind::Int: {
            // Subtracted as doubles, since the full span of an integer type would overflow it. A
            // range of -12 to 12 gives 24 steps; an empty or reversed span gives 0 and is then
            // treated as continuous.
            const double span =
                static_cast<double>(range.int_max()) - static_cast<double>(range.int_min());
            if (!(span > 0.0)) return 0;
            return static_cast<std::uint64_t>(std::min(span, 4294967295.0));
        }
        case quelm_params::RangeKind::Enum:
            // The zero check keeps 0 - 1 from turning into a huge step count. Four entries give 3
            // steps.
            return range.count() == 0 ? 0 : range.count() - 1;
        default:
            return 0;
    }
}

double normalized_default(const quelm_params::ParamInfo& info) {
    return info.range.normalize(info.default_value);
}

void edit_gesture(const quelm_core::EditorContext& ctx, std::uint32_t id, double normalized) {
    ctx.begin_edit(id);
    ctx.set_normalized(id, normalized);
    ctx.end_edit(id);
}

// Two complete gestures one after the other, not nested; rotary_drag instead holds both open for
// the length of the drag.
void edit_both(const quelm_core::EditorContext& ctx, std::uint32_t id,
               std::optional<std::uint32_t> partner, double normalized) {
    edit_gesture(ctx, id, normalized);
    if (partner) edit_gesture(ctx, *partner, normalized);
}

LinkInfo link_info(quelm_gui::Ui& ui, const quelm_gui::Response& response,
                   const quelm_core::EditorContext& ctx, const StereoLink* link, std::uint32_t id) {
    LinkInfo info;
    if (!link) return info;
    // Read before the menu is attached, so info describes the link as it stood at that point.
    std::tie(info.linked, info.partner) = link->link_state(ui, ctx, id);
    attach_link_menu(ui, response, ctx, link, id);
    return info;
}

// Call this before rotary_wheel and rotary_drag, which rely on p.value being finite and within
// 0..1. An unknown id leaves info null and steps 0, so the control moves continuously.
RotaryParam rotary_param(quelm_gui::Ui& ui, const quelm_gui::Response& response,
                         const quelm_core::EditorContext& ctx, const StereoLink* link,
                         std::uint32_t id) {
    RotaryParam p;
    p.id = id;
    p.link = link_info(ui, response, ctx, link, id);
    p.value = sanitize_unit(ctx.normalized(id));
    p.info = find_param_info(ui.ctx(), ctx, id);
    p.steps = param_steps(p.info);
    p.fine = ui.input().modifiers.shift;
    return p;
}

void rotary_wheel(const quelm_gui::Ui& ui, const quelm_gui::Response& r,
                  const quelm_core::EditorContext& ctx, RotaryParam& p,
                  const RotaryTuning& tuning) {
    if (!r.hovered) return;
    const float s = wheel_direction(ui);
    if (s == 0.0f) return;
    const float target = wheel_target(p.value, p.steps, p.fine, s);
    // At the end of the range the clamped target equals the value, so turning further sends no
    // empty gesture. The negated comparison also rejects NaN.
    if (!(std::abs(target - p.value) > tuning.wheel_threshold)) return;
    edit_both(ctx, p.id, p.link.partner, target);
    p.value = target;
}

void rotary_drag(quelm_gui::Ui& ui, const quelm_gui::Response& r,
                 const quelm_core::EditorContext& ctx, RotaryParam& p, const RotaryTuning& tuning) {
    auto& gui = ui.ctx();
    const auto& partner = p.link.partner;
    // Combines the Ui, the control's salt and the parameter id, so that drags of different
    // parameters don't share an accumulator.
    const quelm_gui::Id acc_id = ui.id().with(tuning.accumulator_salt).with(p.id);
    if (r.drag_started) {
        ctx.begin_edit(p.id);
        if (partner) ctx.begin_edit(*partner);
        // Starts from the current value, so the control doesn't jump when grabbed.
        gui.insert_temp(acc_id, p.value);
    }
    if (r.dragged) {
        const float dy = r.drag_delta.y;
        const float* stored = gui.temp<float>(acc_id);
        float acc = stored ? *stored : p.value;
        if (std::isfinite(dy)) {
            // The divisor is chosen per movement, so pressing Shift during a drag changes the
            // speed without moving the position. With the default tuning, 15 points upwards add
            // 0.1, or 0.01 when fine.
            const float points = p.fine ? tuning.fine_drag_points : tuning.drag_points;
            // Upward movement has a negative dy and raises the value. Clamping the stored position
            // means that overshoot is forgotten and reversing at an end responds at once.
            acc = std::clamp(acc - dy / points, 0.0f, 1.0f);
        }
        gui.insert_temp(acc_id, acc);
        // The unrounded position is what accumulates, otherwise small movements would be rounded
        // away on a stepped parameter. With 4 steps, a drag from 0.5 stays at 0.5 while acc is 0.6
        // and switches to 0.75 at 0.63.
        const float out = quantize(acc, p.steps);
        if (std::abs(out - p.value) > tuning.drag_threshold) {
            ctx.set_normalized(p.id, out);
            if (partner) ctx.set_normalized(*partner, out);
            p.value = out;
        }
    }
    // Handled after the movement, so a last change in the same pass is written before the gesture
    // closes.
    if (r.drag_released) {
        ctx.end_edit(p.id);
        if (partner) ctx.end_edit(*partner);
        gui.remove_temp<float>(acc_id);
    }
}

float sanitize_unit(double v) {
    // Tested first because clamp passes NaN through.
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

void arc_points(std::vector<quelm_gui::Vec2>& out, quelm_gui::Vec2 centre, float radius,
                float start, float sweep, int segments) {
    out.clear();
    // Leaves out empty and keeps the division below away from zero.
    if (segments < 1) return;
    out.reserve(static_cast<std::size_t>(segments) + 1);
    // The points turn by one fixed step: two sine/cosine pairs per arc
    // instead of one per point (in double, so 64 steps drift far below a
    // thousandth of a point).
    const double step = static_cast<double>(sweep) / segments;
    const double cs = std::cos(step);
    const double sn = std::sin(step);
    double c = std::cos(static_cast<double>(start));
    double s = std::sin(static_cast<double>(start));
    for (int i = 0; i <= segments; ++i) {
        out.push_back(
            {centre.x + radius * static_cast<float>(c), centre.y + radius * static_cast<float>(s)});
        // Angle addition; nc is held back because the line for s still needs the old c.
        const double nc = c * cs - s * sn;
        s = s * cs + c * sn;
        c = nc;
    }
}

float quantize(float position, std::uint64_t steps) {
    if (steps == 0) return position;
    const double n = static_cast<double>(steps);
    // With 4 steps, 0.6 becomes round(2.4) / 4 = 0.5.
    return static_cast<float>(std::round(static_cast<double>(position) * n) / n);
}

float wheel_target(float value, std::uint64_t steps, bool fine, float s) {
    if (steps == 0) {
        return std::clamp(value + s * (fine ? 0.0002f : 0.002f), 0.0f, 1.0f);
    }
    const double n = static_cast<double>(steps);
    // For a stepped parameter fine has no effect. A value off the grid lands on it: 0.3 with 4
    // steps and s = 1 moves to 0.55, and round(2.2) / 4 gives 0.5.
    const double moved = std::clamp(static_cast<double>(value) + s / n, 0.0, 1.0);
    return static_cast<float>(std::round(moved * n) / n);
}

float wheel_direction(const quelm_gui::Ui& ui) {
    const quelm_gui::Vec2 d = ui.input().scroll_delta;
    // The horizontal fallback matters for fine moves, as some platforms deliver a wheel turned
    // with Shift held as horizontal scroll.
    const float v = std::abs(d.y) <= 1e-4f ? d.x : d.y;
    if (!(std::abs(v) > 1e-4f)) return 0.0f;
    return v > 0.0f ? 1.0f : -1.0f;
}

std::string fixed_text(double x, int decimals) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{:.{}f}", x, decimals);
    // Removes the sign only if nothing but zeros and the point follow: -0.004 with 2 decimals
    // prints "0.00", while -0.5 with 1 keeps its minus.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace velmora_gui
