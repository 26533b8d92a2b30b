// The effect's whole parameter set through a state blob and a preset file:
// 132 records in declaration order, 1620 bytes, and every value restored.

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-utils/preset_file.hpp>
#include <quelm-utils/state_blob.hpp>

#include <gtest/gtest.h>

#include <bit>

namespace {

constexpr std::uint64_t k_gyrastel_hash = 0x923ADC82434FB593ull;

TEST(GyrastelState, WholeParameterSetRoundTrips) {
    gyrastel::GyrastelParams source;
    source.set_plain(0x2D31A9, 3.5);    // Input Gain L, dB
    source.set_plain(0x5BF693, 0.0);    // Filter Function L: Multiband
    source.set_plain(0xB35706, 440.0);  // Filter Freq L, Hz
    source.set_plain(0xB4E548, -42.0);  // Threshold L, dB
    const auto collected = source.collect_values();
    ASSERT_EQ(collected.ids.size(), 132u);

    const auto blob =
        quelm_utils::StateBlob::encode(k_gyrastel_hash, collected.ids, collected.values, {}, {});
    ASSERT_EQ(blob.size(), 1620u);
    // The first record is Input Gain L (id 0x2D31A9, 3.5 = 0x400C000000000000).
    const std::vector<std::uint8_t> first_record = {0xA9, 0x31, 0x2D, 0x00, 0,    0,
                                                    0,    0,    0,    0,    0x0C, 0x40};
    EXPECT_EQ(std::vector<std::uint8_t>(blob.begin() + 20, blob.begin() + 32), first_record);

    quelm_utils::PresetMeta meta;
    meta.name = "Round Trip";
    const auto file = quelm_utils::decode_preset_file(quelm_utils::encode_preset_file(meta, blob));
    ASSERT_TRUE(file.has_value());
    const auto state = quelm_utils::StateBlob::decode_for(file->state, k_gyrastel_hash);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->extra.has_value());

    gyrastel::GyrastelParams target;
    target.set_plain_many(state->params);
    const auto restored = target.collect_values();
    EXPECT_EQ(restored.ids, collected.ids);
    for (std::size_t i = 0; i < collected.values.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(restored.values[i]),
                  std::bit_cast<std::uint64_t>(collected.values[i]))
            << "record " << i << " id " << collected.ids[i];
    }
}

}  // namespace
