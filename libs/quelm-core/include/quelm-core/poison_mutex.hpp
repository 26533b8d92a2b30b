#pragma once
// PoisonMutex: a mutex that remembers a holder that left by an exception (the plugin lock).

#include <atomic>
#include <mutex>

namespace quelm_core {

// A mutex that remembers when a holder left it by an exception: the guard's
// destructor sees more uncaught exceptions than when it locked and marks the
// mutex poisoned. Later lockers still get the lock and are told; the ones
// that must not go on with a broken object (the audio callback, stream
// builds) act on it. `clear_poison` forgets the failure.
class PoisonMutex {
public:
    class Guard;

    PoisonMutex() = default;
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // Waits for the lock. The guard tells whether a previous holder failed.
    // [any-thread] & !realtime
    Guard lock();
    // Takes the lock only when it is free right now; an empty guard
    // (owns_lock() false) when it is held elsewhere.
    // [any-thread]
    Guard try_lock();

    bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }
    void clear_poison() noexcept { poisoned_.store(false, std::memory_order_release); }
    // Marks the mutex broken explicitly (a holder that caught a failure
    // itself but left the guarded object inconsistent).
    void poison() noexcept { poisoned_.store(true, std::memory_order_release); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
};

// Holds a PoisonMutex while it lives (when owns_lock()). Move-only.
class PoisonMutex::Guard {
public:
    Guard() noexcept = default;
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();

    bool owns_lock() const noexcept { return mutex_ != nullptr; }
    explicit operator bool() const noexcept { return owns_lock(); }
    // True when the mutex was poisoned at the moment this guard took it.
    bool was_poisoned() const noexcept { return was_poisoned_; }
    // Releases early; the guard becomes empty.
    void unlock();

private:
    friend class PoisonMutex;
    Guard(PoisonMutex* mutex, bool was_poisoned) noexcept;

    PoisonMutex* mutex_ = nullptr;
    int exceptions_at_lock_ = 0;
    bool was_poisoned_ = false;
};

}  // namespace quelm_core
