// libFuzzer target: the state blob decoder on arbitrary bytes. Whatever
// decodes must encode back to a blob that decodes to the same records.

#include <quelm-utils/state_blob.hpp>

#include <bit>
#include <cstdlib>
#include <vector>

namespace {

// Decodes the input, takes the blob from either the success or the PluginMismatch error, and
// checks that encoding and decoding it again loses nothing. Inputs that fail in another way end
// early.
constexpr std::uint64_t k_hash = 0x923ADC82434FB593ull;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto result = quelm_utils::StateBlob::decode(bytes, k_hash);
    check(result.has_value() == quelm_utils::StateBlob::decode_for(bytes, k_hash).has_value());
    const quelm_utils::StateBlob* blob = nullptr;
    std::uint64_t hash = k_hash;
    if (result.has_value()) {
        blob = &result.value();
    } else if (result.error().kind == quelm_utils::StateErrorKind::PluginMismatch) {
        check(result.error().found_hash != k_hash);
        // Points into `result`, which must therefore outlive `blob`. The found hash is kept so
        // that the second decode below matches instead of reporting a mismatch again.
        blob = &result.error().blob;
        hash = result.error().found_hash;
    }
    if (blob == nullptr) return 0;
    // Each record takes 12 input bytes, so a larger count would mean records made up from a forged
    // header.
    check(blob->params.size() <= size / 12);
    check(!blob->extra || !blob->extra->empty());

    std::vector<std::uint32_t> ids;
    std::vector<double> values;
    for (const auto& [id, value] : blob->params) {
        ids.push_back(id);
        values.push_back(value);
    }
    // An absent extra is encoded as length 0, which decodes to absent again.
    const std::vector<std::uint8_t> extra = blob->extra.value_or(std::vector<std::uint8_t>{});
    const auto again = quelm_utils::StateBlob::decode(
        quelm_utils::StateBlob::encode(hash, ids, values, extra, blob->second), hash);
    check(again.has_value());
    check(again->params.size() == blob->params.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        check(again->params[i].first == ids[i]);
        // Compares bit patterns because a NaN never equals itself and -0.0 == 0.0 would hide a
        // lost sign.
        check(std::bit_cast<std::uint64_t>(again->params[i].second) ==
              std::bit_cast<std::uint64_t>(values[i]));
    }
    check(again->extra == blob->extra);
    check(again->second == blob->second);
    return 0;
}
