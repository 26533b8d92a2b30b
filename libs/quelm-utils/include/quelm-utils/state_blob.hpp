#pragma once
// StateBlob: the byte form of one plugin's saved state ("OAST").
//
// Layout, little-endian, no padding (n records, E extra bytes, S second
// bytes):
//   0        "OAST"
//   4        u32 version (1)
//   8        u64 plugin id hash (FNV-1a 64 of the reverse-domain plugin id)
//   16       u32 record count n
//   20       n x { u32 parameter id, f64 plain value }
//   20+12n   u64 E, then E extra bytes (the plugin's own opaque state)
//   28+12n+E u64 S, then S bytes of the second blob (may be missing)
// The codec knows parameters only as (id, plain value) pairs, so it serves
// any plugin of the framework.

#include <quelm-utils/result.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quelm_utils {

struct StateError;

struct StateBlob {
    // The records in file order.
    std::vector<std::pair<std::uint32_t, double>> params;
    // Decoded and otherwise ignored; empty when its length is 0 or when the
    // blob ends before its length field.
    std::vector<std::uint8_t> second;
    // Absent when the extra length is 0 (never an empty vector).
    std::optional<std::vector<std::uint8_t>> extra;

    // The whole blob: header, one record per index of `ids` with the value
    // of the same index of `values` (the two have the same length; extra
    // entries of the longer one are not written), then both length-prefixed
    // blocks, also when empty.
    // [any-thread] & !realtime
    static std::vector<std::uint8_t> encode(std::uint64_t id_hash,
                                            std::span<const std::uint32_t> ids,
                                            std::span<const double> values,
                                            std::span<const std::uint8_t> extra,
                                            std::span<const std::uint8_t> second);

    // Decodes `bytes`, checking the plugin id hash last: a blob of another
    // plugin is fully decoded and returned inside the PluginMismatch error.
    // Never reads outside `bytes`; the memory reserved for records is
    // bounded by the input length. The input is not kept.
    // [any-thread] & !realtime
    static Result<StateBlob, StateError> decode(std::span<const std::uint8_t> bytes,
                                                std::uint64_t expected_id_hash);

    // decode() with every error, PluginMismatch included, as no result.
    // [any-thread] & !realtime
    static std::optional<StateBlob> decode_for(std::span<const std::uint8_t> bytes,
                                               std::uint64_t expected_id_hash);
};

// Size of the fixed header (magic, version, hash, count).
inline constexpr std::size_t k_state_header_size = 20;
inline constexpr std::size_t k_state_record_size = 12;
inline constexpr std::uint32_t k_state_version = 1;

enum class StateErrorKind : std::uint8_t {
    BadMagic,            // fewer than 8 bytes, or not "OAST"
    UnsupportedVersion,  // version field is not 1 (`version` holds it)
    PluginMismatch,      // decoded, but the hash differs (`found_hash`, `blob`)
    Truncated,           // ends before a field or block its header announces
};

struct StateError {
    StateError() = default;
    explicit StateError(StateErrorKind k, std::uint32_t found_version = 0)
        : kind(k), version(found_version) {}
    StateError(std::uint64_t hash, StateBlob decoded)
        : kind(StateErrorKind::PluginMismatch), found_hash(hash), blob(std::move(decoded)) {}

    StateErrorKind kind = StateErrorKind::BadMagic;
    std::uint32_t version = 0;     // UnsupportedVersion only
    std::uint64_t found_hash = 0;  // PluginMismatch only
    StateBlob blob;                // PluginMismatch only: the decoded blob; empty otherwise
};

}  // namespace quelm_utils
