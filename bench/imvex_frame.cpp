// Prints what one editor frame costs:
// - the CPU time of a GUI pass plus tessellation for a busy test UI (400
//   rectangles, 80 texts in two families at three sizes, 40 textured quads)
//   at the design size 1521 x 975, scale 1 and 2;
// - the time the renderer takes per frame on the machine's Vulkan device
//   (lavapipe where there is no GPU): buffer update, the render pass and
//   waiting for its fence, offscreen at the physical size. This is the
//   render thread's work per frame without the present.

#include "renderer_frame_timing.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/font.hpp>
#include <quelm-imvex/theme.hpp>

#include <fmt/format.h>


#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Reads the font in one go and reports no failure: if the file can't be opened, the stream
// iterator starts at its end and the returned vector is empty.
std::vector<std::uint8_t> read_font() {
    std::ifstream in("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf",
                     std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Draws the same layout on every call; only the label numbers depend on `frame`. Positions come
// from multiples taken modulo a bound, so runs are repeatable without a random generator.
void busy_ui(quelm_gui::Ui& root, quelm_gui::TextureId texture, int frame) {
    using namespace quelm_gui;
    const Painter p = root.painter();
    p.rect_filled(root.max_rect(), 0.0f, Color32::from_rgb(31, 31, 36));
    for (int i = 0; i < 400; ++i) {
        // 1480 is 40 times 37, so x repeats after 40 steps and the rectangles stand in 40 columns,
        // while y differs for all 400. The largest x + 30 and y + 20 are 1473 and 959, inside the
        // 1521 x 975 screen.
        const float x = static_cast<float>((i * 37) % 1480);
        const float y = static_cast<float>((i * 53) % 940);
        // The red channel wraps at 256, so i = 300 gives 44. Alpha 200 leaves the rectangles
        // translucent where they overlap.
        p.rect_filled(Rect{{x, y}, {x + 30, y + 20}}, static_cast<float>(i % 3) * 2.0f,
                      Color32::from_rgba_unmultiplied(static_cast<std::uint8_t>(i), 120, 200, 200));
    }
    for (int i = 0; i < 80; ++i) {
        // Size follows i % 3 and family i % 2, so any six consecutive labels cover every pairing
        // of the three sizes with the two families.
        const float size = i % 3 == 0 ? 11.0f : i % 3 == 1 ? 14.0f : 20.0f;
        const FontFamily fam = i % 2 ? FontFamily::proportional() : FontFamily::named("mono");
        // The number changes from frame to frame, so a label's string differs from the one before
        // it and repeats only after 100 frames. Frame 120 with i = 30 shows -10.
        p.text(Vec2{static_cast<float>((i * 91) % 1400), static_cast<float>((i * 29) % 950)},
               Align2::left_top(), fmt::format("Threshold {} dB", frame % 100 - i),
               FontId{size, fam}, Color32::white);
    }
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>((i * 113) % 1450);
        const float y = static_cast<float>((i * 71) % 900);
        p.image(texture, Rect{{x, y}, {x + 64, y + 64}}, Rect{{0, 0}, {1, 1}}, Color32::white);
    }
}

}  // namespace

int main() {
    const std::vector<std::uint8_t> font = read_font();
    for (const float scale : {1.0f, 2.0f}) {
        quelm_gui::GuiContext gui;
        gui.set_visuals(quelm_imvex::default_theme());
        auto defs = quelm_imvex::editor_font_definitions(font);
        defs.families[quelm_gui::FontFamily::named("mono")] = {quelm_gui::k_builtin_font_name};
        gui.set_fonts(defs);
        std::vector<quelm_gui::Color32> px(64 * 64, quelm_gui::Color32::from_rgb(200, 100, 50));
        quelm_gui::ColorImage img{64, 64, px};
        auto tex = gui.load_texture("bench", img, {});
        std::vector<double> times;
        std::size_t vertices = 0, indices = 0, commands = 0;
        quelm_gui::Primitives last;
        for (int frame = 0; frame < 520; ++frame) {
            quelm_gui::RawInput in;
            in.screen_rect = {{0, 0}, {1521, 975}};
            in.time = frame / 60.0;
            in.native_pixels_per_point = scale;
            const auto t0 = clock_type::now();
            auto out = gui.run(std::move(in),
                               [&](quelm_gui::Ui& root) { busy_ui(root, tex.id(), frame); });
            last = gui.tessellate(std::move(out.shapes), out.pixels_per_point);
            const auto t1 = clock_type::now();
            if (frame >= 20)
                times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        for (const auto& l : last.lists) {
            vertices += l.vertices.size();
            indices += l.indices.size();
            commands += l.commands.size();
        }
        const quelm_bench::Stats s = quelm_bench::stats(times);
        fmt::print(
            "gui pass + tessellation, 1521x975 pt, scale {:.1f}: mean {:.1f} us, median {:.1f} us, "
            "p99 {:.1f} us "
            "({} vertices, {} indices, {} draw commands)\n",
            scale, s.mean, s.median, s.p99, vertices, indices, commands);

        // The renderer on the device, offscreen, at the physical size, with
        // the textures the pass used: the font atlas and the quad image,
        // uploaded by the passes of a fresh context.
        quelm_gui::GuiContext g2;
        g2.set_fonts(defs);
        auto tex2 = g2.load_texture("bench", img, {});
        quelm_gui::FullOutput o2;
        quelm_bench::DrawnFrame drawn;
        for (int i = 0; i < 3; ++i) {
            quelm_gui::RawInput in;
            in.screen_rect = {{0, 0}, {1521, 975}};
            in.native_pixels_per_point = scale;
            o2 = g2.run(std::move(in), [&](quelm_gui::Ui& root) { busy_ui(root, tex2.id(), i); });
            for (auto& su : o2.textures_delta.set) drawn.textures.set.push_back(std::move(su));
        }
        drawn.primitives = g2.tessellate(std::move(o2.shapes), o2.pixels_per_point);
        drawn.pixels_per_point = o2.pixels_per_point;
        quelm_bench::print_renderer_frame("test UI", drawn,
                                          static_cast<std::uint32_t>(1521 * scale),
                                          static_cast<std::uint32_t>(975 * scale));
    }
    return 0;
}
