// ParamSlider through the input record: a drag moves its parameter by 0.5
// display units per point, a typed value is applied, each as one gesture;
// the value shown is clamped to the slider's range.

#include <velmora-gui/stereo_link.hpp>

#include "widget_test_host.hpp"

#include <gtest/gtest.h>

namespace {

using namespace velmora_gui_test;
using quelm_gui::Vec2;

constexpr std::uint32_t k_feed_mix_l = 0x8F62A3;  // 0..1 plain, shown 0..100 %
constexpr Vec2 k_field{30, 9};                    // inside the 60 x 18 field at the origin

struct SliderRig {
    SliderRig()
        : driver([this](quelm_gui::Ui& ui) {
              velmora_gui::ParamSlider::show(ui, *host.ctx, &link, k_feed_mix_l, 0.0f, 100.0f,
                                             60.0f, 11.0f);
          }) {}
    TestHost host;
    velmora_gui::TableStereoLink link = test_link();
    Driver driver;
};

TEST(ParamSlider, ADragMovesHalfAUnitPerPointInOneGesture) {
    SliderRig rig;
    rig.host.set(k_feed_mix_l, 0.5);
    rig.host.calls.clear();
    rig.driver.drag(k_field, {20, 0}, 4);
    EXPECT_NEAR(rig.host.value(k_feed_mix_l), 0.6, 1e-6);
    EXPECT_TRUE(rig.host.gestures_are_whole(k_feed_mix_l));
    rig.driver.drag(k_field, {400, 0}, 4);
    EXPECT_DOUBLE_EQ(rig.host.value(k_feed_mix_l), 1.0) << "clamped to the range";
}

TEST(ParamSlider, ATypedValueIsApplied) {
    SliderRig rig;
    rig.host.set(k_feed_mix_l, 0.5);
    rig.host.calls.clear();
    rig.driver.click(k_field);
    using namespace quelm_gui::events;
    // Select the field's text and type over it.
    const quelm_gui::Modifiers ctrl{false, true, false, false, true};
    rig.driver.pass({});
    rig.driver.pass({KeyEvent{quelm_gui::Key::a, true, false, ctrl},
                     KeyEvent{quelm_gui::Key::a, false, false, {}}});
    rig.driver.pass({Text{"75 %"}});
    rig.driver.pass({KeyEvent{quelm_gui::Key::enter, true, false, {}}});
    rig.driver.pass({KeyEvent{quelm_gui::Key::enter, false, false, {}}});
    EXPECT_NEAR(rig.host.value(k_feed_mix_l), 0.75, 1e-6);
    EXPECT_EQ(rig.host.calls_on(k_feed_mix_l).size(), 3u) << "one begin, set, end";
}

}  // namespace
