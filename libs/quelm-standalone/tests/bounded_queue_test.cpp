/*
 * Pins down how a fixed-capacity queue, and the mailbox, event queue and input ring tested beside
 * it, behave when empty, full, wrapped around or shared between threads. The single-threaded tests
 * push known numbers and pop them back, so the order and the displaced value can be predicted
 * exactly. The last test gives up that certainty: producers and consumers race, and the outcome is
 * judged by totals, duplicates and order once the threads are joined.
 */
#include <quelm-standalone/bounded_queue.hpp>
#include <quelm-standalone/capture_ring.hpp>
#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/state_mailbox.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace qs = quelm_standalone;

namespace {

TEST(BoundedQueue, NewQueueIsEmpty) {
    qs::BoundedQueue<int> q(3);
    EXPECT_EQ(q.len(), 0u);
    EXPECT_FALSE(q.pop().has_value());
    // In the cases of these tests a lap is the smallest power of two above the capacity: 4 for 3
    // here, 2 for 1 and 8192 for 4800 in the InputRing test.
    EXPECT_EQ(q.one_lap(), 4u);
}

TEST(BoundedQueue, FullQueueLenIsCapacityAndForcePushDisplacesOldest) {
    qs::BoundedQueue<int> q(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(q.force_push(i).has_value());
    }
    EXPECT_EQ(q.len(), 3u);
    // The queue holds 0, 1, 2, so pushing 3 hands back 0 and leaves 1, 2, 3. The length stays 3
    // because one value leaves for the one that enters.
    const auto displaced = q.force_push(3);
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(*displaced, 0);
    EXPECT_EQ(q.len(), 3u);
    for (int expect = 1; expect <= 3; ++expect) {
        const auto v = q.pop();
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, expect);
    }
    EXPECT_FALSE(q.pop().has_value());
}

TEST(BoundedQueue, WrapsIntoNextLapAndBehavesAsNew) {
    for (const std::size_t capacity : {1u, 2u, 5u, 8u}) {
        qs::BoundedQueue<std::size_t> q(capacity);
        // One push and one pop per step carry the positions through three laps while at most one
        // value is held, so nothing may be displaced here.
        for (std::size_t i = 0; i < q.one_lap() * 3; ++i) {
            EXPECT_FALSE(q.force_push(i).has_value());
            EXPECT_EQ(q.len(), 1u);
            const auto v = q.pop();
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, i);
        }
        EXPECT_EQ(q.len(), 0u);
        // Filling the queue after those laps shows that no slot was lost on the way: exactly
        // capacity pushes fit, and the next one must displace a value.
        for (std::size_t i = 0; i < capacity; ++i) {
            EXPECT_FALSE(q.force_push(i).has_value());
        }
        EXPECT_EQ(q.len(), capacity) << capacity;
        EXPECT_TRUE(q.force_push(99).has_value());
    }
}

TEST(BoundedQueue, DestroysElementsStillHeld) {
    auto tracker = std::make_shared<int>(0);
    {
        qs::BoundedQueue<std::shared_ptr<int>> q(4);
        q.force_push(tracker);
        q.force_push(tracker);
        // The local pointer and the two copies in the queue make 3. Back at 1 after the scope, the
        // queue's destructor must have released both unpopped copies.
        EXPECT_EQ(tracker.use_count(), 3);
    }
    EXPECT_EQ(tracker.use_count(), 1);
}

TEST(StateMailbox, SecondHandOverReplacesTheFirst) {
    qs::StateMailbox m;
    m.push({1, 2, 3});
    m.push({4, 5});
    const auto v = m.pop();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (std::vector<std::uint8_t>{4, 5}));
    EXPECT_FALSE(m.pop().has_value());
}

TEST(EventQueue, OverflowKeepsTheNewest256InOrder) {
    qs::EventQueue q;
    for (int i = 0; i < 300; ++i) {
        // A note number stops at 127, so the index is split over two fields: 299 becomes note 43
        // on port 2. Together they identify each event uniquely.
        q.push({quelm_core::EventBody::note_on(0, static_cast<std::uint8_t>(i % 128), 1),
                static_cast<std::uint8_t>(i / 128)});
    }
    EXPECT_EQ(q.len(), 256u);
    // 300 pushes into 256 places drop the 44 oldest, so the first event left is number 44.
    for (int i = 44; i < 300; ++i) {
        const auto e = q.pop();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->body.note().note, i % 128);
        EXPECT_EQ(e->port, i / 128);
    }
    EXPECT_FALSE(q.pop().has_value());
}

TEST(InputRing, CapacityFollowsTheRate) {
    struct Case {
        double rate;
        std::size_t capacity;
        std::size_t one_lap;
    };
    // The capacity is a tenth of the rate, cut to a whole number and at least 1: 44100.9 gives
    // 4410, and 5.0 gives 0.5, raised to 1. Zero, negative and NaN rates also end at 1.
    const Case cases[] = {
        {48000.0, 4800, 8192},
        {44100.0, 4410, 8192},
        {44100.9, 4410, 8192},
        {5.0, 1, 2},
        {0.0, 1, 2},
        {-48000.0, 1, 2},
        {std::numeric_limits<double>::quiet_NaN(), 1, 2},
    };
    for (const Case& c : cases) {
        qs::InputRing ring(c.rate);
        EXPECT_EQ(ring.capacity(), c.capacity) << c.rate;
        EXPECT_EQ(ring.one_lap(), c.one_lap) << c.rate;
    }
}

// Several producers force-push tagged values into a small ring while
// consumers pop. Every value is delivered at most once, whole (its two
// halves agree), and in per-producer order; popped plus displaced values
// account for every push.
TEST(BoundedQueue, StressManyProducersWithOverflow) {
    struct Item {
        std::uint64_t tag;    // producer << 32 | sequence
        std::uint64_t check;  // ~tag, to catch torn reads
    };
    constexpr int k_producers = 4;
    constexpr int k_consumers = 3;
    constexpr std::uint64_t k_per_producer = 20000;
    qs::BoundedQueue<Item> q(7);

    std::atomic<std::uint64_t> displaced{0};
    std::atomic<int> producers_left{k_producers};
    std::vector<std::vector<std::uint64_t>> seen(k_consumers);
    std::atomic<bool> torn{false};

    std::vector<std::thread> threads;
    for (int p = 0; p < k_producers; ++p) {
        threads.emplace_back([&, p] {
            for (std::uint64_t s = 0; s < k_per_producer; ++s) {
                const std::uint64_t tag = (static_cast<std::uint64_t>(p) << 32) | s;
                if (auto old = q.force_push(Item{tag, ~tag})) {
                    if (old->check != ~old->tag) {
                        torn = true;
                    }
                    displaced.fetch_add(1);
                }
            }
            producers_left.fetch_sub(1);
        });
    }
    for (int c = 0; c < k_consumers; ++c) {
        threads.emplace_back([&, c] {
            // Start late so that the ring certainly overflows first.
            while (displaced.load() < 100 && producers_left.load() > 0) {
                std::this_thread::yield();
            }
            for (;;) {
                // Read before the pop on purpose. If the producers were already finished, an empty
                // pop proves that nothing more will come; read afterwards, a last push could slip
                // in between and stay in the queue.
                const bool done = producers_left.load() == 0;
                auto v = q.pop();
                if (v) {
                    if (v->check != ~v->tag) {
                        torn = true;
                    }
                    // Each consumer writes to its own vector, and the outer vector never changes
                    // size while threads run, so no lock is needed.
                    seen[static_cast<std::size_t>(c)].push_back(v->tag);
                } else if (done) {
                    break;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_FALSE(torn.load());
    EXPECT_GE(displaced.load(), 100u);

    std::vector<std::uint64_t> all;
    for (const auto& s : seen) {
        // Per consumer, each producer's values arrive in increasing order.
        std::vector<std::int64_t> last(k_producers, -1);
        for (const std::uint64_t tag : s) {
            const auto p = static_cast<std::size_t>(tag >> 32);
            const auto seq = static_cast<std::int64_t>(tag & 0xFFFFFFFFu);
            EXPECT_GT(seq, last[p]);
            last[p] = seq;
        }
        all.insert(all.end(), s.begin(), s.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end())
        << "a value was delivered twice";
    // 4 producers times 20000 makes 80000. A lost value lowers the sum, and one both popped and
    // displaced raises it.
    EXPECT_EQ(all.size() + displaced.load(), k_producers * k_per_producer);
    EXPECT_EQ(q.len(), 0u);
}

}  // namespace
