#pragma once
// Background tasks and the process-wide worker pool that runs them.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace quelm_core {

// A background task: a shared handle to a callable.
using Task = std::shared_ptr<const std::function<void()>>;

// The plugin's background-task list as the processor wrapper holds it. An
// empty list gives no handle (see make_task_handle).
class TaskHandle {
public:
    explicit TaskHandle(std::vector<Task> tasks) : tasks_(std::move(tasks)) {}
    std::span<const Task> tasks() const noexcept { return tasks_; }

private:
    std::vector<Task> tasks_;
};

// None for an empty list, else a shared handle to it.
// [main-thread] & !realtime
std::shared_ptr<const TaskHandle> make_task_handle(std::vector<Task> tasks);

// The process-wide pool of background workers for plugins that register
// background tasks. Started once per process, by the first processor
// wrapper created with a task handle; it lives until the process ends and
// its workers are never joined. Workers take the oldest queued task, run
// it, and park while the queue is empty.
class TaskPool {
public:
    static constexpr std::size_t k_queue_slots = 4096;

    // Starts the pool on the first call (later calls return the same pool):
    // max(processors - 1, 1) workers, each an OS thread named "quelm-tasks".
    // When a worker cannot be started, "[quelm] task-pool worker spawn
    // failed: {error}\n" goes to stderr and no further workers start.
    // [main-thread] & !realtime
    static TaskPool& start();

    // The pool when it has been started, else nullptr.
    // [any-thread]
    static TaskPool* running() noexcept;

    // Queues `task` and wakes a worker; false when the queue is full (the
    // task is not queued).
    // [any-thread]
    bool submit(Task task);

    // Workers that started.
    std::size_t worker_count() const noexcept;

    // The worker count for a machine with `processors` processors.
    static std::size_t worker_count_for(std::size_t processors) noexcept {
        return processors > 1 ? processors - 1 : 1;
    }

    struct State;

private:
    explicit TaskPool(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace quelm_core
