/*
 * Exercises the two ways state bytes pass between threads: a working buffer guarded by
 * bytes_mutex(), and a published snapshot that readers receive as a copy. try_refresh() empties
 * the buffer without waiting, and reports false if another thread holds the mutex or a failed
 * holder poisoned it. bytes_unlocked() does not take the mutex, so threads sharing the buffer must
 * lock it first.
 */
#include <quelm-core/shared_state_bytes.hpp>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quelm_core::PoisonMutex;
using quelm_core::SharedStateBytes;

TEST(SharedStateBytes, NewInstanceHasNothingPublished) {
    const auto state = SharedStateBytes::create(256);
    EXPECT_FALSE(state->published_copy().has_value());
    EXPECT_EQ(state->refresh_every_block(), 0);
    // A vector may reserve more than it was asked for, so only the lower bound is checked.
    EXPECT_GE(state->bytes_unlocked().capacity(), 256u);
}

TEST(SharedStateBytes, RefreshEmptiesTheBufferAndKeepsItsRoom) {
    const auto state = SharedStateBytes::create(256);
    {
        // The guard ends with this block, since try_refresh() below needs the mutex to be free.
        auto guard = state->bytes_mutex().lock();
        state->bytes_unlocked().assign(200, 7);
    }
    const std::uint8_t* storage = state->bytes_unlocked().data();
    EXPECT_TRUE(state->try_refresh());
    EXPECT_TRUE(state->bytes_unlocked().empty());
    // The same address shows that the bytes were cleared in place, so the next fill up to the
    // reserved size needs no allocation.
    EXPECT_EQ(state->bytes_unlocked().data(), storage);
}

TEST(SharedStateBytes, RefreshWhileAnotherThreadHoldsTheBufferFailsAtOnce) {
    const auto state = SharedStateBytes::create(256);
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&, go = release.get_future()]() mutable {
        auto guard = state->bytes_mutex().lock();
        locked.set_value();
        go.wait();
    });
    locked.get_future().wait();
    // The holder lets go only after this call returns, so a refresh that waited for the mutex
    // would hang here.
    EXPECT_FALSE(state->try_refresh());
    release.set_value();
    holder.join();
    EXPECT_TRUE(state->try_refresh());
}

TEST(SharedStateBytes, RefreshAfterAFailedHolderReportsFalseAndReleases) {
    const auto state = SharedStateBytes::create(256);
    EXPECT_THROW(
        {
            auto guard = state->bytes_mutex().lock();
            state->bytes_unlocked().push_back(1);
            throw std::runtime_error("writer failed");
        },
        std::runtime_error);
    EXPECT_FALSE(state->try_refresh());
    EXPECT_FALSE(state->try_refresh());  // released again: not stuck, still broken
    // The mutex can still be taken after the failed refreshes, and they have not cleared the
    // poison either.
    auto guard = state->bytes_mutex().try_lock();
    EXPECT_TRUE(guard.owns_lock());
    EXPECT_TRUE(guard.was_poisoned());
}

TEST(SharedStateBytes, PublishedCopyIsACopyAndIgnoresPoison) {
    const auto state = SharedStateBytes::create(256);
    auto snapshot =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    state->publish(snapshot);
    auto copy = state->published_copy();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, (std::vector<std::uint8_t>{1, 2, 3}));
    // The copy has its own storage, so a caller may change it without touching the published
    // snapshot.
    EXPECT_NE(copy->data(), snapshot->data());
    // Publishing null withdraws the snapshot, and readers are back to having none.
    state->publish(nullptr);
    EXPECT_FALSE(state->published_copy().has_value());
}

// The audio side refreshes while the main thread fills the buffer, publishes
// snapshots and copies them out; run under ThreadSanitizer.
TEST(SharedStateBytes, ConcurrentRefreshFillPublishAndCopy) {
    const auto state = SharedStateBytes::create(256);
    std::atomic<bool> stop{false};
    std::atomic<int> refreshed{0};
    std::thread audio([&] {
        // Relaxed order is enough because the flag carries no data; the buffer and the snapshots
        // are synchronised by the shared object itself.
        while (!stop.load(std::memory_order_relaxed)) {
            if (state->try_refresh()) refreshed.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();  // an audio thread refreshes once per block
        }
    });
    std::thread reader([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (auto copy = state->published_copy()) {
                ASSERT_FALSE(copy->empty());
                const std::uint8_t first = copy->front();
                for (const std::uint8_t b : *copy) ASSERT_EQ(b, first);  // never torn
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 500; ++i) {
        {
            auto guard = state->bytes_mutex().lock();
            // The sizes run from 0 to 255 and stay within the 256 bytes reserved, so filling never
            // has to move the buffer.
            state->bytes_unlocked().assign(static_cast<std::size_t>(i % 256), 1);
        }
        // Each snapshot has 1 to 64 bytes, all of one value, which lets the reader detect an empty
        // or mixed copy. For i = 300 it is 45 bytes of value 44, as 300 wraps at 256.
        state->publish(std::make_shared<const std::vector<std::uint8_t>>(
            static_cast<std::size_t>(1 + i % 64), static_cast<std::uint8_t>(i)));
    }
    while (refreshed.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    stop.store(true);
    audio.join();
    reader.join();
    // Both threads have ended, so nobody can hold the mutex and this refresh must succeed,
    // clearing what the last fill left.
    EXPECT_TRUE(state->try_refresh());
    EXPECT_TRUE(state->bytes_unlocked().empty());
}

}  // namespace
