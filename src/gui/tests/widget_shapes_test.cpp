// The widgets keep their tessellated shapes from pass to pass: after a
// value, a meter reading, the hover or a pot's turn changes, a context that
// drew the widgets before gives exactly the triangles of a context that
// draws the new state from scratch, so no kept shape ever shows a stale
// picture.

#include "widget_test_host.hpp"

#include <velmora-gui/fonts.hpp>
#include <velmora-gui/knob.hpp>
#include <velmora-gui/layered_pot.hpp>
#include <velmora-gui/meter.hpp>
#include <velmora-gui/textures.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

using quelm_gui::Rect;
using quelm_gui::Vec2;
using velmora_gui_test::Driver;
using velmora_gui_test::TestHost;

constexpr std::uint32_t k_knob_id = 0x2D31A9;    // Input Gain L
constexpr std::uint32_t k_pot_id = 0x8F62A3;     // Feed Mix L
constexpr std::uint32_t k_toggle_id = 0x10C13B;  // Knee Mode L
constexpr std::uint32_t k_knob_meter = 7;
constexpr std::uint32_t k_pot_meter = 8;
constexpr velmora_gui::MeterIds k_meter_ids{11, 12, 13, 14, 15, 16, 17, 18};
constexpr Vec2 k_knob_at{10, 10};
constexpr Vec2 k_pot_centre{160, 60};
constexpr Vec2 k_toggle_centre{250, 60};

// One triangle corner as the renderer sees it. Texture ids differ between
// contexts: the kit's images count by their place in the texture set, any
// other texture (the font atlas, a pot's turned layer) by the order in
// which it first appears.
struct Corner {
    Rect clip;
    int texture = 0;
    quelm_gui::Vertex vertex;
    friend bool operator==(const Corner& a, const Corner& b) {
        const auto& u = a.vertex;
        const auto& v = b.vertex;
        // Exact: a replay must give the very same numbers.
        return a.clip == b.clip && a.texture == b.texture && u.x == v.x && u.y == v.y &&
               u.u == v.u && u.v == v.v && u.color == v.color;
    }
};

std::vector<Corner> corners(const quelm_gui::Primitives& p, std::map<std::uint64_t, int> roles) {
    std::vector<Corner> out;
    int others = 100;
    for (const auto& list : p.lists) {
        for (const auto& cmd : list.commands) {
            const auto [it, added] = roles.emplace(cmd.texture.value, others);
            others += added ? 1 : 0;
            const int role = it->second;
            for (std::uint32_t i = 0; i < cmd.index_count; ++i) {
                out.push_back(
                    Corner{cmd.clip_rect, role,
                           list.vertices[cmd.vertex_offset + list.indices[cmd.index_offset + i]]});
            }
        }
    }
    return out;
}

// A knob with a meter, a pot with a meter arc, a 3-position toggle and a
// level meter, all linked, as the editor draws them.
struct Kit {
    TestHost host;
    velmora_gui::TableStereoLink link = velmora_gui_test::test_link();
    std::unique_ptr<Driver> driver;
    std::map<std::uint64_t, int> roles;  // the texture set's ids by place

    explicit Kit(const std::function<void(Kit&)>& state) {
        state(*this);
        driver = std::make_unique<Driver>([this](quelm_gui::Ui& root) { draw(root); });
    }

    void draw(quelm_gui::Ui& root) {
        auto& gui = root.ctx();
        velmora_gui::install_fonts(gui);
        const auto tex =
            velmora_gui::UiTextures::load(gui, "test:bg", velmora_gui::panel_background_png());
        int place = 0;
        for (const auto* t : {&tex->background, &tex->pot_l1, &tex->pot_l2, &tex->pot_l3,
                              &tex->pot_l4, &tex->pot_l5, &tex->pot_l8, &tex->toggle_top,
                              &tex->toggle_middle, &tex->toggle_bottom}) {
            roles[t->id().value] = place++;
        }
        velmora_gui::StereoLinkRegistry::begin_frame(root);
        auto cell = root.child_ui(Rect::from_min_size(k_knob_at, {70, 86}),
                                  quelm_gui::Id::from_text("knob"));
        velmora_gui::Knob::show(cell, *host.ctx, k_knob_id, k_knob_meter, std::nullopt,
                                std::nullopt, "Gain", &link);
        velmora_gui::LayeredPot::show(root, *host.ctx, *tex, k_pot_centre, k_pot_id, k_pot_meter,
                                      true, &link);
        velmora_gui::Toggle::show(root, *host.ctx, *tex, k_toggle_centre, k_toggle_id, 3, &link);
        auto meter = root.child_ui(Rect::from_min_size({300, 10}, {58, 220}),
                                   quelm_gui::Id::from_text("meter"));
        velmora_gui::Meter::show(meter, *host.ctx, k_meter_ids, 150.0f, "Level", "L", "R");
        velmora_gui::StereoLinkRegistry::paint_highlights(root);
    }

    std::vector<Corner> settle() {
        // The pass the state arrives in, then the passes that replay it.
        driver->pass({});
        driver->pass({});
        return corners(last(), roles);
    }
    quelm_gui::Primitives last() {
        auto out = driver->single({});
        return driver->ctx.tessellate(std::move(out.shapes), out.pixels_per_point);
    }
};

void quiet(Kit& k) {
    k.host.set(k_knob_id, 0.3);
    k.host.set(k_pot_id, 0.4);
    k.host.set(k_toggle_id, 0.0);
    k.host.meters[k_knob_meter] = 0.2f;
    k.host.meters[k_pot_meter] = 0.5f;
    for (std::uint32_t id = 11; id <= 18; ++id) k.host.meters[id] = 0.05f;
}

TEST(WidgetShapes, AKitThatDrewBeforeDrawsEachNewStateAsAFreshOneDoes) {
    struct Case {
        const char* what;
        std::function<void(Kit&)> change;
        std::function<void(Kit&)> pointer;  // input after construction, both kits
    };
    const auto none = [](Kit&) {};
    const Case cases[] = {
        {"the knob's value", [](Kit& k) { k.host.set(k_knob_id, 0.8); }, none},
        {"the pot's value (its layer turns)", [](Kit& k) { k.host.set(k_pot_id, 0.9); }, none},
        {"the toggle's position", [](Kit& k) { k.host.set(k_toggle_id, 1.0); }, none},
        {"the knob's and the pot's meters",
         [](Kit& k) {
             k.host.meters[k_knob_meter] = 0.7f;
             k.host.meters[k_pot_meter] = 0.1f;
         },
         none},
        {"the level meter's readings",
         [](Kit& k) {
             for (std::uint32_t id = 11; id <= 18; ++id) k.host.meters[id] = 0.9f;
         },
         none},
        {"the pointer resting on the knob", none,
         [](Kit& k) {
             k.driver->move(k_knob_at + Vec2{35, 33});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Kit before(quiet);
        const auto quiet_corners = before.settle();
        c.change(before);
        c.pointer(before);
        const auto changed = before.settle();
        Kit fresh([&](Kit& k) {
            quiet(k);
            c.change(k);
        });
        c.pointer(fresh);
        const auto expected = fresh.settle();
        ASSERT_FALSE(expected.empty());
        EXPECT_NE(quiet_corners, expected) << "the change shows";
        EXPECT_EQ(changed, expected);
    }
}

}  // namespace
