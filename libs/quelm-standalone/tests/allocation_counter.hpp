#pragma once
// Counts operator new calls on the current thread while a scope is armed
// (allocation_counter.cpp replaces the global operators).

#include <cstddef>

namespace quelm_standalone_test {

void arm_allocation_counter(bool on) noexcept;
std::size_t allocations_counted() noexcept;

struct AllocationScope {
    AllocationScope() { arm_allocation_counter(true); }
    ~AllocationScope() { arm_allocation_counter(false); }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    std::size_t count() const { return allocations_counted(); }
};

}  // namespace quelm_standalone_test
