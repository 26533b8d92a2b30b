#pragma once
// A host for the widget tests: the effect's real parameter set behind an
// editor context that records every begin, set and end, settable meter
// readings, and a driver that feeds a GUI context pointer and wheel events
// pass by pass as the editor window does.

#include <velmora-gui/stereo_link.hpp>

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/editor_context.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora_gui_test {

// Three of the effect's link rows, over its real parameter ids.
inline constexpr std::uint32_t k_stereo_link_mode = 0xF4DFCC;
inline constexpr velmora_gui::LinkRow k_test_rows[] = {
    {"Input Gain", "Input", 0x2D31A9, 0x2D2837, 0xCE0677},
    {"Feed Mix", "Input", 0x8F62A3, 0x8F5F7D, 0xA2F227},
    {"Knee Mode", "Dynamics", 0x10C13B, 0x10A4E5, 0xEF1F11},
};

inline velmora_gui::TableStereoLink test_link() {
    return velmora_gui::TableStereoLink(k_test_rows, k_stereo_link_mode);
}

struct Call {
    char kind = 0;  // 'b' begin, 's' set, 'e' end
    std::uint32_t id = 0;
    double value = 0.0;
    friend bool operator==(const Call&, const Call&) = default;
};

class TestHost {
public:
    TestHost() : params(std::make_shared<gyrastel::GyrastelParams>()) {
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        cb->begin_edit = [this](std::uint32_t id) { calls.push_back({'b', id, 0.0}); };
        cb->set_param = [this](std::uint32_t id, double v) {
            calls.push_back({'s', id, v});
            if (std::isfinite(v)) params->set_normalized(id, v);
        };
        cb->end_edit = [this](std::uint32_t id) { calls.push_back({'e', id, 0.0}); };
        cb->request_resize = [](std::uint32_t, std::uint32_t) { return false; };
        cb->get_param = [this](std::uint32_t id) {
            if (auto o = overrides.find(id); o != overrides.end()) return o->second;
            return params->get_normalized(id).value_or(0.0);
        };
        cb->get_param_plain = [this](std::uint32_t id) {
            return params->get_plain(id).value_or(0.0);
        };
        cb->format_param = [this](std::uint32_t id) {
            return params->format_value(id, params->get_plain(id).value_or(0.0)).value_or("");
        };
        cb->get_meter = [this](std::uint32_t id) {
            auto it = meters.find(id);
            return it == meters.end() ? 0.0f : it->second;
        };
        cb->get_state = [] { return std::vector<std::uint8_t>{}; };
        cb->set_state = [](std::vector<std::uint8_t>&&) {};
        cb->transport = [] { return quelm_core::offline_transport(); };
        ctx = std::make_unique<quelm_core::EditorContext>(cb, params);
    }

    double value(std::uint32_t id) const { return params->get_normalized(id).value_or(-1.0); }
    void set(std::uint32_t id, double v) { params->set_normalized(id, v); }

    // The calls on one id, in order.
    std::vector<Call> calls_on(std::uint32_t id) const {
        std::vector<Call> out;
        for (const auto& c : calls) {
            if (c.id == id) out.push_back(c);
        }
        return out;
    }
    // Whether the calls on `id` form whole gestures: each begin is followed
    // by sets only and then its end, and no call stands outside a gesture.
    bool gestures_are_whole(std::uint32_t id) const {
        bool open = false;
        for (const auto& c : calls_on(id)) {
            if (c.kind == 'b') {
                if (open) return false;
                open = true;
            } else if (c.kind == 'e') {
                if (!open) return false;
                open = false;
            } else if (!open) {
                return false;
            }
        }
        return !open;
    }
    int count(char kind, std::uint32_t id) const {
        int n = 0;
        for (const auto& c : calls) n += c.kind == kind && c.id == id;
        return n;
    }

    std::shared_ptr<gyrastel::GyrastelParams> params;
    std::unique_ptr<quelm_core::EditorContext> ctx;
    std::vector<Call> calls;
    std::map<std::uint32_t, float> meters;
    // Normalized readings that bypass the parameter set (non-finite values).
    std::map<std::uint32_t, double> overrides;
};

// Runs passes of one UI function over a GUI context as the editor window
// does: every pass that the toolkit asks for right away is served.
class Driver {
public:
    explicit Driver(std::function<void(quelm_gui::Ui&)> ui, quelm_gui::Vec2 size = {400, 300})
        : ui_(std::move(ui)), size_(size) {
        for (int i = 0; i < 3; ++i) pass({});
    }
    quelm_gui::FullOutput pass(std::vector<quelm_gui::Event> events,
                               quelm_gui::Modifiers modifiers = {}) {
        modifiers_ = modifiers;
        auto out = run(std::move(events));
        for (int i = 0; i < 6 && (out.repaint_delay == 0.0 || ctx.has_requested_repaint()); ++i) {
            out = run({});
        }
        return out;
    }
    // One pass only, with no settling passes after it.
    quelm_gui::FullOutput single(std::vector<quelm_gui::Event> events) {
        return run(std::move(events));
    }

    void move(quelm_gui::Vec2 p, quelm_gui::Modifiers m = {}) {
        pass({quelm_gui::events::PointerMoved{p}}, m);
    }
    void press(quelm_gui::Vec2 p, quelm_gui::Modifiers m = {}) {
        pass({quelm_gui::events::PointerButtonEvent{p, quelm_gui::PointerButton::primary, true, m}},
             m);
    }
    void release(quelm_gui::Vec2 p, quelm_gui::Modifiers m = {}) {
        pass(
            {quelm_gui::events::PointerButtonEvent{p, quelm_gui::PointerButton::primary, false, m}},
            m);
    }
    void click(quelm_gui::Vec2 p, quelm_gui::PointerButton b = quelm_gui::PointerButton::primary) {
        move(p);
        pass({quelm_gui::events::PointerButtonEvent{p, b, true, {}},
              quelm_gui::events::PointerButtonEvent{p, b, false, {}}});
    }
    // A drag from `from` by `by`, in `steps` equal moves, one pass each.
    void drag(quelm_gui::Vec2 from, quelm_gui::Vec2 by, int steps = 1,
              quelm_gui::Modifiers m = {}) {
        move(from, m);
        press(from, m);
        for (int i = 1; i <= steps; ++i)
            move(from + by * (static_cast<float>(i) / static_cast<float>(steps)), m);
        release(from + by, m);
    }
    void wheel(quelm_gui::Vec2 at, quelm_gui::Vec2 delta, quelm_gui::Modifiers m = {}) {
        move(at, m);
        single({quelm_gui::events::Wheel{delta, m}});
    }

    quelm_gui::GuiContext ctx;

private:
    quelm_gui::FullOutput run(std::vector<quelm_gui::Event> events) {
        quelm_gui::RawInput in;
        in.screen_rect = {{0, 0}, size_};
        in.time = t_ += 0.02;
        in.modifiers = modifiers_;
        in.events = std::move(events);
        return ctx.run(std::move(in), ui_);
    }
    std::function<void(quelm_gui::Ui&)> ui_;
    quelm_gui::Vec2 size_;
    quelm_gui::Modifiers modifiers_;
    double t_ = 0.0;
};

// A test-case name made of the letters and digits of a description.
inline std::string case_name(std::string text) {
    for (auto& ch : text) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return text;
}

// Whether every vertex of a pass's tessellated output is finite.
inline bool all_vertices_finite(const quelm_gui::Primitives& p) {
    for (const auto& list : p.lists) {
        for (const auto& v : list.vertices) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) ||
                !std::isfinite(v.v))
                return false;
        }
    }
    return true;
}

}  // namespace velmora_gui_test
