// The running program's window under a private X server with a window
// manager and the test JACK server: the gain graphs' live dots follow the
// engine's meters while a tone plays (a loud tone puts module A's dot far
// right on the input axis, a quiet one moves it left), read back from the
// window's pixels; the compact view drops the body with its graphs.

#include "editor_rig.hpp"
#include "gui/editor_theme.hpp"
#include "gui/gain_graph.hpp"
#include "gui/size_rules.hpp"
#include "jack_test_client.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

// Xlib's macros must come after gtest.
#include "real_window_test.hpp"

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <thread>

namespace qt = quelm_standalone_test;
using namespace std::chrono_literals;

namespace {

// Module A's graph: after the body's margin, the 2-point lead and seven
// level meters.
const quelm_gui::Rect k_graph_a =
    quelm_gui::Rect::from_min_size({8.0f + 2.0f + 7.0f * 56.5f, 682.5f}, {259.0f, 284.0f});

using qt::artifact;

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return qt::wait_for(done, timeout, 50ms);
}

class GainGraphWindow : public qt::RealWindowTest {
protected:
    float zoom() const { return editor_scale(gyrastel::k_design_width); }
    int height() const {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, editor_, &a);
        return a.height;
    }
    // The input-axis position (0..1 across the plot) of live dot 2, the one
    // filled with the selection colour: the middle of the largest patch of
    // pixels of its fill within module A's plot; none when no patch of
    // three shows. An anti-aliased edge of the accent-blue curve passes
    // for the fill here and there, one lone pixel per row, and must not
    // pull the dot's middle towards the curve's.
    std::optional<float> dot_position() const {
        const qt::Image img = editor_pixels();
        const float z = zoom();
        const quelm_gui::Rect plot = gyrastel::gain_graph_plot(k_graph_a);
        // The premultiplied fill composited over the plot, its blue (above
        // its alpha) whole.
        const quelm_gui::Color32 f = gyrastel::editor_theme().visuals.selection.bg_fill;
        const auto over = [&](int c) { return std::min(255, c + 26 * (255 - f.a) / 255); };
        std::set<std::pair<int, int>> fill;
        for (int y = static_cast<int>(plot.min.y * z); y < static_cast<int>(plot.max.y * z); ++y) {
            for (int x = static_cast<int>(plot.min.x * z); x < static_cast<int>(plot.max.x * z);
                 ++x) {
                if (x >= img.width || y >= img.height) continue;
                const auto p = img.at(x, y);
                if (std::abs(p.r - over(f.r)) <= 8 && std::abs(p.g - over(f.g)) <= 8 &&
                    std::abs(p.b - over(f.b)) <= 8) {
                    fill.insert({x, y});
                }
            }
        }
        // Patches of touching pixels (diagonals too); the largest is the dot.
        std::vector<std::pair<int, int>> best;
        while (!fill.empty()) {
            std::vector<std::pair<int, int>> patch{*fill.begin()};
            fill.erase(fill.begin());
            for (std::size_t i = 0; i < patch.size(); ++i) {
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const auto it = fill.find({patch[i].first + dx, patch[i].second + dy});
                        if (it == fill.end()) continue;
                        patch.push_back(*it);
                        fill.erase(it);
                    }
                }
            }
            if (patch.size() > best.size()) best = std::move(patch);
        }
        if (best.size() < 3) return std::nullopt;
        double sum = 0.0;
        for (const auto& p : best) sum += p.first;
        return static_cast<float>((sum / static_cast<double>(best.size()) / z - plot.min.x) /
                                  plot.width());
    }
    void click(quelm_gui::Vec2 design) const {
        const float z = zoom();
        click_at(editor_, static_cast<int>(design.x * z), static_cast<int>(design.y * z),
                 {60ms, 80ms, 80ms});
    }
};

TEST_F(GainGraphWindow, LiveDotsFollowTheToneAndCompactViewDropsThem) {
    qt::JackTestClient client(qt::unique_client_name("gy-graph"), 2, 2);
    ASSERT_TRUE(client.ok());
    client.set_sine(0, 440.0, 0.5f);
    client.set_sine(1, 440.0, 0.5f);
    qt::RunningProgram program({"--output", client.name(), "--input", client.name()},
                               {{"DISPLAY", server_->display_name()}});
    ASSERT_TRUE(windows_appear(program, "Gyrastel", 20s));
    // Fitted to the 1280-pixel screen, the editor follows the width.
    for (const int width : {1100, 1000}) resize_top(width, 760, 1500ms);
    ASSERT_TRUE(client.wait_connected(10.0)) << program.err_so_far();

    // A 0.5 sine peaks at -6 dB: the detector's level puts the dot near
    // t = (-6 + 67) / 74, right of the plot's middle.
    std::optional<float> loud;
    EXPECT_TRUE(wait_for(
        [&] {
            loud = dot_position();
            return loud && *loud > 0.7f && *loud < 0.9f;
        },
        15s))
        << (loud ? std::to_string(*loud) : std::string("no dot")) << "; " << program.err_so_far();
    EXPECT_TRUE(qt::write_png(artifact("gyrastel_window_graph_loud.png"), editor_pixels()));

    // 30 dB quieter: the dot moves left by about 30 / 74 of the plot.
    client.set_sine(0, 440.0, 0.5f * 0.0316f);
    client.set_sine(1, 440.0, 0.5f * 0.0316f);
    std::optional<float> quiet;
    EXPECT_TRUE(wait_for(
        [&] {
            quiet = dot_position();
            return loud && quiet && *loud - *quiet > 0.3f && *loud - *quiet < 0.5f;
        },
        15s))
        << "loud " << (loud ? std::to_string(*loud) : std::string("no dot")) << ", quiet "
        << (quiet ? std::to_string(*quiet) : std::string("no dot"));
    EXPECT_TRUE(qt::write_png(artifact("gyrastel_window_graph_quiet.png"), editor_pixels()));

    // The meters button: compact view, the body and its graphs go.
    gyrastel_test::EditorRig rig;
    const quelm_gui::Rect button = rig.settle().header.meters_button;
    const int full = height();
    click(button.center());
    EXPECT_TRUE(wait_for(
        [&] {
            const float z = zoom();
            return std::abs(static_cast<float>(height()) - gyrastel::k_design_height_compact * z) <
                       4.0f &&
                   !dot_position();
        },
        10s))
        << "height " << height() << " (full " << full << ")";
    EXPECT_TRUE(qt::write_png(artifact("gyrastel_window_compact.png"), editor_pixels()));
    (void)program.stop();
    (void)client.wait_clients_gone("Gyrastel", 5.0);
}

}  // namespace
