#include <quelm-core/realtime_check.hpp>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quelm_core {
namespace {

// Plain thread-locals of trivial types: reading them allocates nothing and
// needs no initialisation guard, so the counting operator new may touch them.
thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_blocking_locks = 0;
thread_local unsigned t_scope_depth = 0;

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// The counting operators define the strong symbol; this weak one answers
// false for programs that do not link them.
[[gnu::weak]] bool allocation_counter_linked() noexcept {
    return false;
}

std::uint64_t allocations_total() noexcept {
    return g_allocations.load(std::memory_order_relaxed);
}

void note_allocation() noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
}

void note_blocking_lock() noexcept {
    ++t_blocking_locks;
}

bool in_realtime_scope() noexcept {
    return t_scope_depth > 0;
}

RealtimeScope::RealtimeScope(const char* what, Enforce enforce) noexcept
    : what_(what),
      enforce_(enforce),
      exceptions_at_open_(std::uncaught_exceptions()),
      allocations_at_open_(t_allocations),
      blocking_locks_at_open_(t_blocking_locks) {
    ++t_scope_depth;
}

RealtimeScope::~RealtimeScope() {
    --t_scope_depth;
    if (enforce_ != Enforce::abort || std::uncaught_exceptions() > exceptions_at_open_) {
        return;
    }
    const std::uint64_t allocated = allocations();
    const std::uint64_t waited = blocking_locks();
    if (allocated == 0 && waited == 0) {
        return;
    }
    // The rule is already broken: printing (which may allocate) cannot make
    // it worse, and the abort leaves a core at the offending block.
    std::fprintf(stderr,
                 "Real-time rule broken in %s: %" PRIu64 " allocation(s), %" PRIu64
                 " blocking lock wait(s) on the audio thread.\n",
                 what_, allocated, waited);
    std::abort();
}

std::uint64_t RealtimeScope::allocations() const noexcept {
    return t_allocations - allocations_at_open_;
}

std::uint64_t RealtimeScope::blocking_locks() const noexcept {
    return t_blocking_locks - blocking_locks_at_open_;
}

}  // namespace quelm_core
