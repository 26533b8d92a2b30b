// Its own binary: a wrapper created with background tasks starts the
// process-wide task pool, which no other test may see started.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <gyrastel/instance.hpp>
#include <gyrastel/processor_wrapper.hpp>
#include <quelm-core/task_pool.hpp>

namespace {

// The pool pointer is the evidence throughout: null before and after an instance without tasks,
// set once a wrapper receives a task list, and unchanged after a second wrapper.
TEST(ProcessorWrapperTasks, TaskListStartsThePoolOnce) {
    EXPECT_EQ(quelm_core::TaskPool::running(), nullptr);
    const auto plain = gyrastel::create_instance();
    EXPECT_EQ(quelm_core::TaskPool::running(), nullptr);

    std::atomic<int> ran{0};
    // The task holds a reference to ran, so the test must not return before the task has run.
    auto task = std::make_shared<const std::function<void()>>([&ran] { ran.fetch_add(1); });
    auto tasks = quelm_core::make_task_handle({task});
    ASSERT_NE(tasks, nullptr);
    const gyrastel::ProcessorWrapper first(std::make_shared<gyrastel::GyrastelParams>(), tasks);
    quelm_core::TaskPool* pool = quelm_core::TaskPool::running();
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(pool->worker_count(), 1u);
    EXPECT_EQ(first.tasks(), tasks);

    const gyrastel::ProcessorWrapper second(std::make_shared<gyrastel::GyrastelParams>(), tasks);
    EXPECT_EQ(quelm_core::TaskPool::running(), pool);

    // Being non-null does not show that the pool works, so one task is submitted and the test
    // yields until the counter moves.
    ASSERT_TRUE(pool->submit(task));
    while (ran.load() == 0) std::this_thread::yield();
    EXPECT_EQ(ran.load(), 1);
}

}  // namespace
