#pragma once
// Little-endian field access for the file codecs. Readers take the bytes
// and an offset the caller has already checked against the size.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace quelm_utils::detail {

inline std::uint32_t load_u32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::uint64_t load_u64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint64_t>(load_u32(b, at)) |
           (static_cast<std::uint64_t>(load_u32(b, at + 4)) << 32);
}

// Bit-exact: NaN payloads survive.
inline double load_f64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    const std::uint64_t bits = load_u64(b, at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void append_u64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void append_f64(std::vector<std::uint8_t>& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    append_u64(out, bits);
}

inline void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
    // Byte by byte: g++ 12 misreads a range insert of a short literal into
    // a reserved vector as an overflow (-Wstringop-overflow).
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

inline bool starts_with_magic(std::span<const std::uint8_t> b, std::string_view magic) noexcept {
    if (b.size() < magic.size()) return false;
    return std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

}  // namespace quelm_utils::detail
