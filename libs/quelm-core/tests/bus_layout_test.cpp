/*
 * Checks how a bus layout adds up its channels: input and output totals sum over the buses of that
 * side, while the main count looks at the main input bus alone. The stock mono and stereo layouts
 * are checked first, then hand-made input lists.
 */
#include <quelm-core/bus_layout.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quelm_core::Bus;
using quelm_core::BusLayout;
using quelm_core::ChannelConfig;

TEST(BusLayout, FrameworkLayoutsHaveOneMainBus) {
    for (const auto& [layout, channels] : std::vector<std::pair<BusLayout, std::uint32_t>>{
             {BusLayout::mono(), 1}, {BusLayout::stereo(), 2}}) {
        ASSERT_EQ(layout.inputs.size(), 1u);
        ASSERT_EQ(layout.outputs.size(), 1u);
        EXPECT_EQ(layout.inputs[0].name, "Main");
        EXPECT_EQ(layout.outputs[0].name, "Main");
        EXPECT_EQ(layout.inputs[0].aux, 0);
        EXPECT_EQ(layout.input_channel_count(), channels);
        EXPECT_EQ(layout.output_channel_count(), channels);
        EXPECT_EQ(layout.main_input_channel_count(), channels);
    }
}

struct CountCase {
    std::string name;
    std::vector<Bus> inputs;
    std::uint32_t input_channels;
    // Channels of the first bus only: a main bus with 0 channels followed by a mono bus gives 0
    // here but 1 in total.
    std::uint32_t main_channels;
};

// The sum is capped at the 32-bit maximum; 0xFFFFFFFF plus the sidechain's 2 would otherwise wrap
// to 1.
TEST(BusLayout, SideCountIsTheSumOverBuses) {
    const Bus stereo_main{ChannelConfig::stereo(), "Main", 0};
    const Bus mono_main{ChannelConfig::mono(), "Main", 0};
    const Bus sidechain{ChannelConfig::stereo(), "Sidechain", 1};
    const std::vector<CountCase> cases = {
        {"stereo with sidechain", {stereo_main, sidechain}, 4, 2},
        {"mono with sidechain", {mono_main, sidechain}, 3, 1},
        {"custom bus", {Bus{ChannelConfig::custom(6), "Main", 0}}, 6, 6},
        {"custom zero", {Bus{ChannelConfig::custom(0), "Main", 0}, mono_main}, 1, 0},
        {"no buses", {}, 0, 0},
        {"saturates",
         {Bus{ChannelConfig::custom(0xFFFFFFFFu), "Main", 0}, sidechain},
         0xFFFFFFFFu,
         0xFFFFFFFFu},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The output side is stereo in each case, so its count must stay 2 whatever the inputs
        // are.
        const BusLayout layout{c.inputs, {stereo_main}};
        EXPECT_EQ(layout.input_channel_count(), c.input_channels);
        EXPECT_EQ(layout.main_input_channel_count(), c.main_channels);
        EXPECT_EQ(layout.output_channel_count(), 2u);
    }
}

}  // namespace
