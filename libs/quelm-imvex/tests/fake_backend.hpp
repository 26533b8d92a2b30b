#pragma once

// A render backend that fails on demand: the real GPU cannot be made to
// lose its device, stall in a driver call or fail set-up when a test asks.

#include <quelm-imvex/render_thread.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quelm_imvex_test {

struct FakeGpu {
    // Behaviour.
    bool init_ok = true;
    bool throw_in_render = false;
    bool report_loss_in_render = false;
    std::chrono::milliseconds release_stall{0};
    std::uint32_t max_side = 4096;
    bool gate_closed = false;  // render waits while closed

    // What happened.
    std::mutex m;
    std::condition_variable cv;
    std::vector<quelm_imvex::RenderFrame> drawn;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    std::uint32_t init_width = 0, init_height = 0;
    int renders_entered = 0;
    int inits = 0;
    bool released = false;

    // Changes a behaviour while the render thread runs.
    void set(bool FakeGpu::*flag, bool value) {
        std::lock_guard lk(m);
        this->*flag = value;
    }
    void open_gate() {
        {
            std::lock_guard lk(m);
            gate_closed = false;
        }
        cv.notify_all();
    }
    template <class Pred>
    bool wait_for(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lk(m);
        return cv.wait_for(lk, timeout, [&] { return pred(); });
    }
};

class FakeBackend final : public quelm_imvex::RenderBackend {
public:
    FakeBackend(std::shared_ptr<FakeGpu> gpu, std::shared_ptr<std::atomic<bool>> lost)
        : gpu_(std::move(gpu)), lost_(std::move(lost)) {}
    bool init(std::uint32_t w, std::uint32_t h) override {
        std::lock_guard lk(gpu_->m);
        ++gpu_->inits;
        gpu_->init_width = w;
        gpu_->init_height = h;
        gpu_->cv.notify_all();
        return gpu_->init_ok;
    }
    std::uint32_t max_side() const override { return gpu_->max_side; }
    void resize(std::uint32_t w, std::uint32_t h) override {
        std::lock_guard lk(gpu_->m);
        gpu_->resizes.emplace_back(w, h);
        gpu_->cv.notify_all();
    }
    void render(quelm_imvex::RenderFrame& frame) override {
        std::unique_lock lk(gpu_->m);
        ++gpu_->renders_entered;
        gpu_->cv.notify_all();
        gpu_->cv.wait(lk, [&] { return !gpu_->gate_closed; });
        if (gpu_->throw_in_render) throw std::runtime_error("driver exploded");
        if (gpu_->report_loss_in_render) lost_->store(true);
        gpu_->drawn.push_back(std::move(frame));
        gpu_->cv.notify_all();
    }
    void release() override {
        std::this_thread::sleep_for(gpu_->release_stall);
        std::lock_guard lk(gpu_->m);
        gpu_->released = true;
        gpu_->cv.notify_all();
    }

private:
    std::shared_ptr<FakeGpu> gpu_;
    std::shared_ptr<std::atomic<bool>> lost_;
};

inline quelm_imvex::RenderBackendFactory fake_factory(std::shared_ptr<FakeGpu> gpu) {
    return [gpu](std::shared_ptr<std::atomic<bool>> lost)
               -> std::unique_ptr<quelm_imvex::RenderBackend> {
        return std::make_unique<FakeBackend>(gpu, std::move(lost));
    };
}

// A frame tagged with `seq`: one upload and one free with that id, one
// vertex whose x is seq, and pixels per point = seq.
inline quelm_imvex::RenderFrame tagged_frame(std::uint64_t seq) {
    quelm_imvex::RenderFrame f;
    quelm_gui::ImageDelta d;
    d.image.width = 1;
    d.image.height = 1;
    d.image.pixels = {quelm_gui::Color32::white};
    f.uploads.emplace_back(quelm_gui::TextureId{seq}, std::move(d));
    f.frees.push_back(quelm_gui::TextureId{1000000 + seq});
    quelm_gui::DrawList list;
    list.vertices.push_back(quelm_gui::Vertex{static_cast<float>(seq), 0, 0, 0, 0});
    f.primitives.lists.push_back(std::move(list));
    f.pixels_per_point = static_cast<float>(seq);
    return f;
}

}  // namespace quelm_imvex_test
