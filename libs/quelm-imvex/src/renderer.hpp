#pragma once

// Private: draws the GUI's primitives with Vulkan. Textures are uploaded
// through staging buffers recorded ahead of the render pass; a freed
// texture lives until the fence of the frame that freed it has signalled,
// since the GPU may still be reading it.

#include "vulkan_device.hpp"

#include <quelm-gui/mesh.hpp>
#include <quelm-gui/texture.hpp>

#include <array>
#include <map>
#include <vector>

namespace quelm_imvex {

class Renderer {
public:
    static constexpr std::uint32_t k_frames_in_flight = 2;

    // `final_layout`: PRESENT_SRC for a swapchain, TRANSFER_SRC for a
    // read-back target.
    Renderer(const VulkanDevice& device, VkFormat format, VkImageLayout final_layout);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    VkRenderPass render_pass() const { return render_pass_; }

    // Waits for the next frame slot's previous use, destroys what that
    // frame retired and opens its command buffer.
    // `label` names the frame's commands ("imvex-frame").
    VkCommandBuffer begin_frame(const char* label = "imvex-frame");
    void update_texture(quelm_gui::TextureId id, const quelm_gui::ImageDelta& delta);
    // Records the pass: clear, then the primitives (physical size, pixels
    // per point).
    void draw(VkFramebuffer framebuffer, std::uint32_t width, std::uint32_t height,
              const quelm_gui::Primitives& primitives, float pixels_per_point,
              std::array<float, 4> clear, const char* pass_label = "imvex");
    // Retires a texture: destroyed once this frame's fence has signalled.
    void free_texture(quelm_gui::TextureId id);
    // Ends and submits the command buffer with the frame's fence.
    void submit(VkSemaphore wait, VkPipelineStageFlags wait_stage, VkSemaphore signal);
    // Waits for every frame in flight.
    void wait_idle();
    // The fence of the frame last submitted.
    VkFence last_fence() const;

    std::size_t texture_count() const { return textures_.size(); }
    // The frame slot begin_frame opened (its fence has been waited).
    std::uint32_t current_slot() const { return current_; }

private:
    struct Texture {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        quelm_gui::TextureOptions options;
    };
    struct Frame {
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        bool submitted = false;
        // Opened by begin_frame and not submitted yet (or never: a frame
        // that failed half-way).
        bool open = false;
        VulkanBuffer vertices;
        VulkanBuffer indices;
        std::vector<VulkanBuffer> staging;
        std::vector<Texture> retired;
    };

    void create_texture(Texture& t, std::uint32_t w, std::uint32_t h,
                        const quelm_gui::TextureOptions& o);
    void destroy_texture(Texture& t);
    void release_retired(Frame& f);
    void destroy_all();
    Frame& frame() { return frames_[current_]; }

    const VulkanDevice& dev_;
    VkDevice device_;
    VkRenderPass render_pass_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkSampler linear_ = VK_NULL_HANDLE;
    VkSampler nearest_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkCommandPool command_pool_ = VK_NULL_HANDLE;
    std::array<Frame, k_frames_in_flight> frames_{};
    std::uint32_t current_ = 0;
    std::uint32_t last_submitted_ = 0;
    bool frame_labelled_ = false;
    std::map<quelm_gui::TextureId, Texture> textures_;
};

}  // namespace quelm_imvex
