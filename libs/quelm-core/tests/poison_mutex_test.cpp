/*
 * Follows a PoisonMutex through its guards. Releasing a guard because an exception leaves its
 * block poisons the mutex; later guards still get the lock but report it through was_poisoned().
 * The mark stays until clear_poison(), so each holder has to decide whether the guarded data can
 * be used.
 */
#include <quelm-core/poison_mutex.hpp>

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using quelm_core::PoisonMutex;

TEST(PoisonMutex, NormalReleaseDoesNotPoison) {
    PoisonMutex mutex;
    { auto guard = mutex.lock(); }
    auto guard = mutex.lock();
    EXPECT_TRUE(guard.owns_lock());
    EXPECT_FALSE(guard.was_poisoned());
}

TEST(PoisonMutex, ReleaseDuringUnwindingPoisons) {
    PoisonMutex mutex;
    EXPECT_THROW(
        {
            auto guard = mutex.lock();
            throw std::runtime_error("holder failed");
        },
        std::runtime_error);
    EXPECT_TRUE(mutex.poisoned());
    auto guard = mutex.try_lock();
    ASSERT_TRUE(guard.owns_lock());
    EXPECT_TRUE(guard.was_poisoned());
    // The lock() further down would wait for this guard on the same thread, so it has to be
    // released first.
    guard.unlock();
    mutex.clear_poison();
    EXPECT_FALSE(mutex.lock().was_poisoned());
}

// A guard taken while an exception is already in flight (in a destructor
// during unwinding) and released normally there does not poison.
TEST(PoisonMutex, LockTakenDuringUnwindingReleasedNormallyDoesNotPoison) {
    PoisonMutex mutex;
    struct LocksInDestructor {
        PoisonMutex& m;
        ~LocksInDestructor() { auto guard = m.lock(); }
    };
    try {
        // Destroyed while the exception unwinds, so the same exception is in flight when its guard
        // takes the lock and when it releases it.
        LocksInDestructor l{mutex};
        throw std::runtime_error("unrelated");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.poisoned());
}

TEST(PoisonMutex, TryLockWhileHeldElsewhereIsEmpty) {
    PoisonMutex mutex;
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&, go = release.get_future()]() mutable {
        auto guard = mutex.lock();
        locked.set_value();
        go.wait();
    });
    locked.get_future().wait();
    auto guard = mutex.try_lock();
    // EXPECT, not ASSERT: returning here would destroy a thread that is still joinable, which ends
    // the program.
    EXPECT_FALSE(guard.owns_lock());
    release.set_value();
    holder.join();
    EXPECT_TRUE(mutex.try_lock().owns_lock());
}

TEST(PoisonMutex, MovedGuardReleasesOnce) {
    PoisonMutex mutex;
    auto a = mutex.lock();
    auto b = std::move(a);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from guard is what is tested
    EXPECT_FALSE(a.owns_lock());
    EXPECT_TRUE(b.owns_lock());
    // Both guards are destroyed after this, and neither may unlock a second time.
    b.unlock();
    EXPECT_TRUE(mutex.try_lock().owns_lock());
}

}  // namespace
