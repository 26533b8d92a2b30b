#pragma once
// RenderThread: the editor's GPU thread ("imvex-render") and the frames it draws.

#include <quelm-gui/mesh.hpp>
#include <quelm-gui/texture.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quelm_imvex {

// One GUI pass ready for the GPU.
struct RenderFrame {
    std::vector<std::pair<quelm_gui::TextureId, quelm_gui::ImageDelta>> uploads;
    std::vector<quelm_gui::TextureId> frees;
    quelm_gui::Primitives primitives;
    float pixels_per_point = 1.0f;
};

enum class RenderState : std::uint8_t { starting = 0, ready = 1, failed = 2 };

// The GPU side of one render thread. Every operation runs on the render
// thread. A failure is an exception (contained by the thread) or, for
// set-up, a false answer.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    // Sets the GPU up for the window at the physical size.
    // [render-thread] & !realtime
    virtual bool init(std::uint32_t width, std::uint32_t height) = 0;
    // Largest surface side the device can draw.
    virtual std::uint32_t max_side() const = 0;
    // [render-thread] & !realtime
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    // Uploads, draws and presents, then applies the frees (even when no
    // surface image could be had).
    // [render-thread] & !realtime
    virtual void render(RenderFrame& frame) = 0;
    // Releases every GPU object; the last call.
    // [render-thread] & !realtime
    virtual void release() = 0;
};

// Builds the backend on the render thread; `device_lost` is the flag the
// backend sets when the GPU reports the device lost.
using RenderBackendFactory =
    std::function<std::unique_ptr<RenderBackend>(std::shared_ptr<std::atomic<bool>> device_lost)>;

// The Vulkan backend for an X11 window (its own xcb connection).
RenderBackendFactory vulkan_window_backend(std::uint64_t x11_window);

// What the window's thread and the render thread share.
struct RenderShared {
    struct Resize {
        bool set = false;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::mutex lock;
    std::optional<RenderFrame> pending;
    Resize resize;
    bool stop = false;
    bool exited = false;
    std::condition_variable exited_changed;  // C++20 has no timed atomic wait
    std::atomic<std::uint32_t> wake{0};
    std::atomic<std::uint8_t> state{static_cast<std::uint8_t>(RenderState::starting)};
};

// The thread that owns an editor window's GPU objects. The window's thread
// only hands frames over: submit never waits for the GPU.
class RenderThread {
public:
    // Starts the thread ("imvex-render") for an X11 window; none when the
    // thread cannot start (logged).
    // [main-thread] & !realtime
    static std::unique_ptr<RenderThread> spawn(std::uint64_t x11_window, std::uint32_t width,
                                               std::uint32_t height,
                                               std::shared_ptr<std::atomic<bool>> device_lost);
    // The same over any backend.
    // [main-thread] & !realtime
    static std::unique_ptr<RenderThread> spawn_with(RenderBackendFactory factory,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::shared_ptr<std::atomic<bool>> device_lost);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Puts the frame in the one-slot mailbox; a frame still pending there is
    // merged: uploads and frees of both in order, the new primitives.
    // [main-thread]
    void submit(RenderFrame frame);
    // [main-thread]
    void resize(std::uint32_t width, std::uint32_t height);
    // Stops the thread: joins when it exits within 1 s, else detaches it
    // (logged). Idempotent.
    // [main-thread] & !realtime
    void shutdown();

    RenderState state() const {
        return static_cast<RenderState>(shared_->state.load(std::memory_order_acquire));
    }
    bool ready() const { return state() == RenderState::ready; }
    const std::shared_ptr<RenderShared>& shared() const { return shared_; }

private:
    RenderThread() = default;
    std::shared_ptr<RenderShared> shared_;
    std::thread thread_;
};

}  // namespace quelm_imvex
