/*
 * Opens Vulkan for the renderer and wraps the few resource operations it needs. Creation goes from
 * instance to optional debug messenger and surface, then picks one adapter with a usable graphics
 * queue family and opens a device with a single queue. Each handle is stored in the object as soon
 * as it exists, so a throw half-way lets the destructor release what was made. The image and
 * buffer helpers take their memory types from the table cached during creation, and failures
 * surface as VulkanError.
 */
#include "vulkan_device.hpp"

#include <xcb/xcb.h>
// after xcb.h, whose types it uses
#include <vulkan/vulkan_xcb.h>

#include <quelm-gui/log.hpp>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstring>
#include <vector>

namespace quelm_imvex {

// Codes without a case fall back to their number, so VK_INCOMPLETE reads "VkResult 5".
std::string vk_result_text(VkResult r) {
    switch (r) {
        case VK_SUCCESS:
            return "VK_SUCCESS";
        case VK_NOT_READY:
            return "VK_NOT_READY";
        case VK_TIMEOUT:
            return "VK_TIMEOUT";
        case VK_SUBOPTIMAL_KHR:
            return "VK_SUBOPTIMAL_KHR";
        case VK_ERROR_OUT_OF_HOST_MEMORY:
            return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
            return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED:
            return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST:
            return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED:
            return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT:
            return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT:
            return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT:
            return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER:
            return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_SURFACE_LOST_KHR:
            return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_OUT_OF_DATE_KHR:
            return "VK_ERROR_OUT_OF_DATE_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
            return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        default:
            return fmt::format("VkResult {}", static_cast<int>(r));
    }
}

// Describes a single-sample image with one mip level and one layer. The format has to stay equal
// to the one bind_rgba8_image gives the view.
VkImageCreateInfo rgba8_image_info(std::uint32_t w, std::uint32_t h, VkImageUsageFlags usage) {
    VkImageCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = VK_FORMAT_R8G8B8A8_UNORM;
    ici.extent = {w, h, 1};
    ici.mipLevels = 1;
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = usage;
    // The image starts with undefined contents and needs a layout transition before its first real
    // use.
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return ici;
}

// Gives an existing image its own device-local allocation and a colour view. `memory` and `view`
// are written as soon as each is created and nothing is released here on failure, so the caller
// must own both before calling and clean up if this throws.
void bind_rgba8_image(const VulkanDevice& dev, VkImage image, VkDeviceMemory& memory,
                      VkImageView& view) {
    const VkDevice device = dev.device();
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device, image, &req);
    VkMemoryAllocateInfo mai{};
    mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    mai.allocationSize = req.size;
    mai.memoryTypeIndex = dev.memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    vk_check(vkAllocateMemory(device, &mai, nullptr, &memory), "vkAllocateMemory");
    // Memory has to be bound before a view of the image may be created.
    vk_check(vkBindImageMemory(device, image, memory, 0), "vkBindImageMemory");
    VkImageViewCreateInfo vci{};
    vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vci.image = image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = VK_FORMAT_R8G8B8A8_UNORM;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vk_check(vkCreateImageView(device, &vci, nullptr, &view), "vkCreateImageView");
}

// Only negative codes are errors. Positive ones such as VK_TIMEOUT, VK_NOT_READY and
// VK_SUBOPTIMAL_KHR pass without a throw, so a caller that cares about them must look at the
// result itself.
void vk_check(VkResult r, const char* call) {
    if (r < 0) throw VulkanError{fmt::format("{} failed: {}", call, vk_result_text(r)), r};
}

namespace {

// Preference among adapters, higher first. Unknown types get 0, which still beats the starting
// rank of -1 in create, so they are used when nothing better exists.
int adapter_rank(VkPhysicalDeviceType t) {
    switch (t) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return 1;  // lavapipe: accepted, last
        default:
            return 0;
    }
}

// Asks twice, first for the count and then for the entries. The null layer name limits the answer
// to what the loader, the driver and implicitly enabled layers provide.
bool has_instance_extension(const char* name) {
    std::uint32_t n = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> exts(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, exts.data());
    for (const auto& e : exts) {
        if (std::strcmp(e.extensionName, name) == 0) return true;
    }
    return false;
}

// Errors the driver or a validation layer reports outside any call's
// result: the GPU's "uncaptured errors".
VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                void*) {
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        quelm_gui::target_logger("quelm_imvex::renderer")
            ->error("imvex gpux uncaptured error: {}",
                    data && data->pMessage ? data->pMessage : "(no message)");
    }
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask for it
    // to be aborted.
    return VK_FALSE;
}

// The same two-step query as has_instance_extension, but for one adapter, since device extensions
// differ between them.
bool has_extension(VkPhysicalDevice pd, const char* name) {
    std::uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(pd, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> exts(n);
    vkEnumerateDeviceExtensionProperties(pd, nullptr, &n, exts.data());
    for (const auto& e : exts) {
        if (std::strcmp(e.extensionName, name) == 0) return true;
    }
    return false;
}

}  // namespace

// `with_surface` enables the window-system extensions and requires swapchain support, while
// `make_surface` produces the surface itself and may be empty. Passing a `make_surface` therefore
// needs `with_surface` as well, or the instance lacks the extensions it relies on. `label` becomes
// both the application name and the device's debug name.
std::unique_ptr<VulkanDevice> VulkanDevice::create(
    const char* label, bool with_surface,
    const std::function<VkSurfaceKHR(VkInstance)>& make_surface) {
    std::unique_ptr<VulkanDevice> d(new VulkanDevice());
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = label;
    app.apiVersion = VK_API_VERSION_1_1;
    std::vector<const char*> exts;
    // Present when a validation layer (or a driver) offers it: its error
    // reports then reach the renderer's log.
    const bool debug_utils = has_instance_extension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (debug_utils) exts.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (with_surface) {
        exts.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        exts.push_back(VK_KHR_XCB_SURFACE_EXTENSION_NAME);
    }
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = static_cast<std::uint32_t>(exts.size());
    ici.ppEnabledExtensionNames = exts.data();
    vk_check(vkCreateInstance(&ici, nullptr, &d->instance_), "vkCreateInstance");
    if (debug_utils) {
        // Extension functions are looked up at run time and can come back null, in which case the
        // messenger is skipped.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(d->instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (create) {
            VkDebugUtilsMessengerCreateInfoEXT mci{};
            mci.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
            mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
            mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                              VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
            mci.pfnUserCallback = on_debug_message;
            create(d->instance_, &mci, nullptr, &d->messenger_);
        }
        // These three pointers stay null without the extension, which turns name_object,
        // begin_label and end_label into no-ops.
        d->set_name_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(d->instance_, "vkSetDebugUtilsObjectNameEXT"));
        d->begin_label_ = reinterpret_cast<PFN_vkCmdBeginDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(d->instance_, "vkCmdBeginDebugUtilsLabelEXT"));
        d->end_label_ = reinterpret_cast<PFN_vkCmdEndDebugUtilsLabelEXT>(
            vkGetInstanceProcAddr(d->instance_, "vkCmdEndDebugUtilsLabelEXT"));
    }
    // The surface must exist before an adapter is chosen, because presentation support is queried
    // per queue family against it.
    if (make_surface) {
        d->surface_ = make_surface(d->instance_);
        if (d->surface_ == VK_NULL_HANDLE)
            throw VulkanError{"the window refused a surface", VK_ERROR_SURFACE_LOST_KHR};
    }

    std::uint32_t count = 0;
    vk_check(vkEnumeratePhysicalDevices(d->instance_, &count, nullptr),
             "vkEnumeratePhysicalDevices");
    std::vector<VkPhysicalDevice> pds(count);
    vk_check(vkEnumeratePhysicalDevices(d->instance_, &count, pds.data()),
             "vkEnumeratePhysicalDevices");
    int best_rank = -1;
    for (VkPhysicalDevice pd : pds) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(pd, &props);
        if (with_surface && !has_extension(pd, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) continue;
        std::uint32_t qn = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, nullptr);
        std::vector<VkQueueFamilyProperties> qf(qn);
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &qn, qf.data());
        for (std::uint32_t i = 0; i < qn; ++i) {
            // One family has to serve both drawing and presenting, as only one queue is created.
            if (!(qf[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            if (d->surface_ != VK_NULL_HANDLE) {
                VkBool32 present = VK_FALSE;
                vkGetPhysicalDeviceSurfaceSupportKHR(pd, i, d->surface_, &present);
                if (!present) continue;
            }
            const int rank = adapter_rank(props.deviceType);
            // The strict comparison keeps the first of equals. With a CPU adapter (1), an
            // integrated GPU (3) and two discrete ones (4), the choice moves up to the first
            // discrete GPU and stays there.
            if (rank > best_rank) {
                best_rank = rank;
                d->physical_ = pd;
                d->queue_family_ = i;
                d->properties_ = props;
            }
            // The rank depends on the adapter alone, so its later families could not improve on
            // the first usable one.
            break;
        }
    }
    if (d->physical_ == VK_NULL_HANDLE)
        throw VulkanError{"no adapter", VK_ERROR_INITIALIZATION_FAILED};
    // Cached once here; memory_type searches this copy on every allocation.
    vkGetPhysicalDeviceMemoryProperties(d->physical_, &d->memory_);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{};
    qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qci.queueFamilyIndex = d->queue_family_;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    std::vector<const char*> dexts;
    if (with_surface) dexts.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo dci{};
    dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = static_cast<std::uint32_t>(dexts.size());
    dci.ppEnabledExtensionNames = dexts.data();
    vk_check(vkCreateDevice(d->physical_, &dci, nullptr, &d->device_), "vkCreateDevice");
    // Index 0 is the only queue requested above.
    vkGetDeviceQueue(d->device_, d->queue_family_, 0, &d->queue_);
    d->name_object(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(d->device_), label);
    return d;
}

// Works on a partly built object too, since each handle is tested. The device goes first, after
// its work has finished, then the surface and messenger, and the instance they all came from last.
// Whatever was created from the device must already have been destroyed by its owner.
VulkanDevice::~VulkanDevice() {
    if (device_ != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device_);
        vkDestroyDevice(device_, nullptr);
    }
    if (surface_ != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance_, surface_, nullptr);
    if (messenger_ != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance_, messenger_, nullptr);
    }
    if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
}

// Attaches a name that debugging tools and validation messages can show. `type` has to match the
// kind of object that `handle` was cast from.
void VulkanDevice::name_object(VkObjectType type, std::uint64_t handle, const char* name) const {
    if (!set_name_ || device_ == VK_NULL_HANDLE) return;
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name;
    set_name_(device_, &info);
}

// Opens a named region in the command buffer, to be closed by a matching end_label.
void VulkanDevice::begin_label(VkCommandBuffer cmd, const char* label) const {
    if (!begin_label_) return;
    VkDebugUtilsLabelEXT l{};
    l.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT;
    l.pLabelName = label;
    begin_label_(cmd, &l);
}

void VulkanDevice::end_label(VkCommandBuffer cmd) const {
    if (end_label_) end_label_(cmd);
}

// Returns the first type that `type_bits` allows and that has all of `flags`. With type_bits
// 0b0110 and the flags present only on types 0 and 2, type 0 is excluded by the mask, type 1 lacks
// the flags, and 2 is returned.
std::uint32_t VulkanDevice::memory_type(std::uint32_t type_bits,
                                        VkMemoryPropertyFlags flags) const {
    for (std::uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if ((type_bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & flags) == flags)
            return i;
    }
    throw VulkanError{"no suitable memory type", VK_ERROR_OUT_OF_DEVICE_MEMORY};
}

// Gives the buffer an allocation of its own, bound at offset 0. With `map` set it stays mapped,
// through `mapped`, until destroy. `size` must not be zero, which Vulkan forbids for buffers.
VulkanBuffer VulkanBuffer::create(const VulkanDevice& dev, VkDeviceSize size,
                                  VkBufferUsageFlags usage, VkMemoryPropertyFlags flags, bool map) {
    VulkanBuffer b;
    b.size = size;
    VkBufferCreateInfo bci{};
    bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bci.size = size;
    bci.usage = usage;
    bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Stands outside the try block because a failure here leaves nothing to release.
    vk_check(vkCreateBuffer(dev.device(), &bci, nullptr, &b.buffer), "vkCreateBuffer");
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(dev.device(), b.buffer, &req);
    VkMemoryAllocateInfo mai{};
    mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    mai.allocationSize = req.size;
    try {
        mai.memoryTypeIndex = dev.memory_type(req.memoryTypeBits, flags);
        vk_check(vkAllocateMemory(dev.device(), &mai, nullptr, &b.memory), "vkAllocateMemory");
        vk_check(vkBindBufferMemory(dev.device(), b.buffer, b.memory, 0), "vkBindBufferMemory");
        if (map)
            vk_check(vkMapMemory(dev.device(), b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped),
                     "vkMapMemory");
    } catch (...) {
        // Handles not reached yet are still null and destroy skips them, so this cleans up after a
        // failure at any step of the block.
        b.destroy(dev.device());
        throw;
    }
    return b;
}

// The GPU must have finished with the buffer. Resetting the object to its defaults afterwards
// makes a second call do nothing.
void VulkanBuffer::destroy(VkDevice device) {
    if (mapped) vkUnmapMemory(device, memory);
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device, buffer, nullptr);
    if (memory != VK_NULL_HANDLE) vkFreeMemory(device, memory, nullptr);
    *this = VulkanBuffer{};
}

}  // namespace quelm_imvex
