/*
 * Checks a fixed-capacity FIFO queue with two ways to push: force_push makes room by handing back
 * the oldest element, try_push hands back the new one instead. Single-threaded tests cover size,
 * order, wrap-around and destruction. The last test runs producers against consumers and accounts
 * for every value.
 */
#include <quelm-core/bounded_queue.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quelm_core::BoundedQueue;

// A request of 0 is raised to a capacity of 1. The lap is the smallest power of two above the
// capacity: 3 gives 4, but 4 gives 8.
struct ShapeCase {
    std::size_t requested;
    std::size_t capacity;
    std::size_t one_lap;
};

TEST(BoundedQueue, CapacityAndLap) {
    const std::vector<ShapeCase> cases = {
        {0, 1, 2},       {1, 1, 2},          {2, 2, 4},          {3, 3, 4},
        {256, 256, 512}, {4410, 4410, 8192}, {4096, 4096, 8192},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.requested);
        BoundedQueue<int> q(c.requested);
        EXPECT_EQ(q.capacity(), c.capacity);
        EXPECT_EQ(q.one_lap(), c.one_lap);
        EXPECT_EQ(q.len(), 0u);
        EXPECT_FALSE(q.pop().has_value());
    }
}

TEST(BoundedQueue, CapacityOneKeepsTheNewest) {
    BoundedQueue<std::string> q(1);
    EXPECT_FALSE(q.force_push("A").has_value());
    const auto displaced = q.force_push("B");
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(*displaced, "A");
    EXPECT_EQ(q.pop(), "B");
    EXPECT_FALSE(q.pop().has_value());
}

// Pushing 300 values into 256 slots displaces the first 44, oldest first, so 0 to 43 come back and
// 44 to 299 remain.
TEST(BoundedQueue, OverflowKeepsTheLastCapacityElementsInOrder) {
    BoundedQueue<int> q(256);
    int displaced = 0;
    for (int i = 0; i < 300; ++i) {
        if (auto old = q.force_push(i)) {
            EXPECT_EQ(*old, displaced);
            ++displaced;
        }
    }
    EXPECT_EQ(displaced, 44);
    EXPECT_EQ(q.len(), 256u);
    for (int i = 44; i < 300; ++i) EXPECT_EQ(q.pop(), i);
    EXPECT_FALSE(q.pop().has_value());
}

TEST(BoundedQueue, TryPushGivesBackWhenFull) {
    BoundedQueue<int> q(2);
    EXPECT_FALSE(q.try_push(1).has_value());
    EXPECT_FALSE(q.try_push(2).has_value());
    // A full queue returns the rejected value and keeps its contents; an empty result means the
    // push succeeded.
    EXPECT_EQ(q.try_push(3), 3);
    EXPECT_EQ(q.pop(), 1);
    EXPECT_FALSE(q.try_push(4).has_value());
    EXPECT_EQ(q.pop(), 2);
    EXPECT_EQ(q.pop(), 4);
}

TEST(BoundedQueue, WrapsIntoLaterLapsAsNew) {
    for (const std::size_t capacity : {1u, 3u, 4u, 5u}) {
        SCOPED_TRACE(capacity);
        BoundedQueue<std::size_t> q(capacity);
        // Runs the positions through more than three laps, for capacities that are powers of two
        // and ones that are not. The fill below then starts partway through a lap.
        for (std::size_t i = 0; i < 3 * q.one_lap() + 1; ++i) {
            ASSERT_FALSE(q.force_push(i).has_value());
            ASSERT_EQ(q.len(), 1u);
            ASSERT_EQ(q.pop(), i);
            ASSERT_EQ(q.len(), 0u);
        }
        for (std::size_t i = 0; i < capacity; ++i) ASSERT_FALSE(q.force_push(i).has_value());
        EXPECT_EQ(q.len(), capacity);
        EXPECT_TRUE(q.force_push(99).has_value());
        EXPECT_EQ(q.len(), capacity);
    }
}

TEST(BoundedQueue, DestroysTheElementsItStillHolds) {
    auto tracked = std::make_shared<int>(5);
    std::weak_ptr<int> watch = tracked;
    {
        BoundedQueue<std::shared_ptr<int>> q(4);
        // After the move the queue is the only owner, so the weak pointer expires only if the
        // queue's destructor destroys the element.
        q.force_push(std::move(tracked));
        q.force_push(std::make_shared<int>(6));
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

// Four producers force-push distinct values while two consumers pop: every
// value comes out exactly once, popped or displaced. Run under
// ThreadSanitizer.
TEST(BoundedQueue, ManyProducersManyConsumersLoseNothingUnaccounted) {
    constexpr int k_producers = 4;
    constexpr int k_per_producer = 20000;
    BoundedQueue<int> q(64);
    // One counter per value: producer p owns the range from p * 20000 up to the next multiple.
    std::vector<std::atomic<int>> seen(k_producers * k_per_producer);
    std::atomic<int> producers_done{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < k_producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < k_per_producer; ++i) {
                if (auto old = q.force_push(p * k_per_producer + i)) seen[*old].fetch_add(1);
            }
            producers_done.fetch_add(1);
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&] {
            for (;;) {
                if (auto v = q.pop()) {
                    seen[*v].fetch_add(1);
                } else if (producers_done.load() == k_producers) {
                    // One more look after the producers finished; what it
                    // finds counts like any other value.
                    if (auto last = q.pop()) {
                        seen[*last].fetch_add(1);
                    } else {
                        break;
                    }
                }
            }
        });
    }
    // The final drain relies on the joins, since after them no other thread can push or pop.
    for (auto& t : threads) t.join();
    while (auto v = q.pop()) seen[*v].fetch_add(1);
    // A count of 0 means a lost value, 2 or more a duplicated one.
    EXPECT_TRUE(
        std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; }));
}

}  // namespace
