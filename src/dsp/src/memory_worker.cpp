#include "memory_worker.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // the same on every Linux architecture
#endif

namespace velmora_dsp {

namespace {

// A large mapping is unmapped in slices of this size, so that a prefault
// request waits for one slice (about a millisecond), not for the whole
// region (up to a quarter of a second).
constexpr std::size_t k_unmap_slice_bytes = std::size_t{4} << 20;

void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::size_t page_size() noexcept {
    static const std::size_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::size_t>(s) : std::size_t{4096};
    }();
    return size;
}

// Whether MADV_POPULATE_WRITE really backs pages here: old kernels refuse
// it with EINVAL, and user-mode emulators may accept it without acting.
bool kernel_populates() noexcept {
    const std::size_t page = page_size();
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    unsigned char resident = 0;
    const bool ok = ::madvise(p, page, MADV_POPULATE_WRITE) == 0 &&
                    ::mincore(p, page, &resident) == 0 && (resident & 1u) != 0;
    ::munmap(p, page);
    return ok;
}

// The lines' slots. Leaked on purpose: the detached worker may still use
// it while static objects are destroyed at exit.
struct Registry {
    std::mutex mutex;
    std::vector<PopulateSlot*> slots;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Set once by start(); leaked like the registry.
std::atomic<MemoryWorker*> g_worker{nullptr};
std::atomic<bool> g_prefault{false};
std::mutex g_start_mutex;

}  // namespace

struct MemoryWorker::State {
    // Bumped by every wake; the worker sleeps on it.
    std::atomic<std::uint32_t> signal{0};

    // Mappings to unmap. The audio side only ever try-locks.
    std::mutex release_mutex;
    std::array<std::pair<void*, std::size_t>, 64> queue{};
    std::size_t queued = 0;

    void run() {
        void* reaping = nullptr;
        std::size_t reaping_bytes = 0;
        for (;;) {
            // Read before looking for work, so that a wake after the look
            // makes the wait below return at once.
            const std::uint32_t seen = signal.load(std::memory_order_acquire);
            bool did = g_prefault.load(std::memory_order_relaxed) && serve_all();
            if (reaping == nullptr) {
                const std::lock_guard lock(release_mutex);
                if (queued > 0) {
                    std::tie(reaping, reaping_bytes) = queue[--queued];
                }
            }
            if (reaping != nullptr) {
                // From the end, so the rest stays one mapping at the same address.
                const std::size_t slice = std::min(reaping_bytes, k_unmap_slice_bytes);
                reaping_bytes -= slice;
                ::munmap(static_cast<char*>(reaping) + reaping_bytes, slice);
                if (reaping_bytes == 0) {
                    reaping = nullptr;
                }
                did = true;
            }
            if (!did) {
                signal.wait(seen, std::memory_order_acquire);
            }
        }
    }

    // One pass over every line; true if it populated anything.
    static bool serve_all() {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        bool did = false;
        for (PopulateSlot* slot : r.slots) {
            did = serve(*slot) || did;
        }
        return did;
    }

    // Backs what the line asked for, nearest window first, one window of
    // one channel per busy span (so an owner waits for at most that).
    static bool serve(PopulateSlot& s) {
        constexpr std::uint64_t k_window_bytes = k_window_samples * sizeof(double);
        constexpr std::uint64_t k_span = k_windows_ahead + 1;
        bool did = false;
        for (;;) {
            s.busy.store(1, std::memory_order_seq_cst);
            const std::uint64_t generation = s.generation.load(std::memory_order_seq_cst);
            if ((generation & 1u) != 0) {
                break;  // the owner is changing the mappings; it wakes us after
            }
            if (generation != s.done_generation) {
                // Cleared, grown or moved: start over from what is asked now.
                // After growth this walks pages that are already backed,
                // which costs a page-table walk and nothing more.
                s.done_generation = generation;
                s.done_end = 0;
                s.next_channel = 0;
            }
            if (s.next_channel == 0) {
                const std::uint64_t end = s.requested_end.load(std::memory_order_acquire);
                if (end <= s.done_end) {
                    break;
                }
                // Never behind the window being written: that is the writer's.
                s.window = std::max(s.done_end, end > k_span ? end - k_span : 0);
            }
            const std::size_t ch = s.next_channel;
            double* base = s.base[ch].load(std::memory_order_relaxed);
            const std::uint64_t bytes = s.mapped_bytes[ch].load(std::memory_order_relaxed);
            const std::uint64_t from = std::min(s.window * k_window_bytes, bytes);
            const std::uint64_t to = std::min(from + k_window_bytes, bytes);
            if (base != nullptr && to > from) {
                char* start = reinterpret_cast<char*>(base) + from;
                if (::madvise(start, static_cast<std::size_t>(to - from), MADV_POPULATE_WRITE) !=
                        0 &&
                    errno == EINVAL) {
                    // Refused after all: lines fall back to faulting on first
                    // write. Other errors (no memory just now, a signal) only
                    // lose this window; the writer faults those pages itself.
                    g_prefault.store(false, std::memory_order_relaxed);
                }
                did = true;
            }
            if (++s.next_channel == s.channels) {
                s.next_channel = 0;
                s.done_end = s.window + 1;
            }
            s.busy.store(0, std::memory_order_seq_cst);
        }
        s.busy.store(0, std::memory_order_seq_cst);
        return did;
    }
};

void PopulateSlot::begin_change() noexcept {
    generation.fetch_add(1, std::memory_order_seq_cst);
    while (busy.load(std::memory_order_seq_cst) != 0) {
        cpu_relax();
    }
}

void PopulateSlot::publish(double* const* bases, const std::size_t* bytes) noexcept {
    for (std::size_t ch = 0; ch < channels; ++ch) {
        base[ch].store(bases[ch], std::memory_order_relaxed);
        mapped_bytes[ch].store(bytes[ch], std::memory_order_relaxed);
    }
}

void PopulateSlot::end_change() noexcept {
    generation.fetch_add(1, std::memory_order_seq_cst);
    // The worker backed off while the generation was odd.
    if (requested_end.load(std::memory_order_relaxed) != 0) {
        if (MemoryWorker* worker = MemoryWorker::get();
            worker != nullptr && MemoryWorker::prefault_enabled()) {
            worker->wake();
        }
    }
}

void PopulateSlot::request(std::uint64_t end_window) noexcept {
    MemoryWorker* worker = MemoryWorker::get();
    // Only the owner stores the request, so it may read its own last one:
    // near the end of the ring the clipped request repeats.
    if (worker == nullptr || !MemoryWorker::prefault_enabled() ||
        requested_end.load(std::memory_order_relaxed) == end_window) {
        return;
    }
    requested_end.store(end_window, std::memory_order_release);
    worker->wake();
}

MemoryWorker::MemoryWorker() : state_(new State) {}

bool MemoryWorker::start() {
    const std::lock_guard guard(g_start_mutex);
    if (g_worker.load(std::memory_order_acquire) != nullptr) {
        return true;
    }
    auto* worker = new MemoryWorker;
    try {
        std::thread thread([s = worker->state_] {
            ::pthread_setname_np(::pthread_self(), "velmora-memory");
            s->run();
        });
        thread.detach();
    } catch (const std::system_error&) {
        delete worker->state_;
        delete worker;
        return false;
    }
    g_prefault.store(kernel_populates(), std::memory_order_relaxed);
    g_worker.store(worker, std::memory_order_release);
    return true;
}

MemoryWorker* MemoryWorker::get() noexcept {
    return g_worker.load(std::memory_order_acquire);
}

bool MemoryWorker::prefault_enabled() noexcept {
    return get() != nullptr && g_prefault.load(std::memory_order_relaxed);
}

void MemoryWorker::enrol(PopulateSlot* slot) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.slots.push_back(slot);
}

void MemoryWorker::withdraw(PopulateSlot* slot) noexcept {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = std::find(r.slots.begin(), r.slots.end(), slot);
    if (it != r.slots.end()) {
        // Order does not matter to the worker.
        *it = r.slots.back();
        r.slots.pop_back();
    }
}

bool MemoryWorker::try_release(void* p, std::size_t bytes) noexcept {
    std::unique_lock lock(state_->release_mutex, std::try_to_lock);
    if (!lock.owns_lock() || state_->queued == state_->queue.size()) {
        return false;
    }
    state_->queue[state_->queued++] = {p, bytes};
    lock.unlock();
    wake();
    return true;
}

void MemoryWorker::wake() noexcept {
    state_->signal.fetch_add(1, std::memory_order_release);
    state_->signal.notify_one();
}

}  // namespace velmora_dsp
