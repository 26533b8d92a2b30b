#pragma once
// DenormalGuard: flush-to-zero on the calling thread for a scope.

#include <cstdint>

namespace quelm_core {

// Flushes denormals to zero on the calling thread for the guard's lifetime
// and puts the caller's floating-point control register back when it ends,
// also when the guarded code unwinds. The register is per thread, so the
// rest of the audio callback and the audio backend keep their own setting.
//
// x86-64: MXCSR |= 0x8040 (flush-to-zero and denormals-are-zero).
// ARM64:  FPCR  |= 0x1000000 (flush-to-zero).
// Other targets: no effect.
//
// The register accesses are out-of-line calls with compiler barriers, so
// floating-point work is not moved across the guard's boundaries.
class DenormalGuard {
public:
    // The bits the guard sets.
    static const std::uint64_t k_flush_bits;

    // [audio-thread]
    DenormalGuard() noexcept;
    // [audio-thread]
    ~DenormalGuard();
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

    // The calling thread's floating-point control register (MXCSR or FPCR;
    // 0 on other targets).
    // [any-thread]
    static std::uint64_t read_control() noexcept;
    // Writes it (no effect on other targets).
    // [any-thread]
    static void write_control(std::uint64_t value) noexcept;

    // The value the guard saved and will restore.
    std::uint64_t saved() const noexcept { return saved_; }

private:
    std::uint64_t saved_;
};

}  // namespace quelm_core
