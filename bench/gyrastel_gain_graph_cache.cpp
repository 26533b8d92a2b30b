// Prints what the gain graph's curve costs per frame and module:
// - a cache hit: the settings and the plot are bit for bit those of the
//   last frame, so the stored 300-point list is drawn again;
// - a rebuild: the threshold moves every frame (a drag, or the engine's
//   glide), so the curve is computed anew and stored;
// - the curve computation alone (transfer_curve_points).
// Each figure is the median of 2000 calls, in nanoseconds.

#include "gui/gain_graph.hpp"

#include <quelm-gui/gui_context.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

template <class F>
double median_ns(int n, F&& f) {
    std::vector<double> t;
    t.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto t0 = clock_type::now();
        f(i);
        const auto t1 = clock_type::now();
        t.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    std::nth_element(t.begin(), t.begin() + n / 2, t.end());
    return t[static_cast<std::size_t>(n / 2)];
}

}  // namespace

int main() {
    quelm_gui::GuiContext gui;
    const quelm_gui::Rect plot{{428.5f, 707.5f}, {648.5f, 927.5f}};
    gyrastel::CurveSettings s{-20.0, 4.0, 6.0, 3.0, true, true};
    std::size_t sink = 0;
    bool rebuilt = false;
    gyrastel::cached_curve(gui, gyrastel::Side::Left, plot, s, &rebuilt);
    const double hit = median_ns(2000, [&](int) {
        sink += gyrastel::cached_curve(gui, gyrastel::Side::Left, plot, s, &rebuilt).size();
    });
    const bool hit_ok = !rebuilt;
    const double rebuild = median_ns(2000, [&](int i) {
        s.threshold_db = -20.0 + 1e-3 * i;
        sink += gyrastel::cached_curve(gui, gyrastel::Side::Left, plot, s, &rebuilt).size();
    });
    const bool rebuild_ok = rebuilt;
    const double compute = median_ns(2000, [&](int i) {
        s.threshold_db = -20.0 + 1e-3 * i;
        sink += gyrastel::transfer_curve_points(plot, s).size();
    });
    fmt::print("gain graph curve, per module and frame (median of 2000):\n");
    fmt::print("  cache hit      {:8.0f} ns{}\n", hit, hit_ok ? "" : "  (MISSED: cache broken)");
    fmt::print("  cache rebuild  {:8.0f} ns{}\n", rebuild,
               rebuild_ok ? "" : "  (HIT: settings change ignored)");
    fmt::print("  curve only     {:8.0f} ns (300 points)\n", compute);
    fmt::print("  ({} points drawn in total)\n", sink);
    return hit_ok && rebuild_ok ? 0 : 1;
}
