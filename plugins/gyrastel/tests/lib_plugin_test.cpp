/*
 * Pins what the plugin presents as constants and how far its instances are kept apart. The
 * identity and layout tests read only static members and static functions, so they need no
 * instance. The last test creates two instances and checks that the objects they hand out, and the
 * values behind them, are separate.
 */
#include <gyrastel/gyrastel_plugin.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using gyrastel::GyrastelPlugin;
using quelm_core::BusLayout;

// Checked while compiling, so a plugin type that stops meeting the concept breaks the build before
// a test can run.
static_assert(quelm_core::Plugin<GyrastelPlugin>);

TEST(GyrastelPlugin, Identity) {
    EXPECT_EQ(GyrastelPlugin::k_name, "Gyrastel");
    EXPECT_EQ(GyrastelPlugin::k_vendor, "Velmora");
    EXPECT_EQ(GyrastelPlugin::k_id_path, "velmora/gyrastel");
    EXPECT_EQ(GyrastelPlugin::k_category, "effect");
    EXPECT_EQ(GyrastelPlugin::k_preset_extension, "velmorapreset");
    EXPECT_EQ(GyrastelPlugin::k_plugin_id, "com.velmora.gyrastel");
    // FNV-1a 64 of the id, computed independently; saved states and presets
    // carry it forever.
    EXPECT_EQ(GyrastelPlugin::k_plugin_id_hash, 0x923adc82434fb593ull);
}

struct LayoutCase {
    std::uint32_t inputs;
    std::uint32_t outputs;
    std::uint32_t main_inputs;
    BusLayout framework_base;  // the framework layout it extends (when it does)
    // When false, framework_base is never read. The 1-in, 2-out case is such a row: its 3 inputs
    // are 1 main plus 2 sidechain channels.
    bool extends_base;
};

TEST(GyrastelPlugin, BusLayouts) {
    const std::vector<BusLayout> layouts = GyrastelPlugin::bus_layouts();
    const std::vector<LayoutCase> cases = {
        {4, 2, 2, BusLayout::stereo(), true},
        {3, 2, 1, BusLayout::mono(), false},
        {3, 1, 1, BusLayout::mono(), true},
    };
    // Must stop the test on a mismatch, because the loop indexes layouts by the position in cases
    // and would read past the end of a shorter list.
    ASSERT_EQ(layouts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const BusLayout& layout = layouts[i];
        EXPECT_EQ(layout.input_channel_count(), cases[i].inputs);
        EXPECT_EQ(layout.output_channel_count(), cases[i].outputs);
        EXPECT_EQ(layout.main_input_channel_count(), cases[i].main_inputs);
        ASSERT_EQ(layout.inputs.size(), 2u);
        EXPECT_EQ(layout.inputs[0].name, "Main");
        EXPECT_EQ(layout.inputs[0].aux, 0);
        EXPECT_EQ(layout.inputs[1].name, "Sidechain");
        EXPECT_EQ(layout.inputs[1].aux, 1);
        EXPECT_EQ(layout.inputs[1].channels, quelm_core::ChannelConfig::stereo());
        if (cases[i].extends_base) {
            // Adding the layout's own sidechain to a copy of the base leaves the main bus and
            // outputs as the real comparison.
            BusLayout expected = cases[i].framework_base;
            expected.inputs.push_back(layout.inputs[1]);
            EXPECT_EQ(layout, expected);
        }
    }
}

TEST(GyrastelPlugin, CreatesIndependentInstances) {
    const auto a = GyrastelPlugin::create_instance();
    const auto b = GyrastelPlugin::create_instance();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->params(), b->params());
    EXPECT_NE(a->meters(), b->meters());
    EXPECT_NE(a->shared_state(), b->shared_state());
    // Different pointers could still lead to shared values, so this writes through one instance
    // and reads the other, which must still hold 0.0.
    a->params()->set_plain(0x2D31A9, 3.0);
    EXPECT_EQ(b->params()->get_plain(0x2D31A9), 0.0);
}

}  // namespace
