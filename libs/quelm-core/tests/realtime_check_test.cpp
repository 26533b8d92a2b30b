// The real-time checks with the counting allocation operators linked: what a
// scope sees (its own thread only, nested scopes, blocking locks) and when an
// enforcing scope stops the program.

#include <quelm-core/poison_mutex.hpp>
#include <quelm-core/realtime_check.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using quelm_core::RealtimeScope;

// Keeps what the cases allocate, so the compiler cannot drop a new/delete
// pair it sees; room reserved up front so that only the case allocates.
std::vector<std::unique_ptr<int>> g_kept;
std::vector<std::unique_ptr<int[]>> g_kept_arrays;

// Called before a scope opens: growing a vector inside it would add an allocation and turn an
// expected 1 into 2. clear() keeps the capacity.
void reserve_room() {
    g_kept.reserve(64);
    g_kept_arrays.reserve(64);
}

// Makes exactly one allocation as long as g_kept has room, since moving the pointer into the
// vector needs none.
void allocate_once() {
    g_kept.push_back(std::make_unique<int>(1));
}

TEST(RealtimeCheck, CounterIsLinkedAndCountsEveryFormOfNew) {
    // Without the counting operators the counts below would mean nothing, so the test stops here.
    ASSERT_TRUE(quelm_core::allocation_counter_linked());
    reserve_room();
    struct Case {
        const char* name;
        // A plain function pointer, which a lambda without captures converts to, so calling a case
        // adds no allocation of its own.
        void (*allocate)();
    };
    const Case cases[] = {
        {"new", [] { g_kept.push_back(std::unique_ptr<int>(new int(1))); }},
        {"nothrow new", [] { g_kept.push_back(std::unique_ptr<int>(new (std::nothrow) int(1))); }},
        {"over-aligned new",
         [] {
             // An alignment above the default one makes new use its separate aligned form, which
             // must be counted too.
             struct alignas(64) Wide {
                 char bytes[64];
             };
             static std::unique_ptr<Wide> kept;
             kept = std::make_unique<Wide>();
             ASSERT_EQ(reinterpret_cast<std::uintptr_t>(kept.get()) % 64, 0u);
         }},
        {"array new", [] { g_kept_arrays.push_back(std::make_unique<int[]>(7)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = quelm_core::allocations_total();
        RealtimeScope scope("test");
        c.allocate();
        // Both counts are stored before the first EXPECT, because an assertion may allocate while
        // the scope is still open.
        const std::uint64_t seen = scope.allocations();
        const std::uint64_t total = quelm_core::allocations_total() - before;
        EXPECT_EQ(seen, 1u);
        EXPECT_EQ(total, 1u);
    }
    g_kept.clear();
    g_kept_arrays.clear();
}

TEST(RealtimeCheck, ScopeSeesOnlyItsOwnThreadAndNests) {
    reserve_room();
    // Orders the two threads: 0 while the outer scope is not yet open, 1 once it is, and 2 when
    // the other thread has allocated. It also keeps their uses of g_kept apart, as the vector has
    // no lock.
    std::atomic<int> step{0};
    // Starts as true so that the final check passes only if the thread really wrote its answer.
    bool other_in_scope = true;
    // Started before the outer scope opens, because creating a thread may allocate on this one.
    std::thread other([&] {
        while (step.load() == 0) {
            std::this_thread::yield();
        }
        other_in_scope = quelm_core::in_realtime_scope();
        allocate_once();
        step.store(2);
    });
    std::uint64_t after_other = 0;
    std::uint64_t inner_seen = 0;
    std::uint64_t outer_seen = 0;
    {
        RealtimeScope outer("outer");
        EXPECT_TRUE(quelm_core::in_realtime_scope());
        step.store(1);
        while (step.load() != 2) {
            std::this_thread::yield();
        }
        // The other thread has allocated by now, while this scope was open, and the count must
        // still be 0.
        after_other = outer.allocations();
        {
            RealtimeScope inner("inner");
            allocate_once();
            inner_seen = inner.allocations();
        }
        allocate_once();
        // The outer scope counts the inner one's allocation as well as its own: 1 + 1 = 2.
        outer_seen = outer.allocations();
    }
    other.join();
    EXPECT_FALSE(other_in_scope);
    EXPECT_EQ(after_other, 0u) << "another thread's allocation";
    EXPECT_EQ(inner_seen, 1u);
    EXPECT_EQ(outer_seen, 2u);
    EXPECT_FALSE(quelm_core::in_realtime_scope());
    g_kept.clear();
}

TEST(RealtimeCheck, BlockingLockCountsAndTryLockDoesNot) {
    quelm_core::PoisonMutex mutex;
    RealtimeScope scope("test");
    { const auto guard = mutex.try_lock(); }
    EXPECT_EQ(scope.blocking_locks(), 0u);
    { const auto guard = mutex.lock(); }
    // Nobody else holds the mutex, so this lock never waits. lock() counts because it could block,
    // not because it did.
    EXPECT_EQ(scope.blocking_locks(), 1u);
}

TEST(RealtimeCheck, ScopeLeftByAnExceptionDoesNotStop) {
    // The exception's own allocation happens inside the scope; the caller
    // that catches it owns the failure.
    EXPECT_THROW(
        {
            RealtimeScope scope("test", RealtimeScope::Enforce::abort);
            throw std::runtime_error("a failure with a message long enough to allocate");
        },
        std::runtime_error);
    EXPECT_FALSE(quelm_core::in_realtime_scope());
}

TEST(RealtimeCheckDeathTest, EnforcingScopeStopsOnABrokenRule) {
    struct Case {
        const char* name;
        void (*fault)();
        const char* message;
    };
    // EXPECT_DEATH matches the message as a regular expression, so the literal parentheses are
    // escaped.
    const Case cases[] = {
        {"allocation", allocate_once,
         "Real-time rule broken in the block: 1 allocation\\(s\\), 0 blocking lock wait\\(s\\)"},
        {"blocking lock",
         [] {
             quelm_core::PoisonMutex mutex;
             const auto guard = mutex.lock();
         },
         "Real-time rule broken in the block: 0 allocation\\(s\\), 1 blocking lock wait\\(s\\)"},
    };
    // Without the reserved room, the allocation case could report 2 allocations, from the object
    // and the vector's growth, and miss its message.
    reserve_room();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so stopping the program ends only the child and
        // the loop goes on. The rule is enforced when the scope ends, after the fault has been
        // counted.
        EXPECT_DEATH(
            {
                RealtimeScope scope("the block", RealtimeScope::Enforce::abort);
                c.fault();
            },
            c.message);
    }
    // A clean scope passes.
    { RealtimeScope scope("the block", RealtimeScope::Enforce::abort); }
}

}  // namespace
