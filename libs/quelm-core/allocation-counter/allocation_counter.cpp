// The global allocation operators replaced by counting ones: each allocation
// is reported to the real-time checks (quelm-core/realtime_check.hpp), then
// served by malloc. Compiled into each program that links the
// quelm-core-allocation-counter target, never into a library, since a
// program may replace these operators only once.

#include <quelm-core/realtime_check.hpp>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

void* counted_allocation(std::size_t size, std::size_t alignment) noexcept {
    quelm_core::note_allocation();
    if (size == 0) {
        size = 1;
    }
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* counted_or_throw(std::size_t size, std::size_t alignment) {
    if (void* p = counted_allocation(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}

// Out of line, so that the compiler does not pair an inlined free() with a
// new-expression it sees at a call site.
[[gnu::noinline]] void counted_release(void* p) noexcept {
    std::free(p);
}

constexpr std::size_t k_default_alignment = alignof(std::max_align_t);

}  // namespace

bool quelm_core::allocation_counter_linked() noexcept {
    return true;
}

void* operator new(std::size_t size) {
    return counted_or_throw(size, k_default_alignment);
}
void* operator new[](std::size_t size) {
    return counted_or_throw(size, k_default_alignment);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, k_default_alignment);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, k_default_alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return counted_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return counted_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept {
    counted_release(p);
}
void operator delete[](void* p) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    counted_release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    counted_release(p);
}
