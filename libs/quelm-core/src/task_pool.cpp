#include <quelm-core/task_pool.hpp>

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sched.h>

#include <quelm-core/bounded_queue.hpp>
#include <quelm-core/threads.hpp>

namespace quelm_core {

struct TaskPool::State {
    BoundedQueue<Task> queue{k_queue_slots};
    // Bumped on every submit; parked workers wait on it.
    std::atomic<std::uint32_t> wake{0};
    std::vector<std::thread> workers;
    std::atomic<std::size_t> started{0};
};

namespace {

// Linux limits thread names to 15 bytes; logs use the full name.
constexpr const char* k_worker_thread_name = quelm_core::threads::k_tasks;

std::size_t processor_count() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw;
}

void worker_loop(const std::shared_ptr<TaskPool::State>& state) {
    for (;;) {
        const std::uint32_t seen = state->wake.load(std::memory_order_acquire);
        if (std::optional<Task> task = state->queue.pop()) {
            if (*task && **task) {
                try {
                    (**task)();
                } catch (...) {
                    // A failing task must not take the worker down with it.
                }
            }
            continue;
        }
        state->wake.wait(seen, std::memory_order_acquire);
    }
}

// Keeps the code the workers run loaded for the rest of the process: a
// no-op for an executable, a second never-released reference for a shared
// object.
void pin_own_module() noexcept {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&pin_own_module), &info) != 0 && info.dli_fname) {
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

std::atomic<TaskPool*> g_pool{nullptr};
std::once_flag g_pool_once;

}  // namespace

std::shared_ptr<const TaskHandle> make_task_handle(std::vector<Task> tasks) {
    if (tasks.empty()) return nullptr;
    return std::make_shared<const TaskHandle>(std::move(tasks));
}

TaskPool& TaskPool::start() {
    std::call_once(g_pool_once, [] {
        auto state = std::make_shared<State>();
        const std::size_t count = worker_count_for(processor_count());
        state->workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                state->workers.emplace_back(worker_loop, state);
                // Named by the starter, so the name is in place when start()
                // returns.
                pthread_setname_np(state->workers.back().native_handle(), k_worker_thread_name);
                state->started.fetch_add(1, std::memory_order_relaxed);
            } catch (const std::system_error& error) {
                std::fputs(fmt::format("[quelm] task-pool worker spawn failed: {}\n", error.what())
                               .c_str(),
                           stderr);
                break;
            }
        }
        if (state->started.load(std::memory_order_relaxed) > 0) pin_own_module();
        // Lives until the process ends; the workers are never joined, so the
        // pool (and the thread objects it holds) is never destroyed.
        g_pool.store(new TaskPool(std::move(state)), std::memory_order_release);
    });
    return *g_pool.load(std::memory_order_acquire);
}

TaskPool* TaskPool::running() noexcept {
    return g_pool.load(std::memory_order_acquire);
}

bool TaskPool::submit(Task task) {
    if (state_->queue.try_push(std::move(task))) return false;
    state_->wake.fetch_add(1, std::memory_order_release);
    state_->wake.notify_one();
    return true;
}

std::size_t TaskPool::worker_count() const noexcept {
    return state_->started.load(std::memory_order_relaxed);
}

}  // namespace quelm_core
