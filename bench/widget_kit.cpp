// Prints what the widget kit costs per frame on the CPU: one GUI pass plus
// tessellation of a grid of 64 knobs, 32 layered pots, 32 toggles and 16
// level meters over the effect's real parameter set (values read, texts
// formatted, links looked up, highlights registered and painted), at the
// design size 1521 x 975, scales 1 and 2. Target: at most 300 us at scale 1.
// The pots' turned layers and every widget's tessellated shapes are cached,
// as in a steady editor; further runs show each widget type alone, every
// meter reading moving (as with audio playing) and every pot turning (the
// cost of the layer rebuilds).

#include <velmora-gui/fonts.hpp>
#include <velmora-gui/knob.hpp>
#include <velmora-gui/layered_pot.hpp>
#include <velmora-gui/meter.hpp>
#include <velmora-gui/stereo_link.hpp>
#include <velmora-gui/textures.hpp>

#include <gyrastel/gyrastel_params.hpp>
#include <gyrastel/link_table.hpp>
#include <quelm-core/editor_context.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <fmt/format.h>

#include "frame_stats.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using quelm_gui::Rect;
using quelm_gui::Vec2;

// The calling thread's CPU time in microseconds: what the frame costs the
// machine, apart from the time the scheduler gives to other programs.
double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

using quelm_bench::Stats;
using quelm_bench::stats;

// `phase` (when not null) moves every meter reading each time it changes,
// as a playing input does.
quelm_core::EditorContext host_context(const std::shared_ptr<gyrastel::GyrastelParams>& params,
                                       const int* phase) {
    auto cb = std::make_shared<quelm_core::EditorCallbacks>();
    cb->begin_edit = [](std::uint32_t) {};
    cb->set_param = [params](std::uint32_t id, double v) { params->set_normalized(id, v); };
    cb->end_edit = [](std::uint32_t) {};
    cb->request_resize = [](std::uint32_t, std::uint32_t) { return false; };
    cb->get_param = [params](std::uint32_t id) { return params->get_normalized(id).value_or(0.0); };
    cb->get_param_plain = [params](std::uint32_t id) {
        return params->get_plain(id).value_or(0.0);
    };
    cb->format_param = [params](std::uint32_t id) {
        return params->format_value(id, params->get_plain(id).value_or(0.0)).value_or("");
    };
    cb->get_meter = [phase](std::uint32_t id) {
        const int p = phase ? *phase % 20 : 0;
        return 0.05f + static_cast<float>((id + static_cast<std::uint32_t>(p)) % 17) * 0.05f;
    };
    cb->get_state = [] { return std::vector<std::uint8_t>{}; };
    cb->set_state = [](std::vector<std::uint8_t>&&) {};
    cb->transport = [] { return quelm_core::offline_transport(); };
    return quelm_core::EditorContext(cb, params);
}

struct Grid {
    std::vector<std::uint32_t> continuous;  // left and right ids of the link rows
    std::vector<std::uint32_t> switches;    // link toggles
    std::vector<std::uint32_t> meters;
};

Grid make_grid(const gyrastel::GyrastelParams& params) {
    Grid g;
    for (const auto& row : gyrastel::link_table()) {
        g.continuous.push_back(row.left);
        g.continuous.push_back(row.right);
        g.switches.push_back(row.link);
    }
    const auto ids = params.meter_id_table();
    g.meters.assign(ids.begin(), ids.end());
    return g;
}

// Column and row of item i in a grid `columns` wide.
float column(int i, int columns) {
    return static_cast<float>(i % columns);
}
float row(int i, int columns) {
    const int r = i / columns;
    return static_cast<float>(r);
}

// Which of the grid's widget types a frame shows.
struct Kinds {
    bool knobs = true;
    bool pots = true;
    bool toggles = true;
    bool meters = true;
};

void kit_ui(quelm_gui::Ui& root, const quelm_core::EditorContext& ctx, const Grid& grid,
            const velmora_gui::StereoLink& link, Kinds kinds) {
    auto& gui = root.ctx();
    velmora_gui::install_fonts(gui);
    const auto tex =
        velmora_gui::UiTextures::load(gui, "gyrastel:bg", velmora_gui::panel_background_png());
    velmora_gui::StereoLinkRegistry::begin_frame(root);
    for (int i = 0; kinds.knobs && i < 64; ++i) {
        const Vec2 at{10 + 75.0f * column(i, 8), 10 + 90.0f * row(i, 8)};
        auto cell =
            root.child_ui(Rect::from_min_size(at, {70, 86}),
                          quelm_gui::Id::from_text("knob").with(static_cast<std::uint64_t>(i)));
        const auto id = grid.continuous[static_cast<std::size_t>(i) % grid.continuous.size()];
        const std::optional<std::uint32_t> meter =
            i % 4 == 0 ? std::optional(grid.meters[static_cast<std::size_t>(i)]) : std::nullopt;
        velmora_gui::Knob::show(cell, ctx, id, meter, std::nullopt, std::nullopt, "Knob", &link);
    }
    for (int i = 0; kinds.pots && i < 32; ++i) {
        const Vec2 c{680 + 95.0f * column(i, 8), 60 + 95.0f * row(i, 8)};
        auto cell =
            root.child_ui(Rect::from_center_size(c, {100, 100}),
                          quelm_gui::Id::from_text("pot").with(static_cast<std::uint64_t>(i)));
        const auto id = grid.continuous[static_cast<std::size_t>(i) + 7 % grid.continuous.size()];
        const std::optional<std::uint32_t> meter =
            i % 2 == 0 ? std::optional(grid.meters[static_cast<std::size_t>(i) + 40])
                       : std::nullopt;
        velmora_gui::LayeredPot::show(cell, ctx, *tex, c, id, meter, meter.has_value(), &link);
    }
    for (int i = 0; kinds.toggles && i < 32; ++i) {
        const Vec2 c{680 + 95.0f * column(i, 8), 450 + 75.0f * row(i, 8)};
        auto cell =
            root.child_ui(Rect::from_center_size(c, {70, 80}),
                          quelm_gui::Id::from_text("toggle").with(static_cast<std::uint64_t>(i)));
        velmora_gui::Toggle::show(cell, ctx, *tex, c,
                                  grid.switches[static_cast<std::size_t>(i) % grid.switches.size()],
                                  i % 3 == 0 ? 3 : 2, &link);
    }
    for (int i = 0; kinds.meters && i < 16; ++i) {
        auto cell =
            root.child_ui(Rect::from_min_size({10 + 58.0f * static_cast<float>(i), 740}, {58, 220}),
                          quelm_gui::Id::from_text("meter").with(static_cast<std::uint64_t>(i)));
        const auto m = [&](int k) {
            return grid.meters[(static_cast<std::size_t>(i) * 5 + static_cast<std::size_t>(k)) %
                               grid.meters.size()];
        };
        velmora_gui::Meter::show(cell, ctx, {m(0), m(1), m(2), m(3), m(4), m(5), m(6), m(7)},
                                 150.0f, "Level", "L", "R");
    }
    velmora_gui::StereoLinkRegistry::paint_highlights(root);
}

// What changes from frame to frame during a measurement.
enum class Motion : std::uint8_t {
    none,          // a steady editor: nothing moves but the pointer rests on a knob
    pots_turning,  // every pot turns, so every turned layer is rebuilt
    meters_live,   // every meter reading moves, as with audio playing
};

struct Figures {
    Stats cpu;
    Stats wall;
    std::size_t vertices = 0;
};

Figures measure(float scale, Motion motion, Kinds kinds) {
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    int phase = 0;
    const auto ctx = host_context(params, motion == Motion::meters_live ? &phase : nullptr);
    const Grid grid = make_grid(*params);
    const gyrastel::GyrastelStereoLink link;
    quelm_gui::GuiContext gui;
    double t = 0;
    const auto frame = [&](std::vector<quelm_gui::Event> events) {
        quelm_gui::RawInput in;
        in.screen_rect = {{0, 0}, {1521, 975}};
        in.time = t += 1.0 / 60.0;
        in.native_pixels_per_point = scale;
        in.events = std::move(events);
        auto out = gui.run(std::move(in),
                           [&](quelm_gui::Ui& root) { kit_ui(root, ctx, grid, link, kinds); });
        return gui.tessellate(std::move(out.shapes), out.pixels_per_point);
    };
    // The pointer rests on the first knob, so its hover ring and the link
    // highlights of it and its partner are drawn every frame.
    frame({quelm_gui::events::PointerMoved{{45, 43}}});
    for (int i = 0; i < 60; ++i) frame({});  // fonts baked, textures cached
    std::vector<double> us;
    std::vector<double> cpu_us;
    Figures f;
    for (int i = 0; i < 600; ++i) {
        if (motion == Motion::pots_turning) {
            for (std::size_t k = 0; k < grid.continuous.size(); ++k) {
                params->set_normalized(grid.continuous[k], (i % 100) / 100.0);
            }
        }
        ++phase;
        const auto start = clock_type::now();
        const double cpu_start = thread_cpu_us();
        const auto prims = frame({});
        cpu_us.push_back(thread_cpu_us() - cpu_start);
        us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - start).count());
        f.vertices = 0;
        for (const auto& l : prims.lists) f.vertices += l.vertices.size();
    }
    f.wall = stats(us);
    f.cpu = stats(cpu_us);
    return f;
}

void print(std::string_view what, const Figures& f, std::string_view note = "") {
    fmt::print(
        "widget kit frame ({}): CPU median {:.1f} us, mean {:.1f} us, p99 {:.1f} us; "
        "wall median {:.1f} us, p99 {:.1f} us; {} vertices{}\n",
        what, f.cpu.median, f.cpu.mean, f.cpu.p99, f.wall.median, f.wall.p99, f.vertices, note);
}

void run_all(std::string_view only) {
    constexpr std::string_view grid = "64 knobs, 32 pots, 32 toggles, 16 meters";
    if (only == "live") {
        print(fmt::format("{}, scale 1, every meter reading moving", grid),
              measure(1.0f, Motion::meters_live, Kinds{}));
        return;
    }
    const Figures target = measure(1.0f, Motion::none, Kinds{});
    print(
        fmt::format("{}, scale 1", grid), target,
        target.cpu.median <= 300.0 ? " (target 300 us CPU: met)" : " (target 300 us CPU: MISSED)");
    if (only == "steady") return;
    print(fmt::format("{}, scale 2", grid), measure(2.0f, Motion::none, Kinds{}));
    // Each widget type alone, at scale 1: where the frame's time goes.
    print("64 knobs alone, scale 1", measure(1.0f, Motion::none, {true, false, false, false}));
    print("32 pots alone, scale 1", measure(1.0f, Motion::none, {false, true, false, false}));
    print("32 toggles alone, scale 1", measure(1.0f, Motion::none, {false, false, true, false}));
    print("16 meters alone, scale 1", measure(1.0f, Motion::none, {false, false, false, true}));
    // What moves is drawn anew: live meters, and pots whose layers rebuild.
    print(fmt::format("{}, scale 1, every meter reading moving", grid),
          measure(1.0f, Motion::meters_live, Kinds{}));
    print(fmt::format("{}, scale 1, every pot turning", grid),
          measure(1.0f, Motion::pots_turning, Kinds{}));
}

}  // namespace

int main(int argc, char** argv) {
    // "steady" runs only the first measurement, "live" only the one with
    // moving meters (for a profiler).
    run_all(argc > 1 ? std::string_view(argv[1]) : std::string_view());
    return 0;
}
