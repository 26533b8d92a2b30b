#include "mapping_reaper.hpp"

#include <sys/mman.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace velmora_dsp {

struct MappingReaper::State {
    std::mutex mutex;
    std::condition_variable work;
    std::array<std::pair<void*, std::size_t>, 64> queue{};
    std::size_t queued = 0;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return queued > 0; });
            const auto [p, bytes] = queue[--queued];
            // The audio side only ever try-locks, so the unmap itself runs
            // without the lock held.
            lock.unlock();
            ::munmap(p, bytes);
            lock.lock();
        }
    }
};

namespace {

// Set once by start(); deliberately leaked, as the detached thread may
// still use it while static objects are destroyed at exit.
std::atomic<MappingReaper*> g_reaper{nullptr};
std::mutex g_start_mutex;

}  // namespace

MappingReaper::MappingReaper() : state_(new State) {}

bool MappingReaper::start() {
    const std::lock_guard guard(g_start_mutex);
    if (g_reaper.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    auto* reaper = new MappingReaper;
    try {
        std::thread worker([s = reaper->state_] {
            ::pthread_setname_np(::pthread_self(), "velmora-unmap");
            s->run();
        });
        worker.detach();
    } catch (const std::system_error&) {
        delete reaper->state_;
        delete reaper;
        return false;
    }
    g_reaper.store(reaper, std::memory_order_release);
    return true;
}

MappingReaper* MappingReaper::get() noexcept { return g_reaper.load(std::memory_order_acquire); }

bool MappingReaper::try_release(void* p, std::size_t bytes) noexcept {
    std::unique_lock lock(state_->mutex, std::try_to_lock);
    if (!lock.owns_lock() || state_->queued == state_->queue.size()) {
        return false;
    }
    state_->queue[state_->queued++] = {p, bytes};
    lock.unlock();
    state_->work.notify_one();
    return true;
}

}  // namespace velmora_dsp
