#pragma once
// Random version-4 UUIDs for presets.

#include <cstdint>
#include <string>

namespace quelm_utils {

// 64 random bits: SipHash-1-3 of `seed` under the calling thread's keys
// (drawn once per thread from the system's random source; the first key
// steps by one per call), mixed with the clock's nanoseconds.
// [any-thread]
std::uint64_t random_u64(std::uint64_t seed);

// A fresh UUID as 36 lowercase characters, 8-4-4-4-12, version 4 and
// variant 10 bits set.
// [any-thread]
std::string new_uuid_v4();

}  // namespace quelm_utils
