// State blob codec: a hand-laid blob of this effect, every decode error from
// damaged inputs, and bit-exact round trips.

#include <quelm-utils/state_blob.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using quelm_utils::StateBlob;
using quelm_utils::StateErrorKind;
using Bytes = std::vector<std::uint8_t>;

// FNV-1a 64 of "com.velmora.gyrastel".
constexpr std::uint64_t k_gyrastel_hash = 0x923ADC82434FB593ull;

// Five records of the effect laid out by hand: Input Gain L 0 dB, Filter
// Function L "Sidechain" (2), Filter Freq L 20 Hz, RMS Time L 300 ms,
// Threshold L -30 dB; empty extra and second blocks.
const Bytes k_fixture = {
    'O',  'A',  'S',  'T',                                                   // magic
    0x01, 0x00, 0x00, 0x00,                                                  // version 1
    0x93, 0xB5, 0x4F, 0x43, 0x82, 0xDC, 0x3A, 0x92,                          // plugin id hash
    0x05, 0x00, 0x00, 0x00,                                                  // 5 records
    0xA9, 0x31, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x2D31A9 = 0.0
    0x93, 0xF6, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 0x5BF693 = 2.0
    0x06, 0x57, 0xB3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x40,  // 0xB35706 = 20.0
    0x93, 0xDC, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x72, 0x40,  // 0x01DC93 = 300.0
    0x48, 0xE5, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0xC0,  // 0xB4E548 = -30.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // extra length 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // second length 0
};
// k_ids and k_values are parallel: entry i of both describes record i of k_fixture, in the order
// the records lie in the blob. Changing, adding or reordering a record means changing all three
// together.
const std::vector<std::uint32_t> k_ids = {0x2D31A9, 0x5BF693, 0xB35706, 0x01DC93, 0xB4E548};
const std::vector<double> k_values = {0.0, 2.0, 20.0, 300.0, -30.0};

// Emits the low byte first by shifting, so the result does not depend on the byte order of the
// host; the cast keeps just the low 8 bits of each shifted value. le64(9) gives 09 followed by
// seven zero bytes.
Bytes le64(std::uint64_t v) {
    Bytes out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

Bytes le32(std::uint32_t v) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

// Joins the parts in argument order with nothing between them, so an empty part adds no bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the 20 bytes before the records: 4 magic, 4 version, 8 hash, 4 count. The count is written
// as passed and not tied to any records, which lets the damaged cases claim records that are not
// there.
Bytes header(std::uint32_t version, std::uint64_t hash, std::uint32_t count) {
    return cat({Bytes{'O', 'A', 'S', 'T'}, le32(version), le64(hash), le32(count)});
}

// n must not exceed bytes.size(), or the end iterator would pass the end of the vector.
Bytes prefix(const Bytes& bytes, std::size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(StateBlob, HandLaidFixtureDecodesFieldByField) {
    const auto result = StateBlob::decode(k_fixture, k_gyrastel_hash);
    ASSERT_TRUE(result.has_value());
    const StateBlob& blob = result.value();
    // Has to be an ASSERT: the loop below indexes params by the length of k_ids, so a shorter
    // result would be read out of bounds.
    ASSERT_EQ(blob.params.size(), 5u);
    for (std::size_t i = 0; i < k_ids.size(); ++i) {
        EXPECT_EQ(blob.params[i].first, k_ids[i]) << i;
        // Compared as bit patterns because == on doubles takes -0.0 as equal to 0.0, and the first
        // record is 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(blob.params[i].second),
                  std::bit_cast<std::uint64_t>(k_values[i]))
            << i;
    }
    EXPECT_FALSE(blob.extra.has_value());  // length 0 is absent, not empty
    EXPECT_TRUE(blob.second.empty());
}

// The encoder takes ids and values as separate lists and interleaves them into 12-byte records.
// The fixture ends in two zero lengths, so this also pins that the second length is written even
// when that block is empty, although the decoder accepts a blob without it.
TEST(StateBlob, EncoderReproducesFixtureByteForByte) {
    EXPECT_EQ(StateBlob::encode(k_gyrastel_hash, k_ids, k_values, {}, {}), k_fixture);
}

TEST(StateBlob, EmptyStateIs36Bytes) {
    // 20 header bytes plus two 8-byte zero lengths make 36.
    const Bytes expected = cat({header(1, k_gyrastel_hash, 0), le64(0), le64(0)});
    const Bytes encoded = StateBlob::encode(k_gyrastel_hash, {}, {}, {}, {});
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(encoded.size(), 36u);
    const auto decoded = StateBlob::decode(encoded, k_gyrastel_hash);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->params.empty());
    EXPECT_FALSE(decoded->extra.has_value());
    EXPECT_TRUE(decoded->second.empty());
}

// The error the decoder must give for the first n bytes of the fixture
// (96 bytes: header 20, records to 80, extra length to 88, second length to
// 96), worked out from the layout rather than from the decoder.
std::optional<StateErrorKind> expected_for_fixture_prefix(std::size_t n) {
    // Magic and version are judged as one 8-byte unit: at n = 4 to 7 the magic is complete, yet
    // the answer is still BadMagic and not Truncated.
    if (n < 8) return StateErrorKind::BadMagic;
    if (n < 20) return StateErrorKind::Truncated;  // version 1 is fine, header short
    if (n < 80) return StateErrorKind::Truncated;  // a record cut off
    if (n < 88) return StateErrorKind::Truncated;  // extra length missing
    return std::nullopt;                           // second length missing or partial: not examined
}

TEST(StateBlob, EveryTruncationPointOfTheFixture) {
    // Runs n from 0 to 95. Prefixes 0 to 87 must fail; 88 to 95 must decode with all five records,
    // because only the second length is damaged there. The whole 96 bytes are covered by the
    // fixture test.
    for (std::size_t n = 0; n < k_fixture.size(); ++n) {
        const auto result = StateBlob::decode(prefix(k_fixture, n), k_gyrastel_hash);
        const auto expected = expected_for_fixture_prefix(n);
        if (expected) {
            ASSERT_FALSE(result.has_value()) << "prefix " << n;
            EXPECT_EQ(result.error().kind, *expected) << "prefix " << n;
        } else {
            ASSERT_TRUE(result.has_value()) << "prefix " << n;
            EXPECT_EQ(result->params.size(), 5u);
            EXPECT_TRUE(result->second.empty());
        }
    }
}

// One damaged input with the error it must give. version is compared only when kind is
// UnsupportedVersion, so the other cases leave it at 0.
struct DamagedCase {
    const char* what;
    Bytes bytes;
    StateErrorKind kind;
    std::uint32_t version = 0;
};

TEST(StateBlob, DamagedInputsGiveTheirError) {
    // The two zero lengths that complete a blob without records. In the "count 1" case these 16
    // bytes are still taken as input: the claimed record uses 12 and leaves 4, too few for the
    // 8-byte extra length. The wrapping lengths target a check that adds before comparing: the
    // extra block would start at offset 28, and 28 + (2^64 - 1) wraps to 27, which looks in range.
    const Bytes body = cat({le64(0), le64(0)});
    // clang-format off
    const DamagedCase cases[] = {
        {"empty", {}, StateErrorKind::BadMagic},
        {"7 bytes starting with the magic", {'O', 'A', 'S', 'T', 1, 0, 0}, StateErrorKind::BadMagic},
        {"magic in lower case", cat({Bytes{'o', 'a', 's', 't'}, le32(1), le64(k_gyrastel_hash), le32(0), body}),
         StateErrorKind::BadMagic},
        {"preset file magic", cat({Bytes{'Q', 'L', 'P', 'S'}, le32(1), le64(0)}), StateErrorKind::BadMagic},
        {"magic and version 1 only", cat({Bytes{'O', 'A', 'S', 'T'}, le32(1)}), StateErrorKind::Truncated},
        {"version 2, 8 bytes", cat({Bytes{'O', 'A', 'S', 'T'}, le32(2)}), StateErrorKind::UnsupportedVersion, 2},
        {"version 0, whole blob", cat({header(0, k_gyrastel_hash, 0), body}), StateErrorKind::UnsupportedVersion, 0},
        {"version max, whole blob", cat({header(0xFFFFFFFF, k_gyrastel_hash, 0), body}),
         StateErrorKind::UnsupportedVersion, 0xFFFFFFFF},
        {"version 2 before a lying count", cat({header(2, k_gyrastel_hash, 0xFFFFFFFF)}),
         StateErrorKind::UnsupportedVersion, 2},
        {"count 0xFFFFFFFF with 24 bytes", cat({header(1, k_gyrastel_hash, 0xFFFFFFFF), Bytes(24, 0)}),
         StateErrorKind::Truncated},
        {"count 1 without record", cat({header(1, k_gyrastel_hash, 1), body}), StateErrorKind::Truncated},
        {"extra length 1 with no byte", cat({header(1, k_gyrastel_hash, 0), le64(1)}), StateErrorKind::Truncated},
        {"extra length that wraps", cat({header(1, k_gyrastel_hash, 0), le64(~0ull), le64(0)}),
         StateErrorKind::Truncated},
        {"extra length one past the end", cat({header(1, k_gyrastel_hash, 0), le64(9), le64(0)}),
         StateErrorKind::Truncated},
        {"second length that does not fit", cat({header(1, k_gyrastel_hash, 0), le64(0), le64(1)}),
         StateErrorKind::Truncated},
        {"second length that wraps", cat({header(1, k_gyrastel_hash, 0), le64(2), Bytes{7, 7}, le64(~0ull - 3)}),
         StateErrorKind::Truncated},
    };
    // clang-format on
    for (const auto& c : cases) {
        const auto result = StateBlob::decode(c.bytes, k_gyrastel_hash);
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().kind, c.kind) << c.what;
        // The error carries the version found in the blob. The two version 2 cases also fix the
        // order of checks: an unknown version is reported before a short header or an impossible
        // count.
        if (c.kind == StateErrorKind::UnsupportedVersion) {
            EXPECT_EQ(result.error().version, c.version) << c.what;
        }
        // decode_for has to give no value for the same bytes, whatever the error kind.
        EXPECT_FALSE(StateBlob::decode_for(c.bytes, k_gyrastel_hash).has_value()) << c.what;
    }
}

TEST(StateBlob, AnotherPluginsBlobDecodesButMismatches) {
    constexpr std::uint64_t other = 0x0123456789ABCDEFull;
    const Bytes bytes = StateBlob::encode(other, k_ids, k_values, Bytes{1, 2, 3}, {});
    const auto result = StateBlob::decode(bytes, k_gyrastel_hash);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, StateErrorKind::PluginMismatch);
    // A mismatch still hands over the hash it found and the fully decoded blob inside the error,
    // so a caller can inspect foreign state.
    EXPECT_EQ(result.error().found_hash, other);
    EXPECT_EQ(result.error().blob.params.size(), 5u);
    EXPECT_EQ(result.error().blob.extra, (Bytes{1, 2, 3}));
    // Unlike decode, decode_for yields nothing on a mismatch, even though the blob itself is well
    // formed.
    EXPECT_FALSE(StateBlob::decode_for(bytes, k_gyrastel_hash).has_value());
    // A truncated blob of another plugin reports the truncation: the hash
    // is checked last.
    const auto cut = StateBlob::decode(prefix(bytes, 30), k_gyrastel_hash);
    // 30 bytes are the header and 10 of the first record's 12.
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().kind, StateErrorKind::Truncated);
}

// A tail appended after a complete extra block, and the second block the decoder must find in it.
struct TailCase {
    const char* what;
    Bytes tail;  // after the extra block
    Bytes second;
};

TEST(StateBlob, SecondBlobIsOptionalAndTrailingBytesIgnored) {
    // Ends at offset 30, right after the extra block. Fewer than 8 bytes behind it cannot hold a
    // length and are ignored, hence the cases of 1 and 7 stray bytes; from 8 on they are read as
    // the second length.
    const Bytes head = cat({header(1, k_gyrastel_hash, 0), le64(2), Bytes{0xAA, 0xBB}});
    const TailCase cases[] = {
        {"ends after the extra block", {}, {}},
        {"1 stray byte", {0x01}, {}},
        {"7 stray bytes", Bytes(7, 0xFF), {}},
        {"empty second", le64(0), {}},
        {"second of 3", cat({le64(3), Bytes{4, 5, 6}}), {4, 5, 6}},
        {"second then trailing bytes", cat({le64(1), Bytes{9}, Bytes(40, 0xEE)}), {9}},
    };
    for (const auto& c : cases) {
        const auto result = StateBlob::decode(cat({head, c.tail}), k_gyrastel_hash);
        ASSERT_TRUE(result.has_value()) << c.what;
        EXPECT_EQ(result->extra, (Bytes{0xAA, 0xBB})) << c.what;
        EXPECT_EQ(result->second, c.second) << c.what;
    }
}

TEST(StateBlob, RoundTripKeepsValuesBitForBit) {
    // Values that survive only if the codec moves raw bits: arithmetic on the signalling NaN would
    // normally set its quiet bit (bit 51), and a detour through text or float could lose payloads,
    // the denormal or 1e308.
    const std::vector<double> values = {
        std::numeric_limits<double>::quiet_NaN(),
        std::bit_cast<double>(0x7FF0000000000123ull),  // signalling NaN payload
        std::bit_cast<double>(0xFFF8DEADBEEF0001ull),  // negative NaN payload
        -0.0,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::denorm_min(),
        1e308,
    };
    std::vector<std::uint32_t> ids;
    // Counts down from 0xFFFFFF, giving eight distinct ids in descending order, so a codec that
    // sorted records by id would fail here.
    for (std::uint32_t i = 0; i < values.size(); ++i) ids.push_back(0xFFFFFF - i);
    const Bytes extra = {0, 1, 2, 255};
    const Bytes second = {42};
    const auto decoded = StateBlob::decode(
        StateBlob::encode(k_gyrastel_hash, ids, values, extra, second), k_gyrastel_hash);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->params.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(decoded->params[i].first, ids[i]);
        // A plain comparison would fail for the NaNs, which never equal themselves, and would miss
        // a lost sign on -0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(decoded->params[i].second),
                  std::bit_cast<std::uint64_t>(values[i]))
            << i;
    }
    EXPECT_EQ(decoded->extra, extra);
    EXPECT_EQ(decoded->second, second);
}

TEST(StateBlob, StateOf132ParametersIs1620Bytes) {
    // All ids are the same on purpose or not, the size holds only if the encoder writes every pair
    // without merging duplicates: 36 + 132 * 12 = 1620.
    const std::vector<std::uint32_t> ids(132, 7);
    const std::vector<double> values(132, 0.5);
    EXPECT_EQ(StateBlob::encode(k_gyrastel_hash, ids, values, {}, {}).size(), 1620u);
}

}  // namespace
