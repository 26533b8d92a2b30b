#pragma once
// The renderer's time per frame on the machine's Vulkan device (lavapipe
// where there is no GPU), offscreen at a physical size: buffer update, the
// render pass and the wait for its fence, that is the render thread's work
// per frame without the present. Shared by the editor benchmarks.

#include "frame_stats.hpp"
#include "renderer.hpp"
#include "vulkan_device.hpp"

#include <quelm-gui/gui_context.hpp>

#include <fmt/format.h>

#include <chrono>
#include <vector>

namespace quelm_bench {

// One tessellated frame with every texture it draws with.
struct DrawnFrame {
    quelm_gui::Primitives primitives;
    quelm_gui::TexturesDelta textures;
    float pixels_per_point = 1.0f;
};

// Draws `frame` 60 times into a w x h RGBA8 image and prints the figures
// under `label`; prints a line instead when there is no device.
inline void print_renderer_frame(const char* label, const DrawnFrame& frame, std::uint32_t w,
                                 std::uint32_t h) {
    using clock_type = std::chrono::steady_clock;
    try {
        auto dev = quelm_imvex::VulkanDevice::create("quelm-bench", false, {});
        quelm_imvex::Renderer renderer(*dev, VK_FORMAT_R8G8B8A8_UNORM,
                                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkDevice d = dev->device();
        const VkImageCreateInfo ici = quelm_imvex::rgba8_image_info(
            w, h, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        VkImage image = VK_NULL_HANDLE;
        quelm_imvex::vk_check(vkCreateImage(d, &ici, nullptr, &image), "vkCreateImage");
        VkDeviceMemory mem = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        quelm_imvex::bind_rgba8_image(*dev, image, mem, view);
        VkFramebufferCreateInfo fci{};
        fci.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fci.renderPass = renderer.render_pass();
        fci.attachmentCount = 1;
        fci.pAttachments = &view;
        fci.width = w;
        fci.height = h;
        fci.layers = 1;
        VkFramebuffer fb = VK_NULL_HANDLE;
        vkCreateFramebuffer(d, &fci, nullptr, &fb);
        const float ppp = frame.pixels_per_point;
        renderer.begin_frame();
        for (const auto& [id, delta] : frame.textures.set) renderer.update_texture(id, delta);
        renderer.draw(fb, w, h, frame.primitives, ppp, {0.12f, 0.12f, 0.14f, 1.0f});
        renderer.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
        renderer.wait_idle();
        std::vector<double> gpu;
        for (int i = 0; i < 60; ++i) {
            const auto t0 = clock_type::now();
            renderer.begin_frame();
            renderer.draw(fb, w, h, frame.primitives, ppp, {0.12f, 0.12f, 0.14f, 1.0f});
            renderer.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
            const VkFence fence = renderer.last_fence();
            vkWaitForFences(d, 1, &fence, VK_TRUE, UINT64_MAX);
            gpu.push_back(
                std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
        }
        renderer.wait_idle();
        const Stats g = stats(gpu);
        fmt::print(
            "{}: renderer frame on '{}', {}x{} px: mean {:.2f} ms, median {:.2f} ms, p99 "
            "{:.2f} ms\n",
            label, dev->properties().deviceName, w, h, g.mean, g.median, g.p99);
        vkDestroyFramebuffer(d, fb, nullptr);
        vkDestroyImageView(d, view, nullptr);
        vkDestroyImage(d, image, nullptr);
        vkFreeMemory(d, mem, nullptr);
    } catch (const quelm_imvex::VulkanError& e) {
        fmt::print("{}: renderer frame: no Vulkan device ({})\n", label, e.what);
    }
}

}  // namespace quelm_bench
