// Preset file codec: a hand-laid preset of this effect, header parsing and
// writing rules, the UUID-only rewrite, and every decode failure.

#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quelm_utils::decode_preset_file;
using quelm_utils::encode_preset_file;
using quelm_utils::PresetMeta;
using Bytes = std::vector<std::uint8_t>;

// Must equal the hash bytes spelled out in `k_state`, or decode_for refuses the blob.
constexpr std::uint64_t k_gyrastel_hash = 0x923ADC82434FB593ull;

// Shifts write the low byte first whatever the host's byte order, so le32(1) is 01 00 00 00.
Bytes le32(std::uint32_t v) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

Bytes le64(std::uint64_t v) {
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

// Takes exactly the characters of the view; no terminating zero gets into the file bytes.
Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Joins the parts in order, so a fixture reads field by field like the file layout.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A preset file laid out by hand around a blob of two Gyrastel records
// (Threshold L -30 dB, Ratio L 0.75).
const std::string k_header =
    "uuid=3f2c9a1e-7b4d-4c2a-9e51-0d6b8f3a2c71\n"
    "name=Glue Bus\n"
    "category=Mix\n"
    "author=Velmora\n"
    "comment=gentle 2:1\n"
    "tags=bus,glue\n"
    "default=1\n";
// Laid out without StateBlob::encode, so that encoder can be checked against it. It is 60 bytes
// long: a 20-byte header, two records of 12 bytes, and two lengths of 8 bytes that are both zero.
const Bytes k_state = cat({
    text("OAST"),
    le32(1),
    Bytes{0x93, 0xB5, 0x4F, 0x43, 0x82, 0xDC, 0x3A, 0x92},
    le32(2),
    Bytes{0x48, 0xE5, 0xB4, 0x00},
    Bytes{0, 0, 0, 0, 0, 0, 0x3E, 0xC0},  // 0xB4E548 = -30.0
    Bytes{0xCF, 0x2E, 0xFE, 0x00},
    Bytes{0, 0, 0, 0, 0, 0, 0xE8, 0x3F},  // 0xFE2ECF = 0.75
    le64(0),
    le64(0),
});
// Built from `k_header` and `k_state`, which must stay defined above it, since namespace-scope
// objects in one file are initialized in order of definition. The whole is 207 bytes: 12 for
// magic, version and header length, 127 of header, 8 for the state length and 60 of state.
const Bytes k_fixture =
    cat({text("QLPS"), le32(1), le32(static_cast<std::uint32_t>(k_header.size())), text(k_header),
         le64(k_state.size()), k_state});

// Both lengths are computed from the arguments, so the frame is always consistent and a test using
// it exercises the header text or the state alone.
Bytes file_with_header(std::string_view header, const Bytes& state = {}) {
    return cat({text("QLPS"), le32(1), le32(static_cast<std::uint32_t>(header.size())),
                text(header), le64(state.size()), state});
}

// Checks the decoder against bytes that no encoder of the library produced, so a mistake shared by
// encoder and decoder can't hide here.
TEST(PresetFile, HandLaidFixtureDecodesFieldByField) {
    const auto file = decode_preset_file(k_fixture);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->meta.uuid, "3f2c9a1e-7b4d-4c2a-9e51-0d6b8f3a2c71");
    EXPECT_EQ(file->meta.name, "Glue Bus");
    EXPECT_EQ(file->meta.category, "Mix");
    EXPECT_EQ(file->meta.author, "Velmora");
    EXPECT_EQ(file->meta.comment, "gentle 2:1");
    EXPECT_EQ(file->meta.tags, (std::vector<std::string>{"bus", "glue"}));
    EXPECT_TRUE(file->meta.is_default);
    EXPECT_EQ(file->state, k_state);
    // The extracted state must also be usable as a blob: the hash has to match and both records
    // must come back in file order with exact values.
    const auto blob = quelm_utils::StateBlob::decode_for(file->state, k_gyrastel_hash);
    ASSERT_TRUE(blob.has_value());
    ASSERT_EQ(blob->params.size(), 2u);
    EXPECT_EQ(blob->params[0], (std::pair<std::uint32_t, double>{0xB4E548, -30.0}));
    EXPECT_EQ(blob->params[1], (std::pair<std::uint32_t, double>{0xFE2ECF, 0.75}));
}

// The opposite direction of the fixture test. Comparing whole byte vectors pins the key order, the
// length fields and the byte order at once.
TEST(PresetFile, EncoderReproducesFixtureByteForByte) {
    const PresetMeta meta{"3f2c9a1e-7b4d-4c2a-9e51-0d6b8f3a2c71",
                          "Glue Bus",
                          "Mix",
                          "Velmora",
                          "gentle 2:1",
                          {"bus", "glue"},
                          true};
    EXPECT_EQ(encode_preset_file(meta, k_state), k_fixture);
    // The ids and values are parallel and must keep the order of the records in `k_state`.
    const std::vector<std::uint32_t> ids = {0xB4E548, 0xFE2ECF};
    const std::vector<double> values = {-30.0, 0.75};
    EXPECT_EQ(quelm_utils::StateBlob::encode(k_gyrastel_hash, ids, values, {}, {}), k_state);
}

// The 30 bytes are 12 of fixed fields, 10 for "name=Init" with its line feed, and 8 for a state
// length of zero. Fields left empty write no line.
TEST(PresetFile, NameOnlyWithEmptyStateIs30Bytes) {
    PresetMeta meta;
    meta.name = "Init";
    const Bytes expected = {0x51, 0x4c, 0x50, 0x53, 1,   0,   0,    0, 10, 0, 0, 0, 'n', 'a', 'm',
                            'e',  '=',  'I',  'n',  'i', 't', '\n', 0, 0,  0, 0, 0, 0,   0,   0};
    EXPECT_EQ(encode_preset_file(meta, {}), expected);
}

// Each case damages one thing and expects an empty result. The header cases need the frame around
// them to be intact, so that only the text check can refuse them.
TEST(PresetFile, DamagedFilesGiveNothing) {
    // 0xC3 announces a second byte, but 0x28 is no continuation byte. The next two are an overlong
    // form of '/' and the surrogate 0xD800, which a decoder looking only at the bit patterns would
    // accept.
    Bytes not_utf8 = file_with_header("name=\xC3\x28\n");
    Bytes overlong = file_with_header("name=\xC0\xAF\n");
    Bytes surrogate = file_with_header("name=\xED\xA0\x80\n");
    // The lengths are chosen around the limits: 11 bytes is one short of the fixed fields, and 7
    // bytes stand where the state length needs 8. With the length ~0 the state starts at offset
    // 20, and 20 + ~0 wraps to 19, which lies inside the 28-byte file; a plain end-offset check
    // would pass it.
    const struct {
        const char* what;
        Bytes bytes;
        // clang-format off
    } cases[] = {
        {"empty", {}},
        {"11 bytes", Bytes(k_fixture.begin(), k_fixture.begin() + 11)},
        {"wrong magic", cat({text("QLPT"), Bytes(k_fixture.begin() + 4, k_fixture.end())})},
        {"state blob magic", cat({text("OAST"), Bytes(k_fixture.begin() + 4, k_fixture.end())})},
        {"version 2", cat({text("QLPS"), le32(2), Bytes(k_fixture.begin() + 8, k_fixture.end())})},
        {"version 0", cat({text("QLPS"), le32(0), Bytes(k_fixture.begin() + 8, k_fixture.end())})},
        {"header length past the end", cat({text("QLPS"), le32(1), le32(100), text("name=x\n"), le64(0)})},
        {"header length 0xFFFFFFFF", cat({text("QLPS"), le32(1), le32(0xFFFFFFFF), le64(0)})},
        {"header without state length", cat({text("QLPS"), le32(1), le32(7), text("name=x\n"), Bytes(7, 0)})},
        {"header not UTF-8", not_utf8},
        {"overlong UTF-8", overlong},
        {"surrogate in UTF-8", surrogate},
        {"state length past the end", cat({text("QLPS"), le32(1), le32(0), le64(1)})},
        {"state length that wraps", cat({text("QLPS"), le32(1), le32(0), le64(~0ull), Bytes(8, 0)})},
        {"state one byte short", Bytes(k_fixture.begin(), k_fixture.end() - 1)},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_FALSE(decode_preset_file(c.bytes).has_value()) << c.what;
}

TEST(PresetFile, EveryTruncationPointGivesNothing) {
    // The state block is the file's last field, so every shorter prefix
    // cuts something the frame announces.
    for (std::size_t n = 0; n < k_fixture.size(); ++n) {
        // `n` stops at size - 1, because the complete fixture is valid.
        const Bytes cut(k_fixture.begin(), k_fixture.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(decode_preset_file(cut).has_value()) << "prefix " << n;
        // The UUID rewrite has to refuse the same prefixes, rather than write a new header in
        // front of a cut state.
        EXPECT_FALSE(quelm_utils::set_preset_file_uuid(cut, "u").has_value()) << "prefix " << n;
    }
}

// The state length alone decides where the state ends; bytes after it must neither fail the decode
// nor get into `state`.
TEST(PresetFile, TrailingBytesAreIgnored) {
    Bytes bytes = cat({k_fixture, text("junk after the state")});
    const auto file = decode_preset_file(bytes);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->state, k_state);
}

// `header` is the input and `meta` the expected result; fields a case does not name keep their
// defaults, so a value landing in the wrong field fails too.
struct HeaderCase {
    const char* what;
    std::string header;
    PresetMeta meta;
};

// Lines are split at the first '=' and compared with known keys exactly as written, so "name "
// with a blank is an unknown key. Unknown or odd lines are skipped without failing the file, and
// for a repeated key the last line counts, also for tags, which are replaced and not added to.
TEST(PresetFile, HeaderLinesDecodeByTheirRules) {
    const HeaderCase cases[] = {
        {"empty header", "", {}},
        {"blank around = makes another key", "name = Lead\n", {}},
        {"value keeps further =", "comment=a=b=c\n", {.comment = "a=b=c"}},
        {"line without = skipped", "name\nname=X\n", {.name = "X"}},
        {"keys are case-sensitive", "Name=X\nNAME=Y\n", {}},
        {"unknown keys skipped", "colour=red\nname=X\n", {.name = "X"}},
        {"later line replaces", "name=A\nname=B\n", {.name = "B"}},
        {"default 1", "default=1\n", {.is_default = true}},
        {"default true", "default=true\n", {}},
        {"default empty", "default=\n", {}},
        {"later default 0 clears", "default=1\ndefault=0\n", {}},
        {"tags drop empty pieces", "tags=a,,b,\n", {.tags = {"a", "b"}}},
        {"tags keep blanks", "tags= a\n", {.tags = {" a"}}},
        {"second tags line replaces", "tags=a,b\ntags=c\n", {.tags = {"c"}}},
        {"CRLF line endings", "name=X\r\ncategory=Y\r\n", {.name = "X", .category = "Y"}},
        {"CR before end without LF stays", "name=X\r", {.name = "X\r"}},
        {"CR inside a line stays", "name=a\rb\n", {.name = "a\rb"}},
        {"last line without LF", "author=me\nname=Z", {.name = "Z", .author = "me"}},
        {"empty value", "uuid=\nname=\n", {}},
        {"nothing trimmed", "name=  spaced  \n", {.name = "  spaced  "}},
        {"UTF-8 names", "name=B\xC3\xA4ss \xE2\x99\xAA\n", {.name = "B\xC3\xA4ss \xE2\x99\xAA"}},
    };
    for (const auto& c : cases) {
        // The braces give a state of the two bytes 1 and 2. Checking it in every case shows that
        // the header's content does not shift where the state is read.
        const auto file = decode_preset_file(file_with_header(c.header, {1, 2}));
        ASSERT_TRUE(file.has_value()) << c.what;
        EXPECT_EQ(file->meta, c.meta) << c.what;
        EXPECT_EQ(file->state, (Bytes{1, 2})) << c.what;
    }
}

// The mirror of HeaderCase: `meta` is the input and `header` the exact text expected from the
// encoder.
struct EncodeCase {
    const char* what;
    PresetMeta meta;
    std::string header;
};

// Line breaks in a value and commas in a tag would be read as structure, so the encoder removes
// them. Whether a line is written is decided before that removal: a comment of just "\n" still
// writes "comment=". Tags are joined after it, so {"", ","} leaves only the joining comma.
TEST(PresetFile, HeaderIsWrittenByItsRules) {
    // clang-format off
    const EncodeCase cases[] = {
        {"empty meta writes no line", {}, ""},
        {"line breaks removed", {.name = "two\r\nlines\n"}, "name=twolines\n"},
        {"only line breaks gives an empty value", {.comment = "\n"}, "comment=\n"},
        {"comma inside a tag removed", {.tags = {"a,b", "c"}}, "tags=ab,c\n"},
        {"empty tag leaves a final comma", {.tags = {"x", ""}}, "tags=x,\n"},
        {"tags emptied by comma removal still join", {.tags = {"", ","}}, "tags=,\n"},
        {"default written only when set", {.name = "N", .is_default = true}, "name=N\ndefault=1\n"},
        {"key order", {"u", "n", "c", "a", "m", {"t"}, true}, "uuid=u\nname=n\ncategory=c\nauthor=a\ncomment=m\ntags=t\ndefault=1\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // `{9}` is a single byte of value 9, not nine bytes. The expected file is framed by the
        // helper, so the header length field is compared as well.
        EXPECT_EQ(encode_preset_file(c.meta, Bytes{9}), file_with_header(c.header, {9})) << c.what;
    }
}

// Uses values the encoder has nothing to remove from. "say = this" survives because only the first
// '=' of a line separates key and value, and "two words" because blanks are kept in tags.
TEST(PresetFile, MetaWithoutBreaksOrCommasRoundTrips) {
    const PresetMeta meta{"id",         "N\xC3\xA4me",        "Cat", "Auth",
                          "say = this", {"one", "two words"}, true};
    const Bytes state = {1, 2, 3, 4};
    const auto back = decode_preset_file(encode_preset_file(meta, state));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->meta, meta);
    EXPECT_EQ(back->state, state);
    // An empty tag is not kept: x and "" read back as x alone.
    PresetMeta with_empty_tag;
    // Written as "tags=x," and read back without the empty piece after the comma.
    with_empty_tag.tags = {"x", ""};
    EXPECT_EQ(decode_preset_file(encode_preset_file(with_empty_tag, {}))->meta.tags,
              std::vector<std::string>{"x"});
}

// `header` goes in and `rewritten` is the complete header expected out, including line endings.
struct UuidRewriteCase {
    const char* what;
    std::string header;
    std::string rewritten;
};

// The new line goes first and all old uuid lines disappear, wherever they stood. The remaining
// text must pass through byte for byte, which decoding and encoding again would not do: unknown
// keys, CRLF and the empty piece in "a,,b" would be lost.
TEST(PresetFile, UuidRewriteKeepsEveryOtherLine) {
    const UuidRewriteCase cases[] = {
        {"no uuid line", "name=A\n", "uuid=NEW\nname=A\n"},
        {"empty header", "", "uuid=NEW\n"},
        {"empty uuid replaced", "name=A\nuuid=\n", "uuid=NEW\nname=A\n"},
        {"every uuid line replaced", "uuid=\nname=A\nuuid=\r\n", "uuid=NEW\nname=A\n"},
        {"unknown keys, CRLF and odd lines stay",
         "name=A\r\nx-colour=red\nnot a pair\ntags=a,,b\nuuid x\nlast",
         "uuid=NEW\nname=A\r\nx-colour=red\nnot a pair\ntags=a,,b\nuuid x\nlast"},
        {"key that only starts with uuid stays", "uuids=1\n", "uuid=NEW\nuuids=1\n"},
    };
    const Bytes state = {5, 6, 7};
    for (const auto& c : cases) {
        const auto out =
            quelm_utils::set_preset_file_uuid(file_with_header(c.header, state), "NEW");
        ASSERT_TRUE(out.has_value()) << c.what;
        // Comparing the full file shows that the header length was adapted to the new text and the
        // state was carried over unchanged.
        EXPECT_EQ(*out, file_with_header(c.rewritten, state)) << c.what;
        // Reading the result back confirms that the new line is the one the decoder picks up.
        EXPECT_EQ(decode_preset_file(*out)->meta.uuid, "NEW") << c.what;
    }
    // A bare magic without version and lengths is no file, so the rewrite gives nothing.
    EXPECT_FALSE(quelm_utils::set_preset_file_uuid(text("QLPS"), "NEW").has_value());
}

}  // namespace
