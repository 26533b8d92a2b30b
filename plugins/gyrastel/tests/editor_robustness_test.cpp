// Bad input while the editor is open: a loaded state with every enum out of
// range and every float not a number, meters that read NaN or infinity, a
// stored zoom at and beyond its range. The editor must keep drawing, and
// no vertex it hands the renderer may be NaN or infinite.

#include "editor_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using gyrastel_test::EditorRig;

// Tessellates the last frame and counts vertices with a coordinate that is
// not finite; answers the total too.
std::pair<std::size_t, std::size_t> bad_vertices(EditorRig& rig) {
    const quelm_gui::Primitives p = rig.gui.tessellate(std::move(rig.last_output.shapes), 1.0f);
    std::size_t bad = 0;
    std::size_t total = 0;
    for (const auto& list : p.lists) {
        for (const auto& v : list.vertices) {
            ++total;
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) ||
                !std::isfinite(v.v)) {
                ++bad;
            }
        }
    }
    return {bad, total};
}

// The state a damaged preset would carry: every enum far past its list,
// every float NaN, every bool 7.
void load_junk_state(gyrastel::GyrastelParams& params) {
    std::vector<std::pair<std::uint32_t, double>> pairs;
    for (const auto& info : params.param_infos()) {
        double v = std::numeric_limits<double>::quiet_NaN();
        if (info.kind == quelm_params::ParamKind::Enum) v = 1e12;
        if (info.kind == quelm_params::ParamKind::Bool) v = 7.0;
        pairs.emplace_back(info.id, v);
    }
    params.set_plain_many(pairs);
}

struct MeterJunk {
    const char* label;
    float value;
};

class EditorUnderBadInput : public ::testing::TestWithParam<MeterJunk> {};

TEST_P(EditorUnderBadInput, DrawsOnWithFiniteVertices) {
    const MeterJunk c = GetParam();
    EditorRig rig;
    rig.settle();
    load_junk_state(*rig.params);
    for (std::uint32_t id = gyrastel::k_first_meter_id;
         id < gyrastel::k_first_meter_id + gyrastel::k_meter_count; ++id) {
        rig.meters[id] = c.value;
    }
    rig.settle();
    const auto [bad, total] = bad_vertices(rig);
    EXPECT_EQ(bad, 0u) << c.label;
    EXPECT_GT(total, 1000u) << c.label << ": the editor stopped drawing";
}

INSTANTIATE_TEST_SUITE_P(
    Meters, EditorUnderBadInput,
    ::testing::Values(MeterJunk{"NaN", std::numeric_limits<float>::quiet_NaN()},
                      MeterJunk{"+inf", std::numeric_limits<float>::infinity()},
                      MeterJunk{"-inf", -std::numeric_limits<float>::infinity()},
                      MeterJunk{"huge", 3e38f}, MeterJunk{"negative", -1e6f}));

struct ZoomEnd {
    std::uint32_t stored;
    float zoom;
};

class EditorAtZoomEnds : public ::testing::TestWithParam<ZoomEnd> {};

TEST_P(EditorAtZoomEnds, DrawsAtTheClampedZoom) {
    const ZoomEnd c = GetParam();
    const quelm_core::EditorSize size = gyrastel::editor_size_at(c.zoom, false);
    EditorRig rig(size.width, size.height);
    rig.params->zoom_percent = c.stored;
    rig.settle();
    EXPECT_FLOAT_EQ(rig.gui.zoom_factor(), c.zoom);
    // The width rule leaves a matching window alone.
    EXPECT_EQ(rig.params->zoom_percent.load(), c.stored);
    const auto [bad, total] = bad_vertices(rig);
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(total, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Stored, EditorAtZoomEnds,
                         ::testing::Values(ZoomEnd{0, 1.0f}, ZoomEnd{1, 0.5f}, ZoomEnd{49, 0.5f},
                                           ZoomEnd{50, 0.5f}, ZoomEnd{200, 2.0f},
                                           ZoomEnd{201, 2.0f}, ZoomEnd{100000, 2.0f},
                                           ZoomEnd{0xffffffffu, 2.0f}));

}  // namespace
