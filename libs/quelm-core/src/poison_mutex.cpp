/*
 * Wraps a mutex whose guard marks it poisoned when the holder leaves by an exception, and tells
 * each later holder about the mark.
 */
#include <quelm-core/poison_mutex.hpp>
#include <quelm-core/realtime_check.hpp>

#include <exception>

namespace quelm_core {

PoisonMutex::Guard PoisonMutex::lock() {
    // Counted before the wait and even when the mutex turns out to be free; try_lock never waits,
    // so it is not counted.
    note_blocking_lock();
    mutex_.lock();
    return Guard(this, poisoned());
}

PoisonMutex::Guard PoisonMutex::try_lock() {
    if (!mutex_.try_lock()) return Guard();
    return Guard(this, poisoned());
}

// The exception count at locking is the baseline: a guard taken during unwinding starts at 1 and
// poisons only if the count is higher at release.
PoisonMutex::Guard::Guard(PoisonMutex* mutex, bool was_poisoned) noexcept
    : mutex_(mutex), exceptions_at_lock_(std::uncaught_exceptions()), was_poisoned_(was_poisoned) {}

PoisonMutex::Guard::Guard(Guard&& other) noexcept
    : mutex_(other.mutex_),
      exceptions_at_lock_(other.exceptions_at_lock_),
      was_poisoned_(other.was_poisoned_) {
    other.mutex_ = nullptr;
}

PoisonMutex::Guard& PoisonMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        // Releases the mutex already held before taking over the other one, which would otherwise
        // stay locked.
        unlock();
        mutex_ = other.mutex_;
        exceptions_at_lock_ = other.exceptions_at_lock_;
        was_poisoned_ = other.was_poisoned_;
        other.mutex_ = nullptr;
    }
    return *this;
}

PoisonMutex::Guard::~Guard() {
    unlock();
}

void PoisonMutex::Guard::unlock() {
    if (mutex_ == nullptr) return;
    // Released while an exception that began after the lock is in flight:
    // the holder failed and may have left the guarded object half-changed.
    if (std::uncaught_exceptions() > exceptions_at_lock_) mutex_->poison();
    // Poisoning precedes the unlock so that the next holder sees the mark.
    mutex_->mutex_.unlock();
    mutex_ = nullptr;
}

}  // namespace quelm_core
