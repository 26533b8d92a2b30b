/*
 * Draws GUI primitives with Vulkan through one pipeline and a ring of frame slots, each with its
 * own command buffer, fence and vertex and index buffers. A frame goes begin_frame, texture
 * updates, draw, texture frees, submit; they all record into or retire onto the current slot, and
 * submit moves on to the next. Nothing the GPU may still read is destroyed at once: replaced
 * textures and staging buffers wait in the slot's lists until its fence has signalled. A frame
 * that fails before its submit leaves its slot open, which begin_frame detects and cleans up.
 */
#include "renderer.hpp"

#include <gui_frag.spv.h>
#include <gui_vert.spv.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quelm_imvex {

namespace {

VkShaderModule make_module(VkDevice device, const std::uint32_t* code, std::size_t bytes) {
    VkShaderModuleCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants this size in bytes, although the code is addressed as 32-bit words.
    ci.codeSize = bytes;
    ci.pCode = code;
    VkShaderModule m = VK_NULL_HANDLE;
    vk_check(vkCreateShaderModule(device, &ci, nullptr, &m), "vkCreateShaderModule");
    return m;
}

VkSampler make_sampler(VkDevice device, VkFilter filter) {
    VkSamplerCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    ci.magFilter = filter;
    ci.minFilter = filter;
    ci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = ci.addressModeV = ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // Sampling stays on the base level, the one level that the uploads and barriers here touch.
    ci.maxLod = 0.0f;
    VkSampler s = VK_NULL_HANDLE;
    vk_check(vkCreateSampler(device, &ci, nullptr, &s), "vkCreateSampler");
    return s;
}

// Records a layout change together with the memory dependency it needs, for the first mip level
// and layer of a color image. Queue ownership stays as it is.
void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkAccessFlags src_access, VkAccessFlags dst_access,
                   VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcAccessMask = src_access;
    b.dstAccessMask = dst_access;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

}  // namespace

// Builds the objects in dependency order: render pass and layouts before the pipeline, pools
// before what is allocated from them. A constructor that throws does not get its destructor run,
// so the catch calls destroy_all, which tests these handles before destroying them.
Renderer::Renderer(const VulkanDevice& device, VkFormat format, VkImageLayout final_layout)
    : dev_(device), device_(device.device()) {
    try {
        VkAttachmentDescription att{};
        att.format = format;
        att.samples = VK_SAMPLE_COUNT_1_BIT;
        att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        att.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        att.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Undefined lets the driver discard the old contents, which is fine because the pass
        // clears the target on load.
        att.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        att.finalLayout = final_layout;
        VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription sub{};
        sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        sub.colorAttachmentCount = 1;
        sub.pColorAttachments = &ref;
        std::array<VkSubpassDependency, 2> deps{};
        // Makes texture uploads visible to the fragment shader and orders this pass after earlier
        // color output. The color output stage in the source mask also lets a semaphore wait at
        // that stage hold back the layout transition.
        deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        deps[0].dstSubpass = 0;
        deps[0].srcStageMask =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
        deps[0].dstStageMask =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
        deps[0].srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT;
        // Finishes the color writes before a later transfer reads the image, for instance to copy
        // it out.
        deps[1].srcSubpass = 0;
        deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
        deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        deps[1].dstStageMask =
            VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
        deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        deps[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        VkRenderPassCreateInfo rpci{};
        rpci.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        rpci.attachmentCount = 1;
        rpci.pAttachments = &att;
        rpci.subpassCount = 1;
        rpci.pSubpasses = &sub;
        rpci.dependencyCount = static_cast<std::uint32_t>(deps.size());
        rpci.pDependencies = deps.data();
        vk_check(vkCreateRenderPass(device_, &rpci, nullptr, &render_pass_), "vkCreateRenderPass");

        // One combined image and sampler per set, so switching textures in draw takes a single
        // descriptor bind.
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = 0;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo dslci{};
        dslci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        dslci.bindingCount = 1;
        dslci.pBindings = &binding;
        vk_check(vkCreateDescriptorSetLayout(device_, &dslci, nullptr, &set_layout_),
                 "vkCreateDescriptorSetLayout");

        // 16 bytes are the four floats that draw pushes: a scale and an offset for x and y.
        VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, 16};
        VkPipelineLayoutCreateInfo plci{};
        plci.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        plci.setLayoutCount = 1;
        plci.pSetLayouts = &set_layout_;
        plci.pushConstantRangeCount = 1;
        plci.pPushConstantRanges = &push;
        vk_check(vkCreatePipelineLayout(device_, &plci, nullptr, &pipeline_layout_),
                 "vkCreatePipelineLayout");

        // sizeof gives the full byte count only because the SPIR-V symbols are arrays; with
        // pointers it would give the pointer size.
        VkShaderModule vs = make_module(device_, k_gui_vert_spirv, sizeof(k_gui_vert_spirv));
        VkShaderModule fs = make_module(device_, k_gui_frag_spirv, sizeof(k_gui_frag_spirv));
        std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
        stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                     nullptr,
                     0,
                     VK_SHADER_STAGE_VERTEX_BIT,
                     vs,
                     "main",
                     nullptr};
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                     nullptr,
                     0,
                     VK_SHADER_STAGE_FRAGMENT_BIT,
                     fs,
                     "main",
                     nullptr};
        VkVertexInputBindingDescription vb{0, sizeof(quelm_gui::Vertex),
                                           VK_VERTEX_INPUT_RATE_VERTEX};
        // The offsets 0, 8 and 16 follow two pairs of 4-byte floats and then four bytes that the
        // shader sees as 0 to 1. They must stay in step with the layout of quelm_gui::Vertex and
        // with the shader's input locations.
        std::array<VkVertexInputAttributeDescription, 3> va{{
            {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
            {1, 0, VK_FORMAT_R32G32_SFLOAT, 8},
            {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 16},
        }};
        VkPipelineVertexInputStateCreateInfo vi{};
        vi.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &vb;
        vi.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(va.size());
        vi.pVertexAttributeDescriptions = va.data();
        VkPipelineInputAssemblyStateCreateInfo ia{};
        ia.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo vp{};
        vp.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        // The counts are given without any rectangles, since viewport and scissor are dynamic and
        // set while recording.
        vp.viewportCount = 1;
        vp.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo rs{};
        rs.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        rs.polygonMode = VK_POLYGON_MODE_FILL;
        // Triangles of either winding are drawn, so the primitives need not keep a consistent one.
        rs.cullMode = VK_CULL_MODE_NONE;
        rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        rs.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo ms{};
        ms.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend{};
        blend.blendEnable = VK_TRUE;
        // Premultiplied alpha: the source already carries its coverage.
        blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        // Half-covered white arrives as 0.5 in all four channels; over a color of 0.2 it gives 0.5
        // + 0.2 * (1 - 0.5) = 0.6. Alpha uses the same factors, so an opaque target stays opaque:
        // 0.5 + 1 * 0.5 = 1.
        blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.colorBlendOp = VK_BLEND_OP_ADD;
        blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.alphaBlendOp = VK_BLEND_OP_ADD;
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                               VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo cb{};
        cb.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        cb.attachmentCount = 1;
        cb.pAttachments = &blend;
        // Keeps the target size out of the pipeline, so a resize does not force a rebuild.
        std::array<VkDynamicState, 2> dyn{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo ds{};
        ds.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        ds.dynamicStateCount = static_cast<std::uint32_t>(dyn.size());
        ds.pDynamicStates = dyn.data();
        VkGraphicsPipelineCreateInfo gp{};
        gp.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        gp.stageCount = static_cast<std::uint32_t>(stages.size());
        gp.pStages = stages.data();
        gp.pVertexInputState = &vi;
        gp.pInputAssemblyState = &ia;
        gp.pViewportState = &vp;
        gp.pRasterizationState = &rs;
        gp.pMultisampleState = &ms;
        gp.pColorBlendState = &cb;
        gp.pDynamicState = &ds;
        gp.layout = pipeline_layout_;
        gp.renderPass = render_pass_;
        // The result is kept unchecked until both shader modules are gone, so a failure here does
        // not leak them; a pipeline no longer needs its modules once creation returns.
        const VkResult pr =
            vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &gp, nullptr, &pipeline_);
        vkDestroyShaderModule(device_, vs, nullptr);
        vkDestroyShaderModule(device_, fs, nullptr);
        vk_check(pr, "vkCreateGraphicsPipelines");

        linear_ = make_sampler(device_, VK_FILTER_LINEAR);
        nearest_ = make_sampler(device_, VK_FILTER_NEAREST);

        // Each texture takes one set, and a retired texture keeps its set until it is released, so
        // live and retired textures together are limited to 4096.
        VkDescriptorPoolSize ps{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4096};
        VkDescriptorPoolCreateInfo dpci{};
        dpci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        // Without this flag destroy_texture could not hand back single sets.
        dpci.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        dpci.maxSets = 4096;
        dpci.poolSizeCount = 1;
        dpci.pPoolSizes = &ps;
        vk_check(vkCreateDescriptorPool(device_, &dpci, nullptr, &pool_), "vkCreateDescriptorPool");

        VkCommandPoolCreateInfo cpci{};
        cpci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Lets begin_frame reset one slot's command buffer without touching those of the other
        // slots.
        cpci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        cpci.queueFamilyIndex = dev_.queue_family();
        vk_check(vkCreateCommandPool(device_, &cpci, nullptr, &command_pool_),
                 "vkCreateCommandPool");
        for (auto& f : frames_) {
            VkCommandBufferAllocateInfo cbai{};
            cbai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
            cbai.commandPool = command_pool_;
            cbai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            cbai.commandBufferCount = 1;
            vk_check(vkAllocateCommandBuffers(device_, &cbai, &f.cmd), "vkAllocateCommandBuffers");
            // The fence starts unsignalled. That cannot hang the first frame, because begin_frame
            // waits on it only when the slot is marked submitted.
            VkFenceCreateInfo fci{};
            fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            vk_check(vkCreateFence(device_, &fci, nullptr, &f.fence), "vkCreateFence");
        }
    } catch (...) {
        destroy_all();
        throw;
    }
}

Renderer::~Renderer() {
    destroy_all();
}

// Also cleans up a half-built renderer after the constructor fails. Waiting for the device first
// means the lists can be released without checking fences, and clearing device_ at the end makes a
// second call return at once.
void Renderer::destroy_all() {
    if (device_ == VK_NULL_HANDLE) return;
    vkDeviceWaitIdle(device_);
    for (auto& f : frames_) {
        release_retired(f);
        f.vertices.destroy(device_);
        f.indices.destroy(device_);
        if (f.fence) vkDestroyFence(device_, f.fence, nullptr);
        f.fence = VK_NULL_HANDLE;
        f.cmd = VK_NULL_HANDLE;  // freed with the pool
    }
    // Must come before the descriptor pool is destroyed, since destroy_texture frees its set back
    // into that pool.
    for (auto& [id, t] : textures_) destroy_texture(t);
    textures_.clear();
    if (command_pool_) vkDestroyCommandPool(device_, command_pool_, nullptr);
    if (pool_) vkDestroyDescriptorPool(device_, pool_, nullptr);
    if (linear_) vkDestroySampler(device_, linear_, nullptr);
    if (nearest_) vkDestroySampler(device_, nearest_, nullptr);
    if (pipeline_) vkDestroyPipeline(device_, pipeline_, nullptr);
    if (pipeline_layout_) vkDestroyPipelineLayout(device_, pipeline_layout_, nullptr);
    if (set_layout_) vkDestroyDescriptorSetLayout(device_, set_layout_, nullptr);
    if (render_pass_) vkDestroyRenderPass(device_, render_pass_, nullptr);
    device_ = VK_NULL_HANDLE;
}

// The caller must know that the GPU has finished with these objects, through the slot's fence,
// wait_idle or a device-wide wait.
void Renderer::release_retired(Frame& f) {
    for (auto& b : f.staging) b.destroy(device_);
    f.staging.clear();
    for (auto& t : f.retired) destroy_texture(t);
    f.retired.clear();
}

// Opens the current slot for recording. The wait is for the slot's own previous submission, one
// full turn of the ring ago, so the CPU stalls only when the GPU has fallen that far behind.
VkCommandBuffer Renderer::begin_frame(const char* label) {
    Frame& f = frame();
    if (f.submitted) {
        vk_check(vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
        f.submitted = false;
    } else if (f.open) {
        // The slot's last frame failed before its submit: what it retired
        // (textures the frames before it drew with, their staging) has no
        // fence of its own yet, so wait for every frame still in flight.
        wait_idle();
    }
    // Still needed after wait_idle, which releases submitted slots only and so leaves the lists of
    // this abandoned one alone.
    release_retired(f);
    // Set before the calls that can fail, so that a failure from here on leaves the slot
    // recognisable as abandoned.
    f.open = true;
    vk_check(vkResetCommandBuffer(f.cmd, 0), "vkResetCommandBuffer");
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vk_check(vkBeginCommandBuffer(f.cmd, &bi), "vkBeginCommandBuffer");
    dev_.begin_label(f.cmd, label);
    frame_labelled_ = true;
    return f.cmd;
}

// Stores each handle in t as soon as it exists, so that after a failure the caller can pass the
// partly built texture to destroy_texture.
void Renderer::create_texture(Texture& t, std::uint32_t w, std::uint32_t h,
                              const quelm_gui::TextureOptions& o) {
    t.width = w;
    t.height = h;
    t.options = o;
    const VkImageCreateInfo ici =
        rgba8_image_info(w, h, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    vk_check(vkCreateImage(device_, &ici, nullptr, &t.image), "vkCreateImage");
    bind_rgba8_image(dev_, t.image, t.memory, t.view);
    VkDescriptorSetAllocateInfo dsai{};
    dsai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    dsai.descriptorPool = pool_;
    dsai.descriptorSetCount = 1;
    dsai.pSetLayouts = &set_layout_;
    vk_check(vkAllocateDescriptorSets(device_, &dsai, &t.set), "vkAllocateDescriptorSets");
    VkDescriptorImageInfo dii{};
    // The magnification option alone picks the sampler, which then serves minification too.
    dii.sampler = o.magnification == quelm_gui::TextureFilter::nearest ? nearest_ : linear_;
    dii.imageView = t.view;
    // This is the layout at draw time, not now: the new image is still undefined until
    // update_texture's closing barrier brings it there.
    dii.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet w2{};
    w2.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w2.dstSet = t.set;
    w2.dstBinding = 0;
    w2.descriptorCount = 1;
    w2.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w2.pImageInfo = &dii;
    vkUpdateDescriptorSets(device_, 1, &w2, 0, nullptr);
}

// Frees in reverse order of use: set, view, image, then memory. Null handles are skipped, so a
// partly built texture is accepted, and the reset at the end means no stale handle remains in t.
void Renderer::destroy_texture(Texture& t) {
    if (t.set) vkFreeDescriptorSets(device_, pool_, 1, &t.set);
    if (t.view) vkDestroyImageView(device_, t.view, nullptr);
    if (t.image) vkDestroyImage(device_, t.image, nullptr);
    if (t.memory) vkFreeMemory(device_, t.memory, nullptr);
    t = Texture{};
}

// Uploads a whole image or a patch by recording a copy into the open frame, so it needs
// begin_frame first and must precede the draw that uses the pixels. Input that does not fit is
// dropped without an error. A patch keeps the texture's size and sampler; delta.options matters
// only for a whole image.
void Renderer::update_texture(quelm_gui::TextureId id, const quelm_gui::ImageDelta& delta) {
    const auto& img = delta.image;
    if (img.width == 0 || img.height == 0 ||
        img.pixels.size() != std::size_t{img.width} * img.height)
        return;
    const std::uint32_t max_side = dev_.max_texture_side();
    Frame& f = frame();
    auto it = textures_.find(id);
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    bool fresh = false;
    if (delta.pos) {
        if (it == textures_.end()) return;  // a patch of an unknown texture
        x = delta.pos->first;
        y = delta.pos->second;
        if (x + img.width > it->second.width || y + img.height > it->second.height) return;
    } else {
        if (img.width > max_side || img.height > max_side) return;
        if (it != textures_.end()) {
            // Frames in flight may still sample the old image, so its handles move to this slot's
            // list. Erasing the map entry destroys nothing on the GPU.
            f.retired.push_back(it->second);
            textures_.erase(it);
        }
        Texture t;
        try {
            create_texture(t, img.width, img.height, delta.options);
        } catch (...) {
            // t is not in the map yet, so nothing else would release what was created before the
            // failure.
            destroy_texture(t);
            throw;
        }
        it = textures_.emplace(id, t).first;
        fresh = true;
    }
    // Four bytes per pixel: a 256 by 64 image takes 65536 bytes.
    const VkDeviceSize bytes = VkDeviceSize{img.width} * img.height * 4;
    VulkanBuffer staging = VulkanBuffer::create(
        dev_, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    static_assert(sizeof(quelm_gui::Color32) == 4);
    std::memcpy(staging.mapped, img.pixels.data(), static_cast<std::size_t>(bytes));
    // The copy runs only after submit, so the staging buffer has to outlive this call; the slot
    // holds it until the fence has signalled.
    f.staging.push_back(staging);
    const Texture& t = it->second;
    // A new image has no earlier readers and no contents to keep. A patched one must name its real
    // layout, or the pixels outside the patch could be lost, and must wait for fragment shaders of
    // earlier frames to finish reading.
    image_barrier(f.cmd, t.image,
                  fresh ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, fresh ? 0 : VK_ACCESS_SHADER_READ_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT,
                  fresh ? VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT : VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                  VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The row length and image height left at zero tell Vulkan that the staging rows are tightly
    // packed.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
    region.imageExtent = {img.width, img.height, 1};
    vkCmdCopyBufferToImage(f.cmd, staging.buffer, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    // Makes the copied pixels visible to the fragment shader and restores the layout that the
    // descriptor set names.
    image_barrier(f.cmd, t.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                  VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Packs all lists into the slot's two buffers and draws them in one render pass. With nothing to
// draw the pass still runs, so the target is cleared and reaches its final layout. Make one
// non-empty call per frame: the buffers are filled from the start and not read until submit, so a
// second call would overwrite the first one's data.
void Renderer::draw(VkFramebuffer framebuffer, std::uint32_t width, std::uint32_t height,
                    const quelm_gui::Primitives& primitives, float pixels_per_point,
                    std::array<float, 4> clear, const char* pass_label) {
    Frame& f = frame();
    std::size_t vcount = 0;
    std::size_t icount = 0;
    for (const auto& l : primitives.lists) {
        vcount += l.vertices.size();
        icount += l.indices.size();
    }
    // Buffers grow and never shrink. The old one can be destroyed at once because begin_frame has
    // already waited for this slot's last submission. Sizes double from 64 KiB: a need of 200000
    // bytes gives 262144.
    const auto ensure = [&](VulkanBuffer& b, VkDeviceSize need, VkBufferUsageFlags usage) {
        if (b.size >= need) return;
        b.destroy(device_);
        VkDeviceSize size = 1 << 16;
        while (size < need) size *= 2;
        b = VulkanBuffer::create(
            dev_, size, usage,
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    };
    if (vcount > 0 && icount > 0) {
        ensure(f.vertices, vcount * sizeof(quelm_gui::Vertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        ensure(f.indices, icount * sizeof(std::uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        auto* vdst = static_cast<quelm_gui::Vertex*>(f.vertices.mapped);
        auto* idst = static_cast<std::uint32_t*>(f.indices.mapped);
        for (const auto& l : primitives.lists) {
            // Lists are laid end to end while their indices stay relative to their own list; the
            // bases added at the draw call make up for that.
            std::memcpy(static_cast<void*>(vdst), l.vertices.data(),
                        l.vertices.size() * sizeof(quelm_gui::Vertex));
            std::memcpy(idst, l.indices.data(), l.indices.size() * sizeof(std::uint32_t));
            vdst += l.vertices.size();
            idst += l.indices.size();
        }
    }

    VkClearValue cv{};
    std::memcpy(cv.color.float32, clear.data(), sizeof(float) * 4);
    VkRenderPassBeginInfo rpbi{};
    rpbi.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rpbi.renderPass = render_pass_;
    rpbi.framebuffer = framebuffer;
    rpbi.renderArea = {{0, 0}, {width, height}};
    rpbi.clearValueCount = 1;
    rpbi.pClearValues = &cv;
    dev_.begin_label(f.cmd, pass_label);
    vkCmdBeginRenderPass(f.cmd, &rpbi, VK_SUBPASS_CONTENTS_INLINE);
    if (vcount > 0 && icount > 0) {
        vkCmdBindPipeline(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
        VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                            0.0f, 1.0f};
        vkCmdSetViewport(f.cmd, 0, 1, &viewport);
        // Zero, negative, infinite and NaN scales fall back to 1, so they cannot spoil the
        // transform or the scissors.
        const float ppp =
            pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
        // Maps points to clip space, which runs from -1 to 1. With a width of 800 and 2 pixels per
        // point the x scale is 0.005, so x = 400 points lands on 400 * 0.005 - 1 = 1, the right
        // edge.
        const float push[4] = {2.0f * ppp / static_cast<float>(width),
                               2.0f * ppp / static_cast<float>(height), -1.0f, -1.0f};
        vkCmdPushConstants(f.cmd, pipeline_layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(push),
                           push);
        VkDeviceSize zero = 0;
        vkCmdBindVertexBuffers(f.cmd, 0, 1, &f.vertices.buffer, &zero);
        vkCmdBindIndexBuffer(f.cmd, f.indices.buffer, 0, VK_INDEX_TYPE_UINT32);
        std::uint32_t vbase = 0;
        std::uint32_t ibase = 0;
        VkDescriptorSet bound = VK_NULL_HANDLE;
        const auto fw = static_cast<float>(width);
        const auto fh = static_cast<float>(height);
        for (const auto& l : primitives.lists) {
            for (const auto& c : l.commands) {
                auto it = textures_.find(c.texture);
                // Covers textures already freed as well as those whose upload was dropped.
                if (it == textures_.end()) continue;
                // Turns the clip rectangle into whole pixels inside the target, as Vulkan rejects
                // negative scissor offsets. At 1.5 pixels per point on a target 64 wide, x from
                // 10.2 to 50 becomes 15 to 64, a width of 49. Using x0 as the lower bound for x1
                // turns an inverted rectangle into an empty one, skipped below.
                const float x0 = std::clamp(std::round(c.clip_rect.min.x * ppp), 0.0f, fw);
                const float y0 = std::clamp(std::round(c.clip_rect.min.y * ppp), 0.0f, fh);
                const float x1 = std::clamp(std::round(c.clip_rect.max.x * ppp), x0, fw);
                const float y1 = std::clamp(std::round(c.clip_rect.max.y * ppp), y0, fh);
                if (x1 <= x0 || y1 <= y0) continue;
                if (c.index_offset + c.index_count > l.indices.size()) continue;
                VkRect2D scissor{
                    {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)},
                    {static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)}};
                vkCmdSetScissor(f.cmd, 0, 1, &scissor);
                // Neighbouring commands often share a texture, so the set is bound again only when
                // it changes.
                if (it->second.set != bound) {
                    bound = it->second.set;
                    vkCmdBindDescriptorSets(f.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                            pipeline_layout_, 0, 1, &bound, 0, nullptr);
                }
                // If the first list has 100 vertices and 300 indices, a command of the second with
                // index offset 6 and vertex offset 0 starts at index 306 and adds 100 to each
                // index it reads.
                vkCmdDrawIndexed(f.cmd, c.index_count, 1, ibase + c.index_offset,
                                 static_cast<std::int32_t>(vbase + c.vertex_offset), 0);
            }
            // Advances even when commands of the list were skipped, because its data was copied in
            // full.
            vbase += static_cast<std::uint32_t>(l.vertices.size());
            ibase += static_cast<std::uint32_t>(l.indices.size());
        }
    }
    vkCmdEndRenderPass(f.cmd);
    dev_.end_label(f.cmd);
}

// Call it between begin_frame and submit, after the draw that last uses the texture: draw looks
// ids up in the map, and begin_frame empties the slot's list after waiting for that slot's older
// work alone. An unknown id is ignored.
void Renderer::free_texture(quelm_gui::TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    frame().retired.push_back(it->second);
    textures_.erase(it);
}

// Closes the frame and queues it. A null semaphore gives a count of zero, so the frame then waits
// for nothing or signals nothing.
void Renderer::submit(VkSemaphore wait, VkPipelineStageFlags wait_stage, VkSemaphore signal) {
    Frame& f = frame();
    if (frame_labelled_) dev_.end_label(f.cmd);
    frame_labelled_ = false;
    vk_check(vkEndCommandBuffer(f.cmd), "vkEndCommandBuffer");
    // A fence must be unsignalled when submitted. Resetting it this late means a frame abandoned
    // during recording leaves the signalled fence of the slot's previous submission as it was.
    vk_check(vkResetFences(device_, 1, &f.fence), "vkResetFences");
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.waitSemaphoreCount = wait ? 1u : 0u;
    si.pWaitSemaphores = &wait;
    si.pWaitDstStageMask = &wait_stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cmd;
    si.signalSemaphoreCount = signal ? 1u : 0u;
    si.pSignalSemaphores = &signal;
    vk_check(vkQueueSubmit(dev_.queue(), 1, &si, f.fence), "vkQueueSubmit");
    // Reached only when the queue took the work. After a failure the slot stays open and current,
    // so the next begin_frame takes its recovery path.
    f.submitted = true;
    f.open = false;
    last_submitted_ = current_;
    current_ = (current_ + 1) % k_frames_in_flight;
}

// Fence of the newest submission. It is reset when its slot is submitted again, and before the
// first submit a wait on it would not finish.
VkFence Renderer::last_fence() const {
    return frames_[last_submitted_].fence;
}

// Waits for the submitted slots and frees what they retired. Clearing the flag spares begin_frame
// a second wait; a slot still being recorded is left alone, as its commands may use what it holds.
void Renderer::wait_idle() {
    for (auto& f : frames_) {
        if (f.submitted) {
            vkWaitForFences(device_, 1, &f.fence, VK_TRUE, UINT64_MAX);
            f.submitted = false;
            release_retired(f);
        }
    }
}

}  // namespace quelm_imvex
