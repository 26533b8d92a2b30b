// The body's sections under what a host may hand the editor: normalized
// values far outside 0..1 or not numbers (every enum out of range), a
// transport tempo of 0, NaN or infinity, a pitch-synced delay at the
// lowest and the highest note, meters that read NaN. The editor keeps
// drawing and no vertex it hands the renderer is NaN or infinite.

#include "editor_rig.hpp"
#include "gui/section_rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using gyrastel::Side;
using gyrastel_test::EditorRig;

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

struct HostCase {
    const char* what;
    double every_value;  // NaN here means: the parameter set's own values
    bool values_junk;
    double tempo;
    double pitch;  // the pitch-synced delay's note, both sides
    float meters;
};

std::ostream& operator<<(std::ostream& os, const HostCase& c) {
    return os << c.what;
}

class SectionsUnderHostInput : public ::testing::TestWithParam<HostCase> {};

TEST_P(SectionsUnderHostInput, DrawWithFiniteVertices) {
    const HostCase c = GetParam();
    EditorRig rig;
    auto params = rig.params;
    std::map<std::uint32_t, double> fixed;
    for (const Side s : {Side::Left, Side::Right}) {
        const auto& p = params->side(s);
        fixed[p.feedback_delay_mode.info().id] = 0.4;
        fixed[p.feedback_delay_sync_mode.info().id] = s == Side::Left ? 1.0 : 0.5;
        fixed[p.feedback_delay_pitch.info().id] = c.pitch;
    }
    auto cb = std::make_shared<quelm_core::EditorCallbacks>();
    cb->begin_edit = [](std::uint32_t) {};
    cb->set_param = [params](std::uint32_t id, double v) { params->set_normalized(id, v); };
    cb->end_edit = [](std::uint32_t) {};
    cb->request_resize = [](std::uint32_t, std::uint32_t) { return true; };
    cb->get_param = [&, params](std::uint32_t id) {
        if (c.values_junk) return c.every_value;
        if (auto it = fixed.find(id); it != fixed.end()) return it->second;
        return params->get_normalized(id).value_or(0.0);
    };
    cb->get_param_plain = [&, params](std::uint32_t id) {
        return c.values_junk ? c.every_value : params->get_plain(id).value_or(0.0);
    };
    cb->format_param = [params](std::uint32_t id) {
        return params->format_value(id, params->get_plain(id).value_or(0.0)).value_or("");
    };
    cb->get_meter = [&](std::uint32_t) { return c.meters; };
    cb->get_state = [] { return std::vector<std::uint8_t>{}; };
    cb->set_state = [](std::vector<std::uint8_t>&&) {};
    cb->transport = [&] {
        quelm_core::TransportInfo t = quelm_core::offline_transport();
        t.tempo = c.tempo;
        return t;
    };
    rig.context.emplace(cb, params);
    rig.settle();
    // The bottom row's drop-downs follow the modes the host reports.
    if (!c.values_junk) {
        EXPECT_TRUE(gyrastel::last_dropdown(rig.gui, "fdbk_pitch_l_combo").box.is_positive());
        EXPECT_TRUE(gyrastel::last_dropdown(rig.gui, "fdbk_div_r_combo").box.is_positive());
    }
    const quelm_gui::Primitives prims = rig.gui.tessellate(std::move(rig.last_output.shapes), 1.0f);
    std::size_t bad = 0, total = 0;
    for (const auto& list : prims.lists) {
        for (const auto& v : list.vertices) {
            ++total;
            bad +=
                std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v)
                    ? 0
                    : 1;
        }
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_GT(total, 1000u) << "the editor stopped drawing";
}

constexpr float k_fnan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SectionsUnderHostInput,
    ::testing::Values(HostCase{"tempo 0, lowest note", 0, false, 0.0, 1.0, 440.0f},
                      HostCase{"tempo NaN, highest note", 0, false, k_nan, 0.0, 0.0f},
                      HostCase{"tempo infinite, meters NaN", 0, false, k_inf, 0.5, k_fnan},
                      HostCase{"negative tempo, meters infinite", 0, false, -120.0, 1.0,
                               std::numeric_limits<float>::infinity()},
                      HostCase{"every value NaN", k_nan, true, 120.0, 0.0, 0.0f},
                      HostCase{"every value past its end", 7.5, true, 120.0, 0.0, 1e30f},
                      HostCase{"every value below its start", -3.0, true, 120.0, 0.0, -1e30f},
                      HostCase{"every value infinite", k_inf, true, k_nan, 0.0, k_fnan}));

}  // namespace
