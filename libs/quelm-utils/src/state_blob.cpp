#include <quelm-utils/state_blob.hpp>

#include "byte_io.hpp"

#include <algorithm>
#include <limits>

namespace quelm_utils {

namespace {

constexpr std::string_view k_magic = "OAST";

// Errors are built in place: moving a local error with its empty blob into
// the result trips g++ 12's -Wmaybe-uninitialized under the sanitizers.
using Decoded = Result<StateBlob, StateError>;

// Whether `count` bytes starting at `at` lie within `size`, without
// wrap-around (an overflowing end counts as beyond).
constexpr bool fits(std::uint64_t at, std::uint64_t count, std::uint64_t size) noexcept {
    return at <= size && count <= size - at;
}

}  // namespace

std::vector<std::uint8_t> StateBlob::encode(std::uint64_t id_hash,
                                            std::span<const std::uint32_t> ids,
                                            std::span<const double> values,
                                            std::span<const std::uint8_t> extra,
                                            std::span<const std::uint8_t> second) {
    // The count field is 32 bits; nothing in the framework declares more
    // parameters, and a count must never disagree with the records.
    const std::size_t n =
        std::min({ids.size(), values.size(),
                  static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max())});
    std::vector<std::uint8_t> out;
    out.reserve(k_state_header_size + n * k_state_record_size + 16 + extra.size() + second.size());
    detail::append_text(out, k_magic);
    detail::append_u32(out, k_state_version);
    detail::append_u64(out, id_hash);
    detail::append_u32(out, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        detail::append_u32(out, ids[i]);
        detail::append_f64(out, values[i]);
    }
    detail::append_u64(out, extra.size());
    detail::append_bytes(out, extra);
    detail::append_u64(out, second.size());
    detail::append_bytes(out, second);
    return out;
}

Result<StateBlob, StateError> StateBlob::decode(std::span<const std::uint8_t> bytes,
                                                std::uint64_t expected_id_hash) {
    const std::uint64_t size = bytes.size();
    if (size < 8 || !detail::starts_with_magic(bytes, k_magic))
        return Decoded::failure(StateErrorKind::BadMagic);
    const std::uint32_t version = detail::load_u32(bytes, 4);
    if (version != k_state_version) {
        return Decoded::failure(StateErrorKind::UnsupportedVersion, version);
    }
    if (size < k_state_header_size) return Decoded::failure(StateErrorKind::Truncated);

    const std::uint64_t hash = detail::load_u64(bytes, 8);
    const std::uint32_t count = detail::load_u32(bytes, 16);
    StateBlob blob;
    // A lying count in a short input never reserves more than the input
    // can hold.
    blob.params.reserve(
        std::min<std::uint64_t>(count, (size - k_state_header_size) / k_state_record_size));

    std::uint64_t at = k_state_header_size;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!fits(at, k_state_record_size, size))
            return Decoded::failure(StateErrorKind::Truncated);
        blob.params.emplace_back(detail::load_u32(bytes, at), detail::load_f64(bytes, at + 4));
        at += k_state_record_size;
    }

    if (!fits(at, 8, size)) return Decoded::failure(StateErrorKind::Truncated);
    const std::uint64_t extra_len = detail::load_u64(bytes, at);
    at += 8;
    if (extra_len != 0) {
        if (!fits(at, extra_len, size)) return Decoded::failure(StateErrorKind::Truncated);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        blob.extra.emplace(first, first + static_cast<std::ptrdiff_t>(extra_len));
        at += extra_len;
    }

    // The second blob's length may be missing altogether (older writers);
    // 1 to 7 stray bytes are not examined.
    if (fits(at, 8, size)) {
        const std::uint64_t second_len = detail::load_u64(bytes, at);
        at += 8;
        if (!fits(at, second_len, size)) return Decoded::failure(StateErrorKind::Truncated);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        blob.second.assign(first, first + static_cast<std::ptrdiff_t>(second_len));
    }

    if (hash != expected_id_hash) return Decoded::failure(hash, std::move(blob));
    return blob;
}

std::optional<StateBlob> StateBlob::decode_for(std::span<const std::uint8_t> bytes,
                                               std::uint64_t expected_id_hash) {
    auto result = decode(bytes, expected_id_hash);
    if (!result) return std::nullopt;
    return std::move(result).value();
}

}  // namespace quelm_utils
