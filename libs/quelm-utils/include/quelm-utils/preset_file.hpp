#pragma once
// PresetFile: one preset on disk ("QLPS").
//
// Layout, little-endian, no padding (L header bytes, S state bytes):
//   0      "QLPS"
//   4      u32 version (1)
//   8      u32 header length L
//   12     L bytes of UTF-8 header text: "key=value\n" lines
//   12+L   u64 state length S
//   20+L   S bytes: a StateBlob, handed on undecoded
// Bytes after the state are ignored on read and never written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_utils {

// The decoded header. Keys, in the order the writer emits them: "uuid",
// "name", "category", "author", "comment", "tags" (joined by ","),
// "default" (only as "default=1").
struct PresetMeta {
    std::string uuid{};
    std::string name{};
    std::string category{};
    std::string author{};
    std::string comment{};
    std::vector<std::string> tags{};
    bool is_default = false;

    friend bool operator==(const PresetMeta&, const PresetMeta&) = default;
};

struct PresetFile {
    PresetMeta meta;
    std::vector<std::uint8_t> state;  // a copy of the S state bytes
};

// The header and the state bytes when `bytes` are a preset file, otherwise
// nothing. Never reads outside `bytes`.
// [any-thread] & !realtime
std::optional<PresetFile> decode_preset_file(std::span<const std::uint8_t> bytes);

// The whole file for `meta` and `state`. Line breaks inside texts and
// commas inside tags are removed so that every value reads back as one
// line; a line that would push the header past 4 GiB - 1 is left out.
// [any-thread] & !realtime
std::vector<std::uint8_t> encode_preset_file(const PresetMeta& meta,
                                             std::span<const std::uint8_t> state);

// `bytes` (a preset file) with its UUID set to `uuid`: every "uuid" line is
// removed and "uuid=<uuid>\n" is put first; every other header line, its
// line ending, unknown keys and the state bytes stay byte for byte. Nothing
// when `bytes` are no preset file.
// [any-thread] & !realtime
std::optional<std::vector<std::uint8_t>> set_preset_file_uuid(std::span<const std::uint8_t> bytes,
                                                              std::string_view uuid);

}  // namespace quelm_utils
