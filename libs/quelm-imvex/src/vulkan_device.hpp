#pragma once

// Private: a Vulkan instance, adapter, device and queue. Any adapter is
// accepted, the software one (lavapipe) included; hardware is preferred.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quelm_imvex {

// Thrown by the Vulkan helpers; the render thread and the screenshot catch
// it at their edges.
struct VulkanError {
    std::string what;
    VkResult result = VK_SUCCESS;
};

std::string vk_result_text(VkResult r);
// Throws VulkanError when r is an error.
void vk_check(VkResult r, const char* call);

// The description of a w x h RGBA8 image, one mip level, one sample,
// optimal tiling, undefined initial layout: what textures and the
// screenshot's target have in common; `usage` tells them apart.
VkImageCreateInfo rgba8_image_info(std::uint32_t w, std::uint32_t h, VkImageUsageFlags usage);

class VulkanDevice {
public:
    // `with_surface`: the instance gets the xcb surface extensions and the
    // device the swapchain extension. `make_surface` (may be empty) builds
    // the surface the adapter must be able to present to.
    static std::unique_ptr<VulkanDevice> create(
        const char* label, bool with_surface,
        const std::function<VkSurfaceKHR(VkInstance)>& make_surface);
    ~VulkanDevice();
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;

    VkInstance instance() const { return instance_; }
    VkPhysicalDevice physical() const { return physical_; }
    VkDevice device() const { return device_; }
    VkQueue queue() const { return queue_; }
    std::uint32_t queue_family() const { return queue_family_; }
    VkSurfaceKHR surface() const { return surface_; }
    const VkPhysicalDeviceProperties& properties() const { return properties_; }
    std::uint32_t max_texture_side() const { return properties_.limits.maxImageDimension2D; }

    std::uint32_t memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags flags) const;

    // Debug labels for GPU captures and layer messages; no-ops when the
    // debug-utils extension is absent.
    void name_object(VkObjectType type, std::uint64_t handle, const char* name) const;
    void begin_label(VkCommandBuffer cmd, const char* label) const;
    void end_label(VkCommandBuffer cmd) const;

private:
    VulkanDevice() = default;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    PFN_vkSetDebugUtilsObjectNameEXT set_name_ = nullptr;
    PFN_vkCmdBeginDebugUtilsLabelEXT begin_label_ = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT end_label_ = nullptr;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t queue_family_ = 0;
    VkPhysicalDeviceProperties properties_{};
    VkPhysicalDeviceMemoryProperties memory_{};
};

// The rest of an image made from `rgba8_image_info`: device-local memory
// bound to it and a colour view of it, written into `memory` and `view` as
// each is made, so the caller's clean-up frees whatever a failure left.
void bind_rgba8_image(const VulkanDevice& dev, VkImage image, VkDeviceMemory& memory,
                      VkImageView& view);

// A buffer with its own memory (the GUI's buffers are few and small).
struct VulkanBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;

    static VulkanBuffer create(const VulkanDevice& dev, VkDeviceSize size, VkBufferUsageFlags usage,
                               VkMemoryPropertyFlags flags, bool map);
    void destroy(VkDevice device);
};

}  // namespace quelm_imvex
