/*
 * Draws submitted GUI frames on a thread of its own, so that handing over a frame does not wait
 * for the drawing. Both sides meet in one RenderShared: submit and resize fill a one-frame mailbox
 * and a latest-size slot under its lock, then bump the wake counter that run sleeps on. The thread
 * builds its backend from the factory, publishes ready or failed, and then takes size and frame
 * together on each turn of its loop. shutdown sets the stop flag and waits a bounded time for the
 * exited flag, then joins or detaches.
 */
#include <quelm-imvex/render_thread.hpp>

#include <quelm-gui/log.hpp>

#include <spdlog/spdlog.h>

#include <pthread.h>
#include <quelm-core/threads.hpp>

#include <algorithm>
#include <chrono>
#include <exception>

namespace quelm_imvex {

namespace {

void wake(RenderShared& s) {
    s.wake.fetch_add(1, std::memory_order_acq_rel);
    s.wake.notify_all();
}

// The flag is set under the lock that shutdown's wait_for holds while it tests its predicate, so
// the notification cannot fall between that test and the sleep.
void mark_exited(RenderShared& s) {
    {
        std::lock_guard lk(s.lock);
        s.exited = true;
    }
    s.exited_changed.notify_all();
    wake(s);
}

void set_state(RenderShared& s, RenderState st) {
    s.state.store(static_cast<std::uint8_t>(st), std::memory_order_release);
}

// Leaves the thread after a failure: releases whatever GPU state the
// backend still holds (a second failure there is ignored), then marks the
// thread exited, in that order.
void release_after_failure(std::unique_ptr<RenderBackend>& backend, RenderShared& s) {
    if (backend) {
        try {
            backend->release();
        } catch (...) {
        }
        backend.reset();
    }
    mark_exited(s);
}

// The frame rate the thread paces itself to: present does not throttle on
// every driver (software rasterisers and virtual X servers return at once).
constexpr auto k_frame_interval = std::chrono::microseconds(16667);

// The shared state comes in by value, so a detached thread still owns what it touches. device_lost
// must not be null, since the outer catch stores through it.
void run(std::shared_ptr<RenderShared> shared, RenderBackendFactory factory, std::uint32_t width,
         std::uint32_t height, std::shared_ptr<std::atomic<bool>> device_lost) {
    pthread_setname_np(pthread_self(), quelm_core::threads::k_render);
    auto log = quelm_gui::target_logger("quelm_imvex::render_thread");
    RenderShared& s = *shared;
    std::unique_ptr<RenderBackend> backend;
    try {
        backend = factory ? factory(device_lost) : nullptr;
        bool ok = false;
        if (backend) {
            // A throw from init counts as a plain failure: the state becomes failed, but
            // device_lost stays as it was. A throw from the factory skips this handler and reaches
            // the outer catch, which does set device_lost.
            try {
                ok = backend->init(std::max<std::uint32_t>(1, width),
                                   std::max<std::uint32_t>(1, height));
            } catch (...) {
                ok = false;
            }
        }
        if (!ok) {
            set_state(s, RenderState::failed);
            log->error("imvex render thread: gpu init failed; editor stays blank");
            release_after_failure(backend, s);
            return;
        }
        set_state(s, RenderState::ready);
        auto next_frame = std::chrono::steady_clock::now();
        for (;;) {
            std::unique_lock lk(s.lock);
            while (!s.stop && !s.resize.set && !s.pending) {
                // The counter is read while the lock still proves there is no work. A submit that
                // slips in after the unlock changes it, so the wait returns at once instead of
                // missing the frame.
                const std::uint32_t seen = s.wake.load(std::memory_order_acquire);
                lk.unlock();
                s.wake.wait(seen, std::memory_order_acquire);
                lk.lock();
            }
            // Stop is tested before the mailbox is emptied, so a frame or size still waiting at
            // shutdown is dropped.
            if (s.stop) {
                lk.unlock();
                // Exited only once the GPU is released, so that shutdown's
                // 1 s bound covers a driver that stalls in teardown.
                backend->release();
                backend.reset();
                mark_exited(s);
                return;
            }
            std::optional<RenderFrame> frame = std::move(s.pending);
            // Moving from an optional leaves it engaged; without the reset the loop above would
            // see a pending frame for ever.
            s.pending.reset();
            const RenderShared::Resize rs = s.resize;
            s.resize = {};
            // All GPU work and the pacing sleep run unlocked, so submit and resize never wait for
            // them.
            lk.unlock();
            // A size with a zero side is skipped and the backend keeps its old one; larger sides
            // are cut to the device limit. This comes before the frame so that the frame is drawn
            // at the new size.
            if (rs.set && rs.width != 0 && rs.height != 0) {
                const std::uint32_t max_side = backend->max_side();
                backend->resize(std::min(rs.width, max_side), std::min(rs.height, max_side));
            }
            if (frame) {
                // Self-paced: at most one frame per interval; frames that
                // arrive meanwhile merge in the mailbox.
                const auto now = std::chrono::steady_clock::now();
                if (now < next_frame) std::this_thread::sleep_until(next_frame);
                // If a frame is due at 16.7 ms and arrives at 5 ms, it waits and the next is due
                // at about 33.3 ms. If it arrives at 100 ms it is drawn at once and the next is
                // due at about 116.7 ms, so idle time earns no burst.
                next_frame = std::max(now, next_frame) + k_frame_interval;
                backend->render(*frame);
            }
        }
    } catch (...) {
        device_lost->store(true, std::memory_order_release);
        set_state(s, RenderState::failed);
        log->error("imvex render thread panicked; flagging device loss for rebuild");
        release_after_failure(backend, s);
    }
}

}  // namespace

std::unique_ptr<RenderThread> RenderThread::spawn(std::uint64_t x11_window, std::uint32_t width,
                                                  std::uint32_t height,
                                                  std::shared_ptr<std::atomic<bool>> device_lost) {
    return spawn_with(vulkan_window_backend(x11_window), width, height, std::move(device_lost));
}

std::unique_ptr<RenderThread> RenderThread::spawn_with(
    RenderBackendFactory factory, std::uint32_t width, std::uint32_t height,
    std::shared_ptr<std::atomic<bool>> device_lost) {
    std::unique_ptr<RenderThread> t(new RenderThread());
    t->shared_ = std::make_shared<RenderShared>();
    try {
        t->thread_ =
            std::thread(run, t->shared_, std::move(factory), width, height, std::move(device_lost));
    } catch (const std::exception& e) {
        quelm_gui::target_logger("quelm_imvex::render_thread")
            ->error("imvex render thread: failed to spawn: {}", e.what());
        // No thread was started, so the destructor's shutdown finds nothing to join and returns at
        // once. Callers must check for null.
        return nullptr;
    }
    return t;
}

RenderThread::~RenderThread() {
    shutdown();
}

void RenderThread::submit(RenderFrame frame) {
    RenderShared& s = *shared_;
    {
        std::lock_guard lk(s.lock);
        if (!s.pending) {
            s.pending = std::move(frame);
        } else {
            // Merge: no texture change is lost and their order holds; the
            // older primitives are dropped undrawn.
            RenderFrame& p = *s.pending;
            for (auto& u : frame.uploads) p.uploads.push_back(std::move(u));
            p.frees.insert(p.frees.end(), frame.frees.begin(), frame.frees.end());
            // Primitives and their scale are replaced as a pair, because the new geometry belongs
            // to the new scale.
            p.primitives = std::move(frame.primitives);
            p.pixels_per_point = frame.pixels_per_point;
        }
    }
    wake(s);
}

void RenderThread::resize(std::uint32_t width, std::uint32_t height) {
    RenderShared& s = *shared_;
    {
        std::lock_guard lk(s.lock);
        // Only the latest size counts: a second call before the thread wakes overwrites the first.
        s.resize = {true, width, height};
    }
    wake(s);
}

void RenderThread::shutdown() {
    // Makes a repeated call harmless: after a join or detach the thread is no longer joinable, so
    // the destructor may follow an explicit shutdown.
    if (!thread_.joinable()) return;
    RenderShared& s = *shared_;
    {
        std::lock_guard lk(s.lock);
        s.stop = true;
    }
    wake(s);
    bool exited = false;
    {
        std::unique_lock lk(s.lock);
        exited = s.exited_changed.wait_for(lk, std::chrono::seconds(1), [&] { return s.exited; });
    }
    if (exited) {
        thread_.join();
    } else {
        quelm_gui::target_logger("quelm_imvex::render_thread")
            ->warn("imvex render thread did not exit within 1s (driver stall?); detaching");
        thread_.detach();  // the thread keeps its own share of the state
    }
}

}  // namespace quelm_imvex
