#pragma once
// Processor-level versions of hot functions on x86-64.
//
// VELMORA_CPU_DISPATCH marks a function that the compiler builds several
// times: for the baseline (SSE2) and for the x86-64-v3 (AVX2) and -v4
// (AVX-512) levels; the dynamic loader picks the best one for the
// processor once, at start-up. The newer levels give the vector code
// three-operand forms, blends and (v4) twice the registers. Where a
// function needs different code per level (wider vectors), it is written
// once per level, marked VELMORA_VERSION_BASELINE, VELMORA_VERSION_AVX2 and
// VELMORA_VERSION_AVX512, under VELMORA_CPU_DISPATCH_VERSIONS; the loader
// picks among them as among the clones.
//
// The results do not depend on the version chosen: every version does the
// same IEEE operations lane by lane, and the library compiles with
// -ffp-contract=off, so no multiply-add is ever fused. On other
// architectures (ARM64 has one vector level) there is one version. Thread
// sanitizer builds also keep one: its run-time starts after the loader
// has picked the versions.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__)
#define VELMORA_CPU_DISPATCH_VERSIONS 1
#define VELMORA_CPU_DISPATCH \
    __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#define VELMORA_VERSION_BASELINE __attribute__((target("default")))
#define VELMORA_VERSION_AVX2 __attribute__((target("avx2")))
#define VELMORA_VERSION_AVX512 __attribute__((target("avx512f,avx512vl")))
#else
#define VELMORA_CPU_DISPATCH_VERSIONS 0
#define VELMORA_CPU_DISPATCH
#endif

namespace velmora_dsp {

// Whether the processor runs the versions for 256-bit vectors (x86-64-v3
// or better: the loader picks those exactly then), for code that chooses
// between a four-lane and a two-lane form of the same computation. False
// where there is one version.
// [any-thread]
inline bool wide_vectors() noexcept {
#if VELMORA_CPU_DISPATCH_VERSIONS
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3") != 0;
#else
    return false;
#endif
}

}  // namespace velmora_dsp
