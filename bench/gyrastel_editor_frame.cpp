// Prints what one frame of the effect's editor costs:
// - the CPU time of its GUI pass plus tessellation at the defaults, at 100 %
//   zoom (1521 x 975) and 200 % (3042 x 1950), once with the meters at rest
//   and once with every meter moving as while a tone plays (the pots' read-
//   outs, arcs, ladders and level meters change every frame); the target
//   at 100 % is at most 1 ms;
// - the renderer's time per frame for the same frame on the machine's
//   Vulkan device (lavapipe where there is no GPU).

#include "renderer_frame_timing.hpp"

#include "gui/editor_theme.hpp"
#include "gui/editor_ui.hpp"

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/editor_context.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/font.hpp>
#include <velmora-gui/fonts.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using clock_type = std::chrono::steady_clock;

// A host whose meters read `level(id, frame)`; edits are dropped.
quelm_core::EditorContext bench_context(const std::shared_ptr<gyrastel::GyrastelParams>& params,
                                        const bool moving, const int* frame) {
    auto cb = std::make_shared<quelm_core::EditorCallbacks>(
        *quelm_core::EditorContext::offline(params).callbacks());
    cb->get_meter = [moving, frame](std::uint32_t id) {
        if (!moving) return 0.0f;
        const float t = static_cast<float>(*frame) / 60.0f + static_cast<float>(id & 0xff);
        return 0.5f + 0.45f * std::sin(t * 3.0f);
    };
    return quelm_core::EditorContext(cb, params);
}

}  // namespace

int main() {
    for (const bool moving : {false, true}) {
        for (const std::uint32_t percent : {100u, 200u}) {
            auto params = std::make_shared<gyrastel::GyrastelParams>();
            params->zoom_percent = percent;
            int frame = 0;
            const quelm_core::EditorContext ctx = bench_context(params, moving, &frame);
            quelm_gui::GuiContext gui;
            gui.set_visuals(gyrastel::editor_theme().visuals);
            quelm_imvex::build_editor_fonts(gui, velmora_gui::default_font_bytes());
            const float zoom = static_cast<float>(percent) / 100.0f;
            const float w = 1521.0f * zoom;
            const float h = 975.0f * zoom;
            std::vector<double> times;
            quelm_bench::DrawnFrame drawn;
            for (frame = 0; frame < 400; ++frame) {
                quelm_gui::RawInput in;
                const float z = std::max(gui.zoom_factor(), 0.1f);
                in.screen_rect = {{0, 0}, {w / z, h / z}};
                in.time = frame / 60.0;
                in.native_pixels_per_point = 1.0f;
                const auto t0 = clock_type::now();
                auto out = gui.run(std::move(in),
                                   [&](quelm_gui::Ui& root) { gyrastel::editor_ui(root, ctx); });
                drawn.primitives = gui.tessellate(std::move(out.shapes), out.pixels_per_point);
                const auto t1 = clock_type::now();
                for (auto& s : out.textures_delta.set) drawn.textures.set.push_back(std::move(s));
                drawn.pixels_per_point = out.pixels_per_point;
                // The first frames bake fonts and upload the images.
                if (frame >= 40) {
                    times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                }
            }
            std::size_t vertices = 0, commands = 0;
            for (const auto& l : drawn.primitives.lists) {
                vertices += l.vertices.size();
                commands += l.commands.size();
            }
            const quelm_bench::Stats s = quelm_bench::stats(times);
            const std::string label =
                fmt::format("editor at {} %, meters {}", percent, moving ? "moving" : "at rest");
            fmt::print(
                "{}: gui pass + tessellation: mean {:.1f} us, median {:.1f} us, p99 {:.1f} "
                "us ({} vertices, {} draw commands){}\n",
                label, s.mean, s.median, s.p99, vertices, commands,
                percent == 100 ? " [target <= 1000 us]" : "");
            quelm_bench::print_renderer_frame(label.c_str(), drawn, static_cast<std::uint32_t>(w),
                                              static_cast<std::uint32_t>(h));
        }
    }
    return 0;
}
