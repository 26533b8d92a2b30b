// The Vulkan backend of the render thread for an X11 child window: its own
// xcb connection (Xlib is not thread-safe, and its default error handler
// exits the process), a swapchain in a non-sRGB format, recreated on a
// size change or when the surface reports it out of date.

#include <quelm-imvex/render_thread.hpp>

#include "renderer.hpp"
#include "vulkan_device.hpp"

#include <quelm-gui/log.hpp>

#include <spdlog/spdlog.h>

#include <xcb/xcb.h>
// after xcb.h, whose types it uses
#include <vulkan/vulkan_xcb.h>

#include <algorithm>
#include <vector>

namespace quelm_imvex {

namespace {

// Used by init() to choose the swapchain format. With an sRGB attachment the GPU encodes shader
// output on write and blends in linear space, while a UNORM one stores the values as they are
// given.
bool is_srgb(VkFormat f) {
    switch (f) {
        case VK_FORMAT_R8_SRGB:
        case VK_FORMAT_R8G8_SRGB:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_SRGB:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
        case VK_FORMAT_BC1_RGB_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK:
        case VK_FORMAT_BC7_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK:
        case VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK:
        case VK_FORMAT_ASTC_4x4_SRGB_BLOCK:
            return true;
        default:
            return false;
    }
}

// Lifecycle: init() builds everything in dependency order, render() and resize() then work through
// guarded(), and release() undoes it in reverse. `lost_` is shared with whoever called the
// factory. This class sets it but does not clear it, so after one loss render() returns at once.
class WindowBackend final : public RenderBackend {
public:
    // Only stores its arguments; connecting and creating GPU objects wait for init(). X resource
    // ids fit in 32 bits, so the narrowing cast keeps the id whole.
    WindowBackend(std::uint64_t window, std::shared_ptr<std::atomic<bool>> lost)
        : window_(static_cast<xcb_window_t>(window)),
          lost_(std::move(lost)),
          log_(quelm_gui::target_logger("quelm_imvex::renderer")) {}
    // An earlier explicit release() is harmless here: it leaves `device_` and `connection_` null,
    // and both blocks are then skipped.
    ~WindowBackend() override { release(); }

    // Returns false on failure without undoing anything: whatever was built stays in the members,
    // and release() frees it. The order matters, because the surface needs the connection, the
    // renderer needs the surface's format, and the swapchain's framebuffers need the renderer's
    // render pass.
    bool init(std::uint32_t width, std::uint32_t height) override {
        try {
            if (window_ == 0) return false;
            connection_ = xcb_connect(nullptr, nullptr);
            // xcb reports a failed connect through an error state on a non-null object. That
            // object must still be passed to xcb_disconnect, which release() does because
            // `connection_` is already set.
            if (!connection_ || xcb_connection_has_error(connection_)) return false;
            // The surface is made from inside create() because the adapter is chosen by whether it
            // can present to it. `device_` is not assigned yet while this runs, so the lambda must
            // use the instance it is handed.
            device_ = VulkanDevice::create("quelm-imvex", true, [this](VkInstance instance) {
                VkXcbSurfaceCreateInfoKHR ci{};
                ci.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
                ci.connection = connection_;
                ci.window = window_;
                VkSurfaceKHR surface = VK_NULL_HANDLE;
                if (vkCreateXcbSurfaceKHR(instance, &ci, nullptr, &surface) != VK_SUCCESS)
                    return VkSurfaceKHR{};
                return surface;
            });
            // The usual Vulkan two-step: the first call with a null array gets the count, the
            // second fills the array.
            std::uint32_t n = 0;
            vkGetPhysicalDeviceSurfaceFormatsKHR(device_->physical(), device_->surface(), &n,
                                                 nullptr);
            std::vector<VkSurfaceFormatKHR> formats(n);
            vkGetPhysicalDeviceSurfaceFormatsKHR(device_->physical(), device_->surface(), &n,
                                                 formats.data());
            if (formats.empty()) return false;
            // The first format is the fallback if all of them are sRGB. Given B8G8R8A8_SRGB
            // followed by B8G8R8A8_UNORM, the loop replaces it with the second.
            surface_format_ = formats.front();
            for (const auto& f : formats) {
                if (!is_srgb(f.format)) {
                    surface_format_ = f;
                    break;
                }
            }
            // The format is fixed here for the life of the renderer. create_swapchain() uses the
            // same `surface_format_` each time, which keeps new framebuffers compatible with this
            // render pass.
            renderer_ = std::make_unique<Renderer>(*device_, surface_format_.format,
                                                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
            // Acquire semaphores go by frame slot, not by image: one must be handed to
            // vkAcquireNextImageKHR before the image index is known.
            for (auto& sem : acquired_) {
                VkSemaphoreCreateInfo sci{};
                sci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
                vk_check(vkCreateSemaphore(device_->device(), &sci, nullptr, &sem),
                         "vkCreateSemaphore");
            }
            width_ = std::min(width, max_side());
            height_ = std::min(height, max_side());
            create_swapchain();
            return true;
        } catch (const VulkanError& e) {
            log_->error("imvex gpux uncaptured error: {}", e.what);
            return false;
        }
    }

    // Without a device, before init() or after release(), there is no limit to ask for and a fixed
    // 16384 is returned.
    std::uint32_t max_side() const override {
        return device_ ? device_->max_texture_side() : 16384;
    }

    void resize(std::uint32_t width, std::uint32_t height) override {
        // An unchanged size is skipped because recreation waits for the queue to go idle. With no
        // chain, even the same size goes on to try building one.
        if (width == width_ && height == height_ && swapchain_) return;
        width_ = width;
        height_ = height;
        guarded([&] { create_swapchain(); });
    }

    // One frame: upload textures, acquire an image, draw, free textures, submit, present. The
    // uploads and frees are carried out even if no image could be acquired, since later frames may
    // rely on them.
    void render(RenderFrame& frame) override {
        // The acquire load pairs with the release store in report_lost().
        if (lost_->load(std::memory_order_acquire) || !renderer_)
            return;  // nothing draws after loss
        guarded([&] {
            renderer_->begin_frame();
            for (const auto& [id, delta] : frame.uploads) renderer_->update_texture(id, delta);
            std::uint32_t image = 0;
            // The slot is read after begin_frame(), so the semaphore goes with the frame now being
            // recorded.
            VkSemaphore acquired = acquired_[renderer_->current_slot()];
            // A missing chain is treated like an outdated one, so a failed or postponed creation
            // is tried again on the next frame. UINT64_MAX means the acquire waits with no
            // timeout.
            VkResult r = swapchain_
                             ? vkAcquireNextImageKHR(device_->device(), swapchain_, UINT64_MAX,
                                                     acquired, VK_NULL_HANDLE, &image)
                             : VK_ERROR_OUT_OF_DATE_KHR;
            // A suboptimal acquire still hands over an image and signals the semaphore, so the
            // frame must be drawn and presented. Recreation waits until after the present.
            const bool have_image = r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR;
            if (have_image) {
                renderer_->draw(framebuffers_[image], extent_.width, extent_.height,
                                frame.primitives, frame.pixels_per_point, {0.0f, 0.0f, 0.0f, 1.0f});
            }
            // Frees follow the draw because this frame's primitives may still refer to those
            // textures.
            for (const auto id : frame.frees) renderer_->free_texture(id);
            if (!have_image) {
                // No image: the uploads still go through, the drawing is dropped.
                renderer_->submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
                check_loss(r, "vkAcquireNextImageKHR");
                if (r == VK_ERROR_OUT_OF_DATE_KHR) create_swapchain();
                return;
            }
            // The wait covers only the colour output stage, so earlier stages may run before the
            // image is ready. The signalled semaphore belongs to the image, not the slot: getting
            // an image back from acquire shows that its previous present has finished with that
            // semaphore, while a frame fence shows no such thing.
            renderer_->submit(acquired, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                              rendered_[image]);
            VkPresentInfoKHR pi{};
            pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
            pi.waitSemaphoreCount = 1;
            pi.pWaitSemaphores = &rendered_[image];
            pi.swapchainCount = 1;
            pi.pSwapchains = &swapchain_;
            pi.pImageIndices = &image;
            const VkResult pr = vkQueuePresentKHR(device_->queue(), &pi);
            // `r` is tested as well as `pr`, to catch up on a recreation put off when the acquire
            // was suboptimal.
            if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_SUBOPTIMAL_KHR ||
                r == VK_SUBOPTIMAL_KHR) {
                create_swapchain();
            } else {
                check_loss(pr, "vkQueuePresentKHR");
            }
        });
    }

    // The GPU must be idle before anything is destroyed. The renderer and swapchain objects need a
    // live device, and the surface was made from the xcb connection, so the connection goes last.
    void release() override {
        if (device_) {
            vkDeviceWaitIdle(device_->device());
            renderer_.reset();
            destroy_swapchain(true);
            for (auto& sem : acquired_) {
                if (sem) vkDestroySemaphore(device_->device(), sem, nullptr);
                sem = VK_NULL_HANDLE;
            }
            device_.reset();  // surface before instance, inside
        }
        if (connection_) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
    }

private:
    // Keeps a VulkanError from leaving the render thread's calls. A lost device or surface sets
    // the shared flag and stops drawing; other Vulkan errors are logged and later frames carry on.
    // Exceptions of other types pass through.
    template <class F>
    void guarded(F&& f) {
        try {
            f();
        } catch (const VulkanError& e) {
            if (e.result == VK_ERROR_DEVICE_LOST || e.result == VK_ERROR_SURFACE_LOST_KHR) {
                report_lost(e.result, e.what);
            } else {
                log_->error("imvex gpux uncaptured error: {}", e.what);
            }
        }
    }

    // For results that are examined rather than passed to vk_check. Vulkan errors are negative;
    // positive codes such as VK_SUBOPTIMAL_KHR are statuses and are ignored here.
    void check_loss(VkResult r, const char* call) {
        if (r == VK_ERROR_DEVICE_LOST || r == VK_ERROR_SURFACE_LOST_KHR) {
            report_lost(r, call);
        } else if (r < 0) {
            log_->error("imvex gpux uncaptured error: {} failed: {}", call, vk_result_text(r));
        }
    }

    void report_lost(VkResult r, const std::string& message) {
        lost_->store(true, std::memory_order_release);
        log_->warn("imvex gpux device lost: {} - {}", vk_result_text(r), message);
    }

    // The caller must make sure the GPU is done with these objects. Framebuffers go before the
    // views they refer to, and views before the chain, which owns the images themselves.
    void destroy_swapchain(bool also_chain) {
        VkDevice d = device_->device();
        for (auto fb : framebuffers_) vkDestroyFramebuffer(d, fb, nullptr);
        framebuffers_.clear();
        for (auto v : views_) vkDestroyImageView(d, v, nullptr);
        views_.clear();
        for (auto s : rendered_) vkDestroySemaphore(d, s, nullptr);
        rendered_.clear();
        if (also_chain && swapchain_) {
            vkDestroySwapchainKHR(d, swapchain_, nullptr);
            swapchain_ = VK_NULL_HANDLE;
        }
    }

    // Builds the new chain while the old one still exists, then swaps them. Throws VulkanError on
    // failure, so callers run inside guarded() or init()'s try block. The renderer must already
    // exist.
    void create_swapchain() {
        VkDevice d = device_->device();
        // The old chain's per-image semaphores, views and framebuffers go
        // below, and they may still be in use: the frame fences cover the
        // command buffers only, while the present of the last frame still
        // waits on its semaphore and no fence tells when that wait is done.
        // Only an idle queue does. Recreation is rare, so a full wait costs
        // nothing that matters; the renderer then retires its frames.
        vk_check(vkQueueWaitIdle(device_->queue()), "vkQueueWaitIdle");
        renderer_->wait_idle();
        VkSurfaceCapabilitiesKHR caps;
        vk_check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_->physical(), device_->surface(),
                                                           &caps),
                 "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
        VkExtent2D extent{std::max<std::uint32_t>(1, width_), std::max<std::uint32_t>(1, height_)};
        // A width of 0xFFFFFFFF means the surface takes its size from the swapchain, so the
        // requested size is used. Otherwise the surface dictates it: a request for 800x600 on a
        // window now 810x600 gives 810x600.
        if (caps.currentExtent.width != 0xFFFFFFFFu) extent = caps.currentExtent;
        extent.width =
            std::clamp(extent.width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height =
            std::clamp(extent.height, caps.minImageExtent.height, caps.maxImageExtent.height);
        if (extent.width == 0 || extent.height == 0) return;  // minimised: keep the old chain
        std::uint32_t n = 0;
        vkGetPhysicalDeviceSurfacePresentModesKHR(device_->physical(), device_->surface(), &n,
                                                  nullptr);
        std::vector<VkPresentModeKHR> modes(n);
        vkGetPhysicalDeviceSurfacePresentModesKHR(device_->physical(), device_->surface(), &n,
                                                  modes.data());
        // FIFO is the one mode Vulkan guarantees. Immediate, then mailbox, are preferred because
        // presenting in them does not queue frames up behind the vertical blank.
        VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
        for (const auto want : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR}) {
            if (std::find(modes.begin(), modes.end(), want) != modes.end()) {
                mode = want;
                break;
            }
        }
        // A maxImageCount of 0 means no upper limit. A minimum of 2 with no limit gives 3, a
        // minimum of 4 gives 4, and a maximum of 2 gives 2.
        std::uint32_t count = std::max<std::uint32_t>(3, caps.minImageCount);
        if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
        VkSwapchainCreateInfoKHR ci{};
        ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        ci.surface = device_->surface();
        ci.minImageCount = count;
        ci.imageFormat = surface_format_.format;
        ci.imageColorSpace = surface_format_.colorSpace;
        ci.imageExtent = extent;
        ci.imageArrayLayers = 1;
        ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        ci.preTransform = caps.currentTransform;
        ci.compositeAlpha = (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                                ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                                : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        ci.presentMode = mode;
        ci.clipped = VK_TRUE;
        // Passing the old chain retires it but does not destroy it, hence the destroy_swapchain()
        // call below. On the first call this is null, which is allowed. If creation throws, the
        // members still hold the old handles for release() to free.
        ci.oldSwapchain = swapchain_;
        VkSwapchainKHR chain = VK_NULL_HANDLE;
        vk_check(vkCreateSwapchainKHR(d, &ci, nullptr, &chain), "vkCreateSwapchainKHR");
        destroy_swapchain(true);
        swapchain_ = chain;
        // render() draws with this extent, so it must match the size of the framebuffers made
        // below.
        extent_ = extent;
        vk_check(vkGetSwapchainImagesKHR(d, swapchain_, &n, nullptr), "vkGetSwapchainImagesKHR");
        std::vector<VkImage> images(n);
        vk_check(vkGetSwapchainImagesKHR(d, swapchain_, &n, images.data()),
                 "vkGetSwapchainImagesKHR");
        // Views, framebuffers and semaphores are pushed in image order, so the index from acquire
        // selects the matching entries. Each is stored as soon as it is made, so that
        // destroy_swapchain() can free a partial set after a throw.
        for (VkImage img : images) {
            VkImageViewCreateInfo vci{};
            vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            vci.image = img;
            vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
            vci.format = surface_format_.format;
            vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView view = VK_NULL_HANDLE;
            vk_check(vkCreateImageView(d, &vci, nullptr, &view), "vkCreateImageView");
            views_.push_back(view);
            VkFramebufferCreateInfo fci{};
            fci.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
            fci.renderPass = renderer_->render_pass();
            fci.attachmentCount = 1;
            fci.pAttachments = &view;
            fci.width = extent.width;
            fci.height = extent.height;
            fci.layers = 1;
            VkFramebuffer fb = VK_NULL_HANDLE;
            vk_check(vkCreateFramebuffer(d, &fci, nullptr, &fb), "vkCreateFramebuffer");
            framebuffers_.push_back(fb);
            VkSemaphoreCreateInfo sci{};
            sci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            VkSemaphore sem = VK_NULL_HANDLE;
            vk_check(vkCreateSemaphore(d, &sci, nullptr, &sem), "vkCreateSemaphore");
            rendered_.push_back(sem);
        }
    }

    xcb_window_t window_;
    std::shared_ptr<std::atomic<bool>> lost_;
    std::shared_ptr<spdlog::logger> log_;
    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<VulkanDevice> device_;
    std::unique_ptr<Renderer> renderer_;
    VkSurfaceFormatKHR surface_format_{};
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    // The size the chain really has, which can differ from the requested `width_` and `height_`.
    VkExtent2D extent_{};
    std::uint32_t width_ = 1;
    std::uint32_t height_ = 1;
    std::vector<VkImageView> views_;
    std::vector<VkFramebuffer> framebuffers_;
    std::vector<VkSemaphore> rendered_;
    VkSemaphore acquired_[Renderer::k_frames_in_flight] = {};
};

}  // namespace

// Captures only the window id, so the factory can run after this function has returned. Each call
// gives a separate backend, which opens no connection until its init().
RenderBackendFactory vulkan_window_backend(std::uint64_t x11_window) {
    return [x11_window](std::shared_ptr<std::atomic<bool>> lost) -> std::unique_ptr<RenderBackend> {
        return std::make_unique<WindowBackend>(x11_window, std::move(lost));
    };
}

}  // namespace quelm_imvex
