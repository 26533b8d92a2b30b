/*
 * Replaces the global allocation operators to count the operator new calls a thread makes while
 * armed. Arming restarts that thread's count, and disarming leaves it readable.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_armed = false;
thread_local std::size_t t_allocations = 0;
}  // namespace

namespace quelm_standalone_test {
void arm_allocation_counter(bool on) noexcept {
    if (on) {
        t_allocations = 0;
    }
    t_armed = on;
}
std::size_t allocations_counted() noexcept {
    return t_allocations;
}
}  // namespace quelm_standalone_test

void* operator new(std::size_t n) {
    if (t_armed) {
        ++t_allocations;
    }
    // malloc(0) may return null, which would be mistaken for exhaustion and throw.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    // Counted once, inside the scalar form.
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
