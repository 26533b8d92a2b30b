/*
 * Produces random 64-bit numbers and version 4 UUID text from them. Each thread fills its own pair
 * of keys on first use, from the kernel or else from clock and address. A call hashes the caller's
 * seed under these keys, steps one key and mixes in the wall clock; new_uuid_v4 joins two such
 * numbers into 16 bytes and formats them.
 */
#include <quelm-utils/uuid.hpp>

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quelm_utils {

namespace {

struct ThreadKeys {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    bool ready = false;
};

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept {
    return (x << b) | (x >> (64 - b));
}

void fill_from_system(ThreadKeys& keys) {
    unsigned char buf[16];
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the buffer is full and gives up only on other errors.
    while (got < sizeof buf) {
        const ssize_t n = ::getrandom(buf + got, sizeof buf - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < sizeof buf) {
        // No kernel entropy call (very old kernel or a seccomp filter):
        // the clock and this thread's address still differ per thread and
        // per run.
        const auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto here = reinterpret_cast<std::uintptr_t>(&keys);
        keys.k0 = now ^ 0x243F6A8885A308D3ull;
        keys.k1 = static_cast<std::uint64_t>(here) ^ rotl(now, 29);
    } else {
        std::memcpy(&keys.k0, buf, 8);
        std::memcpy(&keys.k1, buf + 8, 8);
    }
    keys.ready = true;
}

// SipHash with one compression round and three finalization rounds, specialized to a message of
// exactly 8 bytes.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::uint64_t message) noexcept {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
    std::uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ull;
    const auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    // One 8-byte block, then the final block holding only the length.
    v3 ^= message;
    round();
    v0 ^= message;
    // The message length sits in the top byte of the final block; its other bytes are zero as no
    // message bytes are left over.
    const std::uint64_t tail = std::uint64_t{8} << 56;
    v3 ^= tail;
    round();
    v0 ^= tail;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

std::uint64_t random_u64(std::uint64_t seed) {
    // Thread-local keys need no lock, and `ready` makes the fill happen once per thread.
    thread_local ThreadKeys keys;
    if (!keys.ready) fill_from_system(keys);
    const std::uint64_t k0 = keys.k0;
    const std::uint64_t k1 = keys.k1;
    keys.k0 += 1;  // the next call on this thread hashes under new keys
    const std::uint64_t h = siphash13(k0, k1, seed);
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t nanos = 0;
    // A clock set before the epoch would give a negative count, which turns huge when cast to
    // unsigned; zero is used instead.
    if (since_epoch.count() >= 0) {
        nanos = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() %
            1'000'000'000);
    }
    // `nanos` is below 2^30, so the shift loses no bits and touches only bits 17 to 46.
    return h ^ (nanos << 17);
}

std::string new_uuid_v4() {
    const std::uint64_t a = random_u64(0x9E3779B9);
    const std::uint64_t b = random_u64(0x85EBCA6B);
    std::uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(a >> (8 * i));
        bytes[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    // The high nibble of byte 6 becomes 4, the version; the top two bits of byte 8 become 10, the
    // variant. So 0xAB turns into 0x4B in byte 6, and into 0xAB again in byte 8.
    bytes[6] = static_cast<std::uint8_t>(0x40 | (bytes[6] & 0x0F));
    bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F));
    constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give the 8-4-4-4-12 grouping: 32 digits and 4 hyphens, the 36
        // characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(k_hex[bytes[i] >> 4]);
        out.push_back(k_hex[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace quelm_utils
