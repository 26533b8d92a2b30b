#include "mapping_reaper.hpp"

#include <sys/mman.h>

#include <pthread.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace velmora_dsp {

struct MappingReaper::State {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::array<std::pair<void*, std::size_t>, 64> queue{};
    std::size_t queued = 0;
    bool busy = false;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return queued > 0; });
            const auto [p, bytes] = queue[--queued];
            busy = true;
            // The audio side only ever try-locks, so the unmap itself runs
            // without the lock held.
            lock.unlock();
            ::munmap(p, bytes);
            lock.lock();
            busy = false;
            if (queued == 0) {
                idle.notify_all();
            }
        }
    }
};

MappingReaper::MappingReaper() : state_(new State) {
    std::thread worker([s = state_] {
        ::pthread_setname_np(::pthread_self(), "velmora-unmap");
        s->run();
    });
    worker.detach();
}

MappingReaper& MappingReaper::instance() {
    // Deliberately leaked: the detached thread may still be using it while
    // static objects are destroyed at exit.
    static MappingReaper* reaper = new MappingReaper;
    return *reaper;
}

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

void MappingReaper::drain() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->queued == 0 && !state_->busy; });
}

}  // namespace velmora_dsp
