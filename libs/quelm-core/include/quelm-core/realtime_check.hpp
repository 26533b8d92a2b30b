#pragma once
// Checks of the audio-thread rules: allocations and blocking locks counted per thread and process.
//
// What it provides: a `RealtimeScope` that a thread opens around real-time
// work; allocations and blocking lock waits made on that thread while it is
// open are counted and, for a scope that enforces, stop the program with a
// message when it closes. A process-wide allocation count for tests and
// benchmarks that prove a loop allocates nothing.
//
// What it leaves out: counting allocations needs the global allocation
// operators replaced, which only the `quelm-core-allocation-counter` target
// does (tests, benchmarks and Debug builds of the standalone runner link
// it). Without it, allocations are not seen: `allocation_counter_linked()`
// says which. Blocking locks are seen where the framework's own locks wait
// (PoisonMutex::lock).

#include <cstdint>

namespace quelm_core {

// Every allocation of the process seen by the counter since start.
// [any-thread]
std::uint64_t allocations_total() noexcept;

// True when the counting allocation operators are linked into the program.
// [any-thread]
bool allocation_counter_linked() noexcept;

// Called by the counting allocation operators for each allocation.
// [any-thread]
void note_allocation() noexcept;

// Called by a lock just before it waits (or may wait) for another holder.
// [any-thread]
void note_blocking_lock() noexcept;

// Marks the calling thread as doing real-time work while it lives. Scopes
// nest; each counts what happened on its thread since it opened. Move-less,
// and must close on the thread that opened it.
class RealtimeScope {
public:
    enum class Enforce : std::uint8_t {
        // Counts only; the owner reads the counts.
        count,
        // On close, any allocation or blocking lock prints `what` and the
        // counts to stderr and aborts. A scope left by an exception does not
        // abort: the failure is already on its way and the caller handles it.
        abort,
    };

    // `what` names the real-time work in the message; it must outlive the
    // scope (a string literal).
    // [any-thread]
    explicit RealtimeScope(const char* what, Enforce enforce = Enforce::count) noexcept;
    // [any-thread]
    ~RealtimeScope();
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

    // Allocations on this thread since the scope opened.
    // [any-thread]
    std::uint64_t allocations() const noexcept;
    // Blocking lock waits on this thread since the scope opened.
    // [any-thread]
    std::uint64_t blocking_locks() const noexcept;

private:
    const char* what_;
    Enforce enforce_;
    int exceptions_at_open_;
    std::uint64_t allocations_at_open_;
    std::uint64_t blocking_locks_at_open_;
};

// Whether the calling thread is inside a RealtimeScope.
// [any-thread]
bool in_realtime_scope() noexcept;

// The scope the output callback opens: it aborts on a broken rule in Debug
// builds (NDEBUG unset) and only counts otherwise, so release builds pay
// two thread-local reads per block.
inline constexpr RealtimeScope::Enforce k_debug_enforce =
#ifdef NDEBUG
    RealtimeScope::Enforce::count;
#else
    RealtimeScope::Enforce::abort;
#endif

}  // namespace quelm_core
