// Prints what the widget kit's assets cost once per GUI context (an
// editor window's first frame):
// - decoding each embedded PNG (median of 15 runs);
// - building the texture sets on the CPU (UiTextures::load in a fresh
//   context: eleven decodes, premultiplication, queued uploads);
// - uploading those textures on the machine's Vulkan device (lavapipe
//   where there is no GPU) until the upload's fence signals;
// - the bytes the uploads hold.

#include "renderer.hpp"
#include "vulkan_device.hpp"

#include <velmora-gui/textures.hpp>

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    using velmora_gui::EmbeddedImage;
    const std::pair<EmbeddedImage, const char*> images[] = {
        {EmbeddedImage::pot_l1, "pot layer 1"},
        {EmbeddedImage::pot_l2, "pot layer 2"},
        {EmbeddedImage::pot_l3, "pot layer 3"},
        {EmbeddedImage::pot_l4, "pot layer 4"},
        {EmbeddedImage::pot_l5, "pot layer 5"},
        {EmbeddedImage::pot_l8, "pot layer 8"},
        {EmbeddedImage::toggle_top, "toggle top"},
        {EmbeddedImage::toggle_middle, "toggle middle"},
        {EmbeddedImage::toggle_bottom, "toggle bottom"},
        {EmbeddedImage::rotating_layer_a, "rotating layer A"},
        {EmbeddedImage::rotating_layer_b, "rotating layer B"},
        {EmbeddedImage::panel_background, "panel background"},
    };
    double decode_total = 0;
    for (const auto& [image, name] : images) {
        std::vector<double> t;
        std::uint32_t w = 0, h = 0;
        for (int i = 0; i < 15; ++i) {
            const auto t0 = clock_type::now();
            const auto img = velmora_gui::decode_embedded_png(velmora_gui::embedded_png(image));
            t.push_back(ms_since(t0));
            w = img.width;
            h = img.height;
        }
        decode_total += median(t);
        fmt::print("decode {:<17} {:>4}x{:<4} {:>8} bytes png: median {:.3f} ms\n", name, w, h,
                   velmora_gui::embedded_png(image).size(), median(t));
    }
    fmt::print("decode all twelve: {:.2f} ms\n", decode_total);

    // The texture sets of a fresh context, as an editor's first frame
    // builds them.
    std::vector<double> build;
    quelm_gui::TexturesDelta delta;
    for (int i = 0; i < 9; ++i) {
        quelm_gui::GuiContext ctx;
        const auto t0 = clock_type::now();
        const auto set =
            velmora_gui::UiTextures::load(ctx, "gyrastel:bg", velmora_gui::panel_background_png());
        build.push_back(ms_since(t0));
        quelm_gui::RawInput in;
        in.screen_rect = {{0, 0}, {1521, 975}};
        auto out = ctx.run(std::move(in), [](quelm_gui::Ui&) {});
        if (i == 0) delta = std::move(out.textures_delta);
    }
    // Everything the first pass uploads: the ten textures and the font
    // atlas.
    std::size_t bytes = 0;
    for (const auto& [id, d] : delta.set) bytes += d.image.pixels.size() * 4;
    fmt::print(
        "UiTextures::load in a fresh context (decode + premultiply + queue): median {:.2f} ms\n",
        median(build));

    try {
        auto dev = quelm_imvex::VulkanDevice::create("velmora-gui-assets-bench", false, {});
        std::vector<double> gpu;
        for (int i = 0; i < 9; ++i) {
            quelm_imvex::Renderer renderer(*dev, VK_FORMAT_R8G8B8A8_UNORM,
                                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            const auto t0 = clock_type::now();
            renderer.begin_frame();
            for (const auto& [id, d] : delta.set) renderer.update_texture(id, d);
            renderer.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
            renderer.wait_idle();
            gpu.push_back(ms_since(t0));
        }
        fmt::print(
            "upload of {} textures ({:.1f} MiB of pixels, the font atlas among them) on '{}': "
            "median "
            "{:.2f} ms\n",
            delta.set.size(), static_cast<double>(bytes) / (1024.0 * 1024.0),
            dev->properties().deviceName, median(gpu));
        fmt::print("one-time asset cost per GUI context: {:.2f} ms\n", median(build) + median(gpu));
    } catch (const quelm_imvex::VulkanError& e) {
        fmt::print("upload: no Vulkan device ({})\n", e.what);
    }
    return 0;
}
