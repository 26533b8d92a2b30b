#include <quelm-core/denormal_guard.hpp>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace quelm_core {

#if defined(__x86_64__)
// Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
const std::uint64_t DenormalGuard::k_flush_bits = 0x8040;
#elif defined(__aarch64__)
// FZ, bit 24 of FPCR.
const std::uint64_t DenormalGuard::k_flush_bits = 0x1000000;
#else
const std::uint64_t DenormalGuard::k_flush_bits = 0;
#endif

// The compiler barriers keep floating-point work of the caller from being
// scheduled across the register accesses.
std::uint64_t DenormalGuard::read_control() noexcept {
    asm volatile("" ::: "memory");
#if defined(__x86_64__)
    return _mm_getcsr();
#elif defined(__aarch64__)
    std::uint64_t value = 0;
    asm volatile("mrs %0, fpcr" : "=r"(value)::"memory");
    return value;
#else
    return 0;
#endif
}

void DenormalGuard::write_control(std::uint64_t value) noexcept {
#if defined(__x86_64__)
    asm volatile("" ::: "memory");
    _mm_setcsr(static_cast<unsigned int>(value));
    asm volatile("" ::: "memory");
#elif defined(__aarch64__)
    asm volatile("msr fpcr, %0" ::"r"(value) : "memory");
#else
    (void)value;
#endif
}

DenormalGuard::DenormalGuard() noexcept : saved_(read_control()) {
    write_control(saved_ | k_flush_bits);
}

DenormalGuard::~DenormalGuard() {
    write_control(saved_);
}

}  // namespace quelm_core
