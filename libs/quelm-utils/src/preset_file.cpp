/*
 * Reads and writes a preset as one binary frame: magic, version, a length-prefixed UTF-8 header of
 * key=value lines, then a length-prefixed state. Decoding and the UUID rewrite both start at
 * read_layout, which checks the frame before anything else uses its offsets. Encoding and the
 * rewrite both end in append_file, so they produce the same frame. The state bytes are carried
 * through uninterpreted, and nothing is kept between calls.
 */
#include <quelm-utils/preset_file.hpp>

#include <quelm-utils/utf8.hpp>
#include "byte_io.hpp"

#include <limits>

namespace quelm_utils {

namespace {

constexpr std::string_view k_magic = "QLPS";
constexpr std::uint32_t k_version = 1;
// 4 + 4 + 4 + 8 bytes. The last 8, the state length, sit after the header, so a 10-byte header
// puts that field at offset 22 and the state at 30.
constexpr std::size_t k_fixed_size = 20;  // magic, version, L, S

// `header` is a view into the caller's bytes and dies with them; the state is kept as an offset
// and a length.
struct Layout {
    std::string_view header;
    std::uint64_t state_at = 0;
    std::uint64_t state_len = 0;
};

// Checks the frame of a preset file and finds its two blocks.
std::optional<Layout> read_layout(std::span<const std::uint8_t> bytes) {
    const std::uint64_t size = bytes.size();
    // 12 bytes cover the magic, version and header length, which the loads below read without a
    // check of their own.
    if (size < 12 || !detail::starts_with_magic(bytes, k_magic)) return std::nullopt;
    if (detail::load_u32(bytes, 4) != k_version) return std::nullopt;
    const std::uint64_t header_len = detail::load_u32(bytes, 8);  // 64-bit sums below cannot wrap
    // Guarantees that the state length field lies inside the file, and that `size - state_at`
    // below cannot go negative.
    if (size < header_len + k_fixed_size) return std::nullopt;
    Layout layout;
    layout.header = std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12,
                                     static_cast<std::size_t>(header_len));
    if (!utf8::is_valid_utf8(layout.header)) return std::nullopt;
    layout.state_at = header_len + k_fixed_size;
    layout.state_len = detail::load_u64(bytes, static_cast<std::size_t>(12 + header_len));
    // Compared by subtraction because the length is an arbitrary 64-bit value: `state_at +
    // state_len` could wrap and pass. Bytes after the state are tolerated and left out of the
    // layout.
    if (layout.state_len > size - layout.state_at) return std::nullopt;
    return layout;
}

// Calls `on_line` with each line of `header`, without its line ending: a
// line feed, with a carriage return directly before it. Text after the last
// line feed is a last line.
template <class OnLine>
void for_each_line(std::string_view header, OnLine&& on_line) {
    while (!header.empty()) {
        const std::size_t lf = header.find('\n');
        std::string_view line = header.substr(0, lf);
        // A carriage return goes only when a line feed follows it: "a=1\r\nb=2\r" yields "a=1" and
        // then "b=2\r".
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        on_line(line);
        if (lf == std::string_view::npos) break;
        header.remove_prefix(lf + 1);
    }
}

// Empty pieces are dropped, so "a,,b" gives two tags and an empty value gives none.
std::vector<std::string> split_tags(std::string_view value) {
    std::vector<std::string> tags;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view piece = value.substr(0, comma);
        if (!piece.empty()) tags.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return tags;
}

std::string without(std::string_view text, std::string_view removed) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (removed.find(c) == std::string_view::npos) out.push_back(c);
    }
    return out;
}

// Appends "key=value\n" unless the header would no longer fit its u32
// length field.
void append_line(std::string& header, std::string_view key, std::string_view value) {
    const std::size_t line = key.size() + 1 + value.size() + 1;
    // Each append to the header is checked this way, so its size stays within 32 bits and the
    // subtraction cannot wrap. A line that does not fit is left out whole, never cut short.
    if (line > std::numeric_limits<std::uint32_t>::max() - header.size()) return;
    header.append(key).append("=").append(value).append("\n");
}

// The header must already fit in 32 bits, since its size is narrowed here; the callers keep to
// that while building it.
void append_file(std::vector<std::uint8_t>& out, std::string_view header,
                 std::span<const std::uint8_t> state) {
    out.reserve(k_fixed_size + header.size() + state.size());
    detail::append_text(out, k_magic);
    detail::append_u32(out, k_version);
    detail::append_u32(out, static_cast<std::uint32_t>(header.size()));
    detail::append_text(out, header);
    detail::append_u64(out, state.size());
    detail::append_bytes(out, state);
}

}  // namespace

std::optional<PresetFile> decode_preset_file(std::span<const std::uint8_t> bytes) {
    const auto layout = read_layout(bytes);
    if (!layout) return std::nullopt;

    PresetFile file;
    PresetMeta& meta = file.meta;
    for_each_line(layout->header, [&](std::string_view line) {
        // The first '=' splits the line, so "name=a=b" sets the name to "a=b". Lines without '='
        // and unknown keys are skipped, and a repeated key overwrites the earlier value, tags
        // included.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "uuid")
            meta.uuid = value;
        else if (key == "name")
            meta.name = value;
        else if (key == "category")
            meta.category = value;
        else if (key == "author")
            meta.author = value;
        else if (key == "comment")
            meta.comment = value;
        else if (key == "tags")
            meta.tags = split_tags(value);
        else if (key == "default")
            meta.is_default = value == "1";
    });
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(layout->state_at);
    // Copied, so the result does not depend on the input buffer staying alive.
    file.state.assign(first, first + static_cast<std::ptrdiff_t>(layout->state_len));
    return file;
}

std::vector<std::uint8_t> encode_preset_file(const PresetMeta& meta,
                                             std::span<const std::uint8_t> state) {
    std::string header;
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"uuid", &meta.uuid},     {"name", &meta.name},       {"category", &meta.category},
        {"author", &meta.author}, {"comment", &meta.comment},
    };
    for (const auto& [key, value] : texts) {
        // Emptiness is judged before the line breaks go, so a value of
        // only line breaks still writes its (empty) line.
        if (!value->empty()) append_line(header, key, without(*value, "\r\n"));
    }
    std::string joined;
    for (std::size_t i = 0; i < meta.tags.size(); ++i) {
        if (i != 0) joined.push_back(',');
        // A comma inside a tag would split it on reading, so it is removed: the tags "a,b" and "c"
        // become "ab,c". An empty tag leaves an empty piece, which split_tags drops.
        joined += without(meta.tags[i], ",");
    }
    if (!joined.empty()) append_line(header, "tags", without(joined, "\r\n"));
    if (meta.is_default) append_line(header, "default", "1");

    std::vector<std::uint8_t> out;
    append_file(out, header, state);
    return out;
}

std::optional<std::vector<std::uint8_t>> set_preset_file_uuid(std::span<const std::uint8_t> bytes,
                                                              std::string_view uuid) {
    const auto layout = read_layout(bytes);
    if (!layout) return std::nullopt;
    std::string header;
    // The new line goes first, and the loop below leaves out each old uuid line; one left behind
    // would win, as decoding keeps the last value of a key.
    append_line(header, "uuid", without(uuid, "\r\n"));
    // Every other line is copied with its own line ending.
    std::string_view rest = layout->header;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view raw = lf == std::string_view::npos ? rest : rest.substr(0, lf + 1);
        const std::string_view key = raw.substr(0, raw.find('='));
        // The '=' test keeps a final line that is just "uuid", which decoding does not take as a
        // key either.
        const bool is_uuid_line = key == "uuid" && raw.find('=') != std::string_view::npos;
        if (!is_uuid_line) {
            // Fails instead of dropping the line as append_line does, so a rewrite never silently
            // loses metadata.
            if (raw.size() > std::numeric_limits<std::uint32_t>::max() - header.size())
                return std::nullopt;
            header.append(raw);
        }
        rest.remove_prefix(raw.size());
    }
    const auto state = bytes.subspan(static_cast<std::size_t>(layout->state_at),
                                     static_cast<std::size_t>(layout->state_len));
    std::vector<std::uint8_t> out;
    append_file(out, header, state);
    return out;
}

}  // namespace quelm_utils
