// libFuzzer target: the preset file decoder and the UUID-only rewrite on
// arbitrary bytes. A decoded file must survive the rewrite with its state
// and every other header field intact.

#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto file = quelm_utils::decode_preset_file(bytes);
    if (!file) {
        check(!quelm_utils::set_preset_file_uuid(bytes, "u").has_value());
        return 0;
    }
    check(file->state.size() + 20 <= size);
    (void)quelm_utils::StateBlob::decode(file->state, 0x923ADC82434FB593ull);

    const auto rewritten =
        quelm_utils::set_preset_file_uuid(bytes, "0a1b2c3d-0000-4000-8000-000000000000");
    check(rewritten.has_value());
    const auto back = quelm_utils::decode_preset_file(*rewritten);
    check(back.has_value());
    check(back->meta.uuid == "0a1b2c3d-0000-4000-8000-000000000000");
    quelm_utils::PresetMeta expected = file->meta;
    expected.uuid = back->meta.uuid;
    check(back->meta == expected);
    check(back->state == file->state);

    // Encoding what was decoded gives a file that decodes again.
    const auto encoded = quelm_utils::encode_preset_file(file->meta, file->state);
    const auto reread = quelm_utils::decode_preset_file(encoded);
    check(reread.has_value() && reread->state == file->state);
    return 0;
}
