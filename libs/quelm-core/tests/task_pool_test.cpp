#include <quelm-core/task_pool.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using quelm_core::Task;
using quelm_core::TaskPool;

// One processor is left free, but at least one worker remains, even for a count of 0.
TEST(TaskPool, WorkerCountIsProcessorsMinusOneAtLeastOne) {
    const std::vector<std::pair<std::size_t, std::size_t>> cases = {{0, 1}, {1, 1}, {2, 1}, {8, 7}};
    for (const auto& [processors, workers] : cases) {
        EXPECT_EQ(TaskPool::worker_count_for(processors), workers) << processors;
    }
}

TEST(TaskPool, EmptyTaskListGivesNoHandle) {
    EXPECT_EQ(quelm_core::make_task_handle({}), nullptr);
    const auto handle =
        quelm_core::make_task_handle({std::make_shared<const std::function<void()>>([] {})});
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->tasks().size(), 1u);
}

// Linux lists each thread of the process as a directory here, with its name in comm.
std::size_t threads_named(const std::string& name) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) ++count;
    }
    return count;
}

// Not started until asked; once started, named workers run submitted tasks
// (also after one of them failed) and a second start gives the same pool.
TEST(TaskPool, StartsOnceAndRunsTasks) {
    EXPECT_EQ(TaskPool::running(), nullptr);
    EXPECT_EQ(threads_named("quelm-tasks"), 0u);

    TaskPool& pool = TaskPool::start();
    EXPECT_EQ(&TaskPool::start(), &pool);
    EXPECT_EQ(TaskPool::running(), &pool);
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_GE(pool.worker_count(), 1u);
    EXPECT_LE(pool.worker_count(), TaskPool::worker_count_for(processors));

    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.submit(std::make_shared<const std::function<void()>>(
        [] { throw std::runtime_error("task failed"); })));
    constexpr int k_tasks = 500;
    for (int i = 0; i < k_tasks; ++i) {
        const auto task =
            std::make_shared<const std::function<void()>>([&ran] { ran.fetch_add(1); });
        while (!pool.submit(task)) std::this_thread::yield();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ran.load() < k_tasks && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ran.load(), k_tasks);
    EXPECT_EQ(threads_named("quelm-tasks"), pool.worker_count());
}

}  // namespace
