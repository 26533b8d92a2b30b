/*
 * Renders an editor UI to an RGBA image in memory, with no window involved. It runs the UI for a
 * few passes in a fresh GUI context, gathers the texture changes of all of them and tessellates
 * only the last pass's shapes. A Vulkan device without a surface then draws these into an image,
 * copies that to a buffer the CPU can map, and the rows are packed into the result. A side that
 * comes out as zero, one beyond the device limit, or a VulkanError yields nullopt.
 */
#include <quelm-imvex/screenshot.hpp>

#include "renderer.hpp"
#include "vulkan_device.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/log.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/font.hpp>
#include <quelm-imvex/theme.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quelm_imvex {

namespace {

// Scales a side and drops the fraction: 401 at 1.25 is 501.25 and gives 501.
std::uint32_t truncate_side(std::uint32_t logical, float scale) {
    const float v = static_cast<float>(logical) * scale;
    if (!(v > 0.0f)) return 0;  // also NaN
    // Converting an out-of-range float to an integer is undefined, so it saturates here. As a
    // float the literal is 4294967296, and the next float below it still fits.
    if (v >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

// The GPU objects of one capture; released in reverse order on every path.
struct Target {
    VkDevice device = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VulkanBuffer readback;
    // The view goes before its image and the image before its memory. Null handles are skipped, so
    // a capture that failed half-way frees just what it had made.
    ~Target() {
        if (device == VK_NULL_HANDLE) return;
        readback.destroy(device);
        if (framebuffer) vkDestroyFramebuffer(device, framebuffer, nullptr);
        if (view) vkDestroyImageView(device, view, nullptr);
        if (image) vkDestroyImage(device, image, nullptr);
        if (memory) vkFreeMemory(device, memory, nullptr);
    }
};

}  // namespace

std::optional<quelm_core::EditorImage> capture_screenshot(
    const quelm_core::EditorContext& context, std::uint32_t width, std::uint32_t height,
    float scale, std::optional<std::span<const std::uint8_t>> font,
    const std::optional<quelm_gui::Visuals>& theme, GuardedEditorUi& ui) {
    quelm_gui::GuiContext gui;
    gui.set_visuals(theme ? *theme : default_theme());
    if (font) build_editor_fonts(gui, *font);

    quelm_gui::TexturesDelta textures;
    quelm_gui::FullOutput last;
    // Each pass can build on what the one before left in the context, such as the zoom factor the
    // UI chose.
    constexpr int k_passes = 3;
    for (int pass = 0; pass < k_passes; ++pass) {
        quelm_gui::RawInput input;
        // In points, as the window gives it: the logical size over the zoom
        // the UI chose in the passes before.
        const float zoom = std::max(gui.zoom_factor(), 0.1f);
        // 800 logical units at zoom 2 make a screen 400 points wide. The floor of 0.1 on the zoom
        // keeps a zero from dividing.
        input.screen_rect = {{0.0f, 0.0f},
                             {static_cast<float>(width) / zoom, static_cast<float>(height) / zoom}};
        // Time is derived from the pass number (0, 1/60, 2/60 s) and not read from a clock.
        input.time = pass / 60.0;
        input.predicted_dt = 1.0f / 60.0f;
        input.focused = true;
        input.native_pixels_per_point = scale;
        quelm_gui::FullOutput out = gui.run(std::move(input), [&](quelm_gui::Ui& root) {
            ui.with([&](EditorUi& editor_ui) { editor_ui.ui(root, context); });
        });
        // Changes from every pass are kept in order: a texture sent in the first pass may not be
        // sent again, and the last pass's shapes can still use it.
        for (auto& s : out.textures_delta.set) textures.set.push_back(std::move(s));
        for (auto f : out.textures_delta.free) textures.free.push_back(f);
        last = std::move(out);
    }
    const float ppp = last.pixels_per_point;
    const quelm_gui::Primitives primitives = gui.tessellate(std::move(last.shapes), ppp);

    // The pixel size follows the logical size and scale alone, while the zoom only alters the
    // layout: 800 x 600 at 1.5 gives 1200 x 900 at any zoom.
    const std::uint32_t pw = truncate_side(width, scale);
    const std::uint32_t ph = truncate_side(height, scale);
    if (pw == 0 || ph == 0) return std::nullopt;

    try {
        auto dev = VulkanDevice::create("quelm-imvex-screenshot", false, {});
        // An oversized capture is refused, not clamped as the render thread does with a window, so
        // a returned image has the size that was asked for.
        if (pw > dev->max_texture_side() || ph > dev->max_texture_side()) return std::nullopt;
        const VkDevice device = dev->device();
        Renderer renderer(*dev, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        // Declared after the device and the renderer, so it is destroyed before both.
        Target t;
        // Set before the first object is made, because the destructor does nothing while the
        // device is null.
        t.device = device;
        const VkImageCreateInfo ici = rgba8_image_info(
            pw, ph, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        vk_check(vkCreateImage(device, &ici, nullptr, &t.image), "vkCreateImage");
        dev->name_object(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(t.image),
                         "screenshot-target");
        bind_rgba8_image(*dev, t.image, t.memory, t.view);
        VkFramebufferCreateInfo fci{};
        fci.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fci.renderPass = renderer.render_pass();
        fci.attachmentCount = 1;
        fci.pAttachments = &t.view;
        fci.width = pw;
        fci.height = ph;
        fci.layers = 1;
        vk_check(vkCreateFramebuffer(device, &fci, nullptr, &t.framebuffer), "vkCreateFramebuffer");

        const std::uint64_t row = std::uint64_t{pw} * 4;
        // Rounds a row up to a multiple of 256 bytes: 501 pixels are 2004 bytes and become 2048,
        // while 64 pixels are 256 and stay so.
        const std::uint64_t padded_row = (row + 255) / 256 * 256;
        // Host-coherent memory lets the CPU read the copy without an explicit invalidate.
        t.readback = VulkanBuffer::create(
            *dev, padded_row * ph, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, false);
        dev->name_object(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(t.readback.buffer),
                         "screenshot-readback");

        VkCommandBuffer cmd = renderer.begin_frame("screenshot-frame");
        // Uploads must be recorded before draw opens the render pass, since Vulkan does not allow
        // buffer-to-image copies inside one.
        for (const auto& [id, delta] : textures.set) renderer.update_texture(id, delta);
        renderer.draw(t.framebuffer, pw, ph, primitives, ppp, {0.12f, 0.12f, 0.14f, 1.0f},
                      "screenshot-imvex");
        VkBufferImageCopy copy{};
        // Vulkan counts this in texels, not bytes: a padded row of 2048 bytes is 512.
        copy.bufferRowLength = static_cast<std::uint32_t>(padded_row / 4);
        copy.bufferImageHeight = ph;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {pw, ph, 1};
        // The render pass has already moved the image to this layout: it is the final layout given
        // to the Renderer above.
        vkCmdCopyImageToBuffer(cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               t.readback.buffer, 1, &copy);
        // Waiting for the fence does not by itself make the copy visible to the CPU; this barrier
        // to the host stage does.
        VkBufferMemoryBarrier bb{};
        bb.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        bb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        bb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        bb.srcQueueFamilyIndex = bb.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        bb.buffer = t.readback.buffer;
        bb.size = VK_WHOLE_SIZE;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                             nullptr, 1, &bb, 0, nullptr);
        renderer.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
        const VkFence fence = renderer.last_fence();
        vk_check(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");

        void* mapped = nullptr;
        vk_check(vkMapMemory(device, t.readback.memory, 0, VK_WHOLE_SIZE, 0, &mapped),
                 "vkMapMemory");
        quelm_core::EditorImage image;
        image.width = pw;
        image.height = ph;
        image.pixels.resize(static_cast<std::size_t>(row) * ph);
        // Drops the padding: with 501 pixels, row 1 is read at byte 2048 and written at byte 2004.
        for (std::uint32_t y = 0; y < ph; ++y) {
            std::memcpy(image.pixels.data() + y * row,
                        static_cast<const std::uint8_t*>(mapped) + y * padded_row,
                        static_cast<std::size_t>(row));
        }
        vkUnmapMemory(device, t.readback.memory);
        // Freed only after the frame is drawn, since its primitives may use a texture that one of
        // the passes released.
        for (const auto id : textures.free) renderer.free_texture(id);
        renderer.wait_idle();
        return image;
    } catch (const VulkanError& e) {
        quelm_gui::target_logger("quelm_imvex::renderer")
            ->error("imvex screenshot failed: {}", e.what);
        return std::nullopt;
    }
}

}  // namespace quelm_imvex
