#pragma once
// BoundedQueue: the fixed-capacity ring queue of the host's events and requests.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quelm_core {

// A fixed-capacity multi-producer multi-consumer ring whose slots carry
// sequence stamps; it takes no lock. Producers never wait for room:
// `force_push` on a full ring removes the oldest element and hands it back.
// An empty ring reports empty at once. All slots exist from creation, so
// pushes and pops allocate nothing (elements are moved in and out by value).
//
// It is not wait-free: a producer claims a slot first and stamps it after
// moving its element in, so a pop (or a push) that reaches a claimed slot
// spins, then yields, until that producer finishes. A producer pre-empted
// between the two steps holds the others up until it runs again; the wait
// is bounded by the scheduler, not by the queue.
//
// A position packs a lap and an index: index = position & (one_lap - 1),
// lap = position & ~(one_lap - 1), one_lap being the smallest power of two
// above the capacity. A slot is free for the push at position p when its
// stamp is p, holds the element for the pop at p when its stamp is p + 1.
template <class T>
class BoundedQueue {
public:
    // `capacity` >= 1 slots (0 counts as 1).
    // [any-thread] & !realtime
    explicit BoundedQueue(std::size_t capacity);
    ~BoundedQueue();
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Stores `value`; when the ring was full, the oldest element is removed
    // and returned. Never fails and never waits for room; it may spin
    // behind another thread's push or pop of the same slot (see above).
    // [any-thread]
    std::optional<T> force_push(T value);

    // Stores `value` when there is room; gives it back otherwise.
    // [any-thread]
    std::optional<T> try_push(T value);

    // Removes and returns the oldest element, or none when empty. Spins
    // behind a producer that has claimed the oldest slot but not yet filled
    // it (see above).
    // [any-thread]
    std::optional<T> pop();

    // Elements at the moment of the call (exact only when no other thread
    // is active).
    // [any-thread]
    std::size_t len() const noexcept;

    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t one_lap() const noexcept { return one_lap_; }

private:
    struct Slot {
        std::atomic<std::size_t> stamp;
        alignas(T) unsigned char storage[sizeof(T)];
        T* value() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }
    };

    class Backoff {
    public:
        void spin() noexcept;
        void snooze() noexcept;

    private:
        unsigned step_ = 0;
    };

    std::size_t advance(std::size_t position) const noexcept;
    std::optional<T> push_impl(T& value, bool force);

    alignas(128) std::atomic<std::size_t> head_{0};
    alignas(128) std::atomic<std::size_t> tail_{0};
    alignas(128) std::size_t capacity_;
    std::size_t one_lap_;
    std::unique_ptr<Slot[]> slots_;
};

// ---- implementation -------------------------------------------------------

namespace detail {
// A full fence. ThreadSanitizer does not model stand-alone fences, so its
// builds use a sequentially consistent read-modify-write, which it does
// model and which orders at least as strongly.
inline void full_fence() noexcept {
#if defined(__SANITIZE_THREAD__)
    static std::atomic<unsigned> fence_cell{0};
    fence_cell.fetch_add(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

inline void spin_hint() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}
}  // namespace detail

template <class T>
void BoundedQueue<T>::Backoff::spin() noexcept {
    const unsigned n = 1u << (step_ < 6 ? step_ : 6);
    for (unsigned i = 0; i < n; ++i) detail::spin_hint();
    if (step_ <= 6) ++step_;
}

template <class T>
void BoundedQueue<T>::Backoff::snooze() noexcept {
    if (step_ <= 6) {
        const unsigned n = 1u << step_;
        for (unsigned i = 0; i < n; ++i) detail::spin_hint();
    } else {
        std::this_thread::yield();
    }
    if (step_ <= 10) ++step_;
}

template <class T>
BoundedQueue<T>::BoundedQueue(std::size_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity), one_lap_(1), slots_(new Slot[capacity_]) {
    while (one_lap_ <= capacity_) one_lap_ <<= 1;
    for (std::size_t i = 0; i < capacity_; ++i) slots_[i].stamp.store(i, std::memory_order_relaxed);
}

template <class T>
BoundedQueue<T>::~BoundedQueue() {
    while (pop()) {
    }
}

template <class T>
std::size_t BoundedQueue<T>::advance(std::size_t position) const noexcept {
    const std::size_t index = position & (one_lap_ - 1);
    const std::size_t lap = position & ~(one_lap_ - 1);
    return index + 1 < capacity_ ? position + 1 : lap + one_lap_;  // wraps on overflow
}

template <class T>
std::optional<T> BoundedQueue<T>::force_push(T value) {
    return push_impl(value, true);
}

template <class T>
std::optional<T> BoundedQueue<T>::try_push(T value) {
    return push_impl(value, false);
}

template <class T>
std::optional<T> BoundedQueue<T>::push_impl(T& value, bool force) {
    Backoff backoff;
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    for (;;) {
        const std::size_t index = tail & (one_lap_ - 1);
        const std::size_t new_tail = advance(tail);
        Slot& slot = slots_[index];
        const std::size_t stamp = slot.stamp.load(std::memory_order_acquire);
        if (stamp == tail) {
            if (tail_.compare_exchange_weak(tail, new_tail, std::memory_order_seq_cst,
                                            std::memory_order_relaxed)) {
                ::new (static_cast<void*>(slot.storage)) T(std::move(value));
                slot.stamp.store(tail + 1, std::memory_order_release);
                return std::nullopt;
            }
            backoff.spin();
        } else if (stamp + one_lap_ == tail + 1) {
            // The slot still holds the previous lap's element: the ring is full.
            if (!force) {
                detail::full_fence();
                const std::size_t head = head_.load(std::memory_order_relaxed);
                if (head + one_lap_ == tail) return std::optional<T>(std::move(value));
                backoff.spin();
                tail = tail_.load(std::memory_order_relaxed);
                continue;
            }
            detail::full_fence();
            std::size_t expected_head = tail - one_lap_;
            if (head_.compare_exchange_weak(expected_head, new_tail - one_lap_,
                                            std::memory_order_seq_cst, std::memory_order_relaxed)) {
                tail_.store(new_tail, std::memory_order_seq_cst);
                std::optional<T> displaced(std::move(*slot.value()));
                *slot.value() = std::move(value);
                slot.stamp.store(tail + 1, std::memory_order_release);
                return displaced;
            }
            backoff.spin();
            tail = tail_.load(std::memory_order_relaxed);
        } else {
            backoff.snooze();
            tail = tail_.load(std::memory_order_relaxed);
        }
    }
}

template <class T>
std::optional<T> BoundedQueue<T>::pop() {
    Backoff backoff;
    std::size_t head = head_.load(std::memory_order_relaxed);
    for (;;) {
        const std::size_t index = head & (one_lap_ - 1);
        Slot& slot = slots_[index];
        const std::size_t stamp = slot.stamp.load(std::memory_order_acquire);
        if (stamp == head + 1) {
            const std::size_t new_head = advance(head);
            if (head_.compare_exchange_weak(head, new_head, std::memory_order_seq_cst,
                                            std::memory_order_relaxed)) {
                std::optional<T> out(std::move(*slot.value()));
                slot.value()->~T();
                slot.stamp.store(head + one_lap_, std::memory_order_release);
                return out;
            }
            backoff.spin();
        } else if (stamp == head) {
            detail::full_fence();
            const std::size_t tail = tail_.load(std::memory_order_relaxed);
            if (tail == head) return std::nullopt;
            backoff.spin();
            head = head_.load(std::memory_order_relaxed);
        } else {
            backoff.snooze();
            head = head_.load(std::memory_order_relaxed);
        }
    }
}

template <class T>
std::size_t BoundedQueue<T>::len() const noexcept {
    for (;;) {
        const std::size_t tail = tail_.load(std::memory_order_seq_cst);
        const std::size_t head = head_.load(std::memory_order_seq_cst);
        if (tail_.load(std::memory_order_seq_cst) != tail) continue;
        const std::size_t hix = head & (one_lap_ - 1);
        const std::size_t tix = tail & (one_lap_ - 1);
        if (hix < tix) return tix - hix;
        if (hix > tix) return capacity_ - hix + tix;
        return tail == head ? 0 : capacity_;
    }
}

}  // namespace quelm_core
