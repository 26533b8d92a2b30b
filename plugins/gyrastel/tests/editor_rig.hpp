#pragma once

// Drives the effect's editor through its GUI context the way the editor
// window does (input in points, the logical size over the zoom), with a
// host that records every edit gesture and keeps resize requests in one
// packed cell that it takes at the next frame, as the standalone window
// does.

#include "gui/editor_ui.hpp"
#include "gui/size_rules.hpp"

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/editor_context.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gyrastel_test {

struct Gesture {
    char kind;  // 'b' begin, 's' set, 'e' end
    std::uint32_t id;
    double value;
    friend bool operator==(const Gesture&, const Gesture&) = default;
};

class EditorRig {
public:
    explicit EditorRig(std::uint32_t width = 1521, std::uint32_t height = 975)
        : params(std::make_shared<gyrastel::GyrastelParams>()), width_(width), height_(height) {
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        cb->begin_edit = [this](std::uint32_t id) { gestures.push_back({'b', id, 0.0}); };
        cb->set_param = [this](std::uint32_t id, double v) {
            gestures.push_back({'s', id, v});
            params->set_normalized(id, v);
        };
        cb->end_edit = [this](std::uint32_t id) { gestures.push_back({'e', id, 0.0}); };
        cb->request_resize = [this](std::uint32_t w, std::uint32_t h) {
            resize_cell.store((std::uint64_t{w} << 32) | h);
            return true;
        };
        cb->get_param = [this](std::uint32_t id) {
            return params->get_normalized(id).value_or(0.0);
        };
        cb->get_param_plain = [this](std::uint32_t id) {
            return params->get_plain(id).value_or(0.0);
        };
        cb->format_param = [this](std::uint32_t id) {
            return params->format_value(id, params->get_plain(id).value_or(0.0)).value_or("");
        };
        cb->get_meter = [this](std::uint32_t id) {
            const auto it = meters.find(id);
            return it == meters.end() ? 0.0f : it->second;
        };
        cb->get_state = [] { return std::vector<std::uint8_t>{}; };
        cb->set_state = [](std::vector<std::uint8_t>&&) {};
        cb->transport = [] { return quelm_core::offline_transport(); };
        context.emplace(cb, params);
        gui.set_visuals(gyrastel::editor_theme().visuals);
    }

    // One frame with `events` (points); the host first takes a pending
    // resize, as its window does at the start of a frame.
    gyrastel::EditorFrame frame(std::vector<quelm_gui::Event> events = {}) {
        if (const std::uint64_t packed = resize_cell.exchange(0); packed != 0) {
            width_ = static_cast<std::uint32_t>(packed >> 32);
            height_ = static_cast<std::uint32_t>(packed & 0xffffffffu);
        }
        quelm_gui::RawInput input;
        const float z = std::max(gui.zoom_factor(), 0.1f);
        input.screen_rect = {{0, 0},
                             {static_cast<float>(width_) / z, static_cast<float>(height_) / z}};
        time_ += 1.0 / 60.0;
        input.time = time_;
        input.events = std::move(events);
        input.native_pixels_per_point = 1.0f;
        gyrastel::EditorFrame f;
        last_output = gui.run(std::move(input), [&](quelm_gui::Ui& root) {
            f = gyrastel::editor_frame(root, *context);
        });
        return f;
    }

    // Frames until nothing more is asked for (fonts baked, zoom applied).
    gyrastel::EditorFrame settle(int frames = 4) {
        gyrastel::EditorFrame f;
        for (int i = 0; i < frames; ++i) f = frame();
        return f;
    }

    gyrastel::EditorFrame move_to(quelm_gui::Vec2 p) {
        return frame({quelm_gui::events::PointerMoved{p}});
    }
    gyrastel::EditorFrame press(quelm_gui::Vec2 p, bool down,
                                quelm_gui::PointerButton b = quelm_gui::PointerButton::primary) {
        return frame({quelm_gui::events::PointerButtonEvent{p, b, down, {}}});
    }
    // A click: move there, press, release, in frames of their own.
    gyrastel::EditorFrame click(quelm_gui::Vec2 p) {
        move_to(p);
        press(p, true);
        press(p, false);
        return frame();
    }
    // A press at `from`, moves in `steps` to `to`, release.
    gyrastel::EditorFrame drag(quelm_gui::Vec2 from, quelm_gui::Vec2 to, int steps = 8) {
        move_to(from);
        press(from, true);
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            move_to(from + (to - from) * t);
        }
        press(to, false);
        return frame();
    }
    // Types `text` into the field a click opened and presses Enter (the
    // field takes the keyboard a frame after it opens).
    gyrastel::EditorFrame type(const std::string& text) {
        frame();
        frame({quelm_gui::events::Text{text}});
        frame({quelm_gui::events::KeyEvent{quelm_gui::Key::enter, true, false, {}}});
        frame({quelm_gui::events::KeyEvent{quelm_gui::Key::enter, false, false, {}}});
        return frame();
    }

    quelm_core::EditorSize size() const { return {width_, height_}; }
    void set_size(std::uint32_t w, std::uint32_t h) {
        width_ = w;
        height_ = h;
    }
    // The ids of the parameters whose value was set, in order.
    std::vector<std::uint32_t> set_ids() const {
        std::vector<std::uint32_t> ids;
        for (const auto& g : gestures) {
            if (g.kind == 's') ids.push_back(g.id);
        }
        return ids;
    }

    std::shared_ptr<gyrastel::GyrastelParams> params;
    std::optional<quelm_core::EditorContext> context;
    quelm_gui::GuiContext gui;
    std::vector<Gesture> gestures;
    std::map<std::uint32_t, float> meters;
    std::atomic<std::uint64_t> resize_cell{0};
    quelm_gui::FullOutput last_output;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    double time_ = 0.0;
};

}  // namespace gyrastel_test
