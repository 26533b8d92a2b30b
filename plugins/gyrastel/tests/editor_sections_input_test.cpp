// Editing the body's sections through real pointer input in the editor's
// GUI context: the feedback delay's drop-downs (division, sync mode and
// the knob the mode selects), the filter modulation's source, the link
// grid's boxes and the link mode buttons. Every change is read back from
// the parameter set, and link edits are checked again frames later, when
// the link synchronisation has had its say. The gain graph's curve cache
// is checked against what it was drawn from.

#include "editor_rig.hpp"
#include "gui/feedback_delay_section.hpp"
#include "gui/gain_graph.hpp"
#include "gui/module_linking_section.hpp"
#include "gui/section_rows.hpp"

#include <gyrastel/link_table.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using gyrastel::Side;
using gyrastel_test::EditorRig;

// The feedback delay column's inner area (the third of the body's column
// boxes from the right, inside its 6-point frame margin).
constexpr float k_delay_left = 1129.0f + 6.0f;
constexpr float k_section_top = 682.5f + 6.0f;

double normalized(EditorRig& rig, std::uint32_t id) {
    return rig.params->get_normalized(id).value_or(-1.0);
}

void set(EditorRig& rig, std::uint32_t id, double v) {
    rig.params->set_normalized(id, v);
}

// Opens the drop-down `salt` and clicks its entry `index`.
void choose(EditorRig& rig, std::string_view salt, std::size_t index) {
    const auto box = gyrastel::last_dropdown(rig.gui, salt).box;
    ASSERT_TRUE(box.is_positive()) << salt << " is not shown";
    rig.click(box.center());
    const auto list = gyrastel::last_dropdown(rig.gui, salt).entries;
    ASSERT_GT(list.size(), index) << salt << " did not open";
    rig.click(list[index].center());
}

struct SyncCase {
    const char* entry;
    std::size_t index;
    double mode, sync_switch;
    const char* bottom_salt;  // the division or pitch row's drop-down, or none
};

class DelaySyncChoice : public ::testing::TestWithParam<SyncCase> {};

TEST_P(DelaySyncChoice, WritesModeAndSwitchAndSwitchesTheKnob) {
    const SyncCase c = GetParam();
    EditorRig rig;
    const auto& l = rig.params->side(Side::Left);
    set(rig, l.feedback_delay_mode.info().id, 0.2);  // Manual: the knob is live
    set(rig, l.feedback_delay_sync_mode.info().id, c.index == 0 ? 0.5 : 0.0);
    rig.settle();
    rig.gestures.clear();
    choose(rig, "fdbk_sync_mode_l_combo", c.index);
    const std::uint32_t mode_id = l.feedback_delay_sync_mode.info().id;
    const std::uint32_t switch_id = l.feedback_delay_sync.info().id;
    // Two gestures, the mode first.
    std::vector<gyrastel_test::Gesture> own;
    for (const auto& g : rig.gestures) {
        if (g.id == mode_id || g.id == switch_id) own.push_back(g);
    }
    ASSERT_GE(own.size(), 6u) << c.entry;
    EXPECT_EQ(own[0], (gyrastel_test::Gesture{'b', mode_id, 0.0}));
    EXPECT_EQ(own[1], (gyrastel_test::Gesture{'s', mode_id, c.mode}));
    EXPECT_EQ(own[3], (gyrastel_test::Gesture{'b', switch_id, 0.0}));
    EXPECT_EQ(own[4], (gyrastel_test::Gesture{'s', switch_id, c.sync_switch}));
    EXPECT_DOUBLE_EQ(normalized(rig, mode_id), c.mode);
    EXPECT_DOUBLE_EQ(normalized(rig, switch_id), c.sync_switch);

    rig.settle();
    // The division or pitch row shows only its mode's drop-down.
    const auto shown = [&](std::string_view salt) {
        return gyrastel::last_dropdown(rig.gui, salt).time ==
               gyrastel::last_dropdown(rig.gui, "fdbk_mode_l_combo").time;
    };
    for (const char* salt : {"fdbk_div_l_combo", "fdbk_pitch_l_combo"}) {
        EXPECT_EQ(shown(salt), c.bottom_salt && std::string_view(salt) == c.bottom_salt)
            << c.entry << " " << salt;
    }
    // The knob now edits the parameter of the mode.
    const std::uint32_t knob_id =
        std::string_view(c.entry) == "Host"    ? l.feedback_delay_division.info().id
        : std::string_view(c.entry) == "Pitch" ? l.feedback_delay_pitch.info().id
                                               : l.feedback_delay_time_ms.info().id;
    const auto layout = gyrastel::feedback_delay_layout(k_section_top);
    const quelm_gui::Vec2 knob{k_delay_left + 35.0f, layout.knob_top + 33.0f};
    const double before = normalized(rig, knob_id);
    rig.gestures.clear();
    rig.drag(knob, knob + quelm_gui::Vec2{0.0f, -60.0f});
    bool edited = false;
    for (const auto& g : rig.gestures) edited |= g.kind == 's' && g.id == knob_id;
    EXPECT_TRUE(edited) << c.entry;
    EXPECT_GT(normalized(rig, knob_id), before) << c.entry;
}

INSTANTIATE_TEST_SUITE_P(Entries, DelaySyncChoice,
                         ::testing::Values(SyncCase{"Free", 0, 0.0, 0.0, nullptr},
                                           SyncCase{"Host", 1, 0.5, 1.0, "fdbk_div_l_combo"},
                                           SyncCase{"Pitch", 2, 1.0, 0.0, "fdbk_pitch_l_combo"}));

struct ListCase {
    const char* salt;
    Side side;
    bool pitch;  // else a division
    std::size_t index;
    double last;
};

class DelayListChoice : public ::testing::TestWithParam<ListCase> {};

TEST_P(DelayListChoice, AnEntryClickWritesItsIndex) {
    const ListCase c = GetParam();
    EditorRig rig;
    const auto& p = rig.params->side(c.side);
    set(rig, p.feedback_delay_sync_mode.info().id, c.pitch ? 1.0 : 0.5);
    const std::uint32_t id =
        c.pitch ? p.feedback_delay_pitch.info().id : p.feedback_delay_division.info().id;
    set(rig, id, 0.0);
    rig.settle();
    choose(rig, c.salt, c.index);
    EXPECT_NEAR(normalized(rig, id), static_cast<double>(c.index) / c.last, 1e-9) << c.salt;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DelayListChoice,
    ::testing::Values(ListCase{"fdbk_div_l_combo", Side::Left, false, 3, 148.0},
                      ListCase{"fdbk_div_r_combo", Side::Right, false, 5, 148.0},
                      ListCase{"fdbk_pitch_l_combo", Side::Left, true, 2, 144.0},
                      ListCase{"fdbk_pitch_r_combo", Side::Right, true, 4, 144.0}));

struct ModeCase {
    const char* salt;
    std::uint32_t (*id)(const gyrastel::GyrastelParams&);
    std::size_t index;
};

class SourceChoice : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SourceChoice, WritesTheEntrysFifth) {
    const ModeCase c = GetParam();
    EditorRig rig;
    rig.settle();
    choose(rig, c.salt, c.index);
    EXPECT_NEAR(normalized(rig, c.id(*rig.params)), static_cast<double>(c.index) / 5.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceChoice,
                         ::testing::Values(ModeCase{"fdbk_mode_l_combo",
                                                    [](const gyrastel::GyrastelParams& p) {
                                                        return p.feedback_delay_mode_l.info().id;
                                                    },
                                                    2},
                                           ModeCase{"fdbk_mode_r_combo",
                                                    [](const gyrastel::GyrastelParams& p) {
                                                        return p.feedback_delay_mode_r.info().id;
                                                    },
                                                    5},
                                           ModeCase{"flt_mod_mode_l_combo",
                                                    [](const gyrastel::GyrastelParams& p) {
                                                        return p.filter_freq_mod_mode_l.info().id;
                                                    },
                                                    3},
                                           ModeCase{"flt_mod_mode_r_combo",
                                                    [](const gyrastel::GyrastelParams& p) {
                                                        return p.filter_freq_mod_mode_r.info().id;
                                                    },
                                                    4}));

// The grid row of table row `i`, as drawn last.
gyrastel::LinkGridRow grid_row(EditorRig& rig, std::size_t i) {
    for (const auto& r : gyrastel::last_link_grid(rig.gui)) {
        if (!r.header && r.table_row == i) return r;
    }
    ADD_FAILURE() << "no grid row " << i;
    return {};
}

TEST(LinkGrid, ShowsSixHeadersAndAllPairs) {
    EditorRig rig;
    rig.settle();
    const auto rows = gyrastel::last_link_grid(rig.gui);
    ASSERT_EQ(rows.size(), 47u);
    std::size_t headers = 0;
    for (const auto& r : rows) headers += r.header ? 1 : 0;
    EXPECT_EQ(headers, 6u);
    EXPECT_TRUE(rows[0].header);
    // Rows are 18 high, 3 apart.
    EXPECT_FLOAT_EQ(rows[1].rect.min.y - rows[0].rect.min.y, 21.0f);
}

struct ToggleCase {
    const char* what;
    double start_mode;  // Stereo Link
    std::size_t row;
    bool right_box;
    bool linked_after;
    double mode_after;
};

class LinkGridToggle : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(LinkGridToggle, ChangesThePairAndTheChangeSticks) {
    const ToggleCase c = GetParam();
    EditorRig rig;
    set(rig, gyrastel::k_stereo_link_mode_id, c.start_mode);
    const auto table = gyrastel::link_table();
    for (const auto& r : table) set(rig, r.link, c.start_mode == 1.0 ? 0.0 : 1.0);
    // Different sides, so a link that copies shows which way.
    set(rig, table[c.row].left, 0.25);
    set(rig, table[c.row].right, 0.75);
    rig.settle();
    // Rows below the viewport are scrolled into it with the wheel first.
    for (int i = 0; i < 40; ++i) {
        const auto r = grid_row(rig, c.row);
        if (r.rect.max.y < 682.5f + 284.0f - 20.0f) break;
        rig.frame({quelm_gui::events::Wheel{{0.0f, -40.0f}, {}},
                   quelm_gui::events::PointerMoved{{1000.0f, 900.0f}}});
    }
    const auto row = grid_row(rig, c.row);
    rig.click((c.right_box ? row.right_box : row.left_box).center());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(normalized(rig, table[c.row].link) > 0.5, c.linked_after)
            << c.what << " frame " << i;
        EXPECT_DOUBLE_EQ(normalized(rig, gyrastel::k_stereo_link_mode_id), c.mode_after) << c.what;
        rig.frame();
    }
    if (c.linked_after) {
        // Linking copies the clicked side onto the other.
        const double want = c.right_box ? 0.75 : 0.25;
        EXPECT_NEAR(normalized(rig, table[c.row].left), want, 1e-6) << c.what;
        EXPECT_NEAR(normalized(rig, table[c.row].right), want, 1e-6) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkGridToggle,
    ::testing::Values(ToggleCase{"R unlinks a pair of Linked", 0.0, 0, true, false, 0.5},
                      ToggleCase{"L unlinks Threshold of Linked", 0.0, 7, false, false, 0.5},
                      ToggleCase{"L links a pair of Unlinked", 1.0, 16, false, true, 0.5},
                      ToggleCase{"R links a pair of Unlinked", 1.0, 40, true, true, 0.5}));

TEST(LinkModeButtons, UnlinkedAdjustableLinkedKeepAndRestoreThePattern) {
    EditorRig rig;
    const auto table = gyrastel::link_table();
    set(rig, gyrastel::k_stereo_link_mode_id, 0.5);
    for (std::size_t i = 0; i < table.size(); ++i)
        set(rig, table[i].link, i == 0 || i == 5 ? 1.0 : 0.0);
    for (const auto& r : table) {
        set(rig, r.left, 0.2);
        set(rig, r.right, 0.6);
    }
    rig.settle();
    const auto on = [&] {
        std::vector<std::size_t> rows;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (normalized(rig, table[i].link) > 0.5) rows.push_back(i);
        }
        return rows;
    };
    const auto click_button = [&](std::size_t b) {
        rig.click(gyrastel::last_mode_buttons(rig.gui)[b].center());
        rig.settle(3);  // the edit must stick through the synchronisation
    };

    click_button(2);  // Unlinked
    EXPECT_TRUE(on().empty());
    EXPECT_DOUBLE_EQ(normalized(rig, gyrastel::k_stereo_link_mode_id), 1.0);
    EXPECT_EQ(gyrastel::stored_link_pattern(rig.gui),
              (std::vector<std::uint32_t>{table[0].link, table[5].link}));

    click_button(1);  // Adjustable
    EXPECT_EQ(on(), (std::vector<std::size_t>{0, 5}));
    EXPECT_DOUBLE_EQ(normalized(rig, gyrastel::k_stereo_link_mode_id), 0.5);

    click_button(0);  // Linked
    EXPECT_EQ(on().size(), table.size());
    EXPECT_DOUBLE_EQ(normalized(rig, gyrastel::k_stereo_link_mode_id), 0.0);
    for (const auto& r : table) {
        EXPECT_NEAR(normalized(rig, r.right), normalized(rig, r.left), 1e-6) << r.name;
    }
    // All linked: the stored pattern stays the last partial one.
    EXPECT_EQ(gyrastel::stored_link_pattern(rig.gui),
              (std::vector<std::uint32_t>{table[0].link, table[5].link}));

    // Linked again: no Stereo Link write, the switches rewritten.
    rig.gestures.clear();
    click_button(0);
    bool mode_written = false;
    std::size_t link_writes = 0;
    for (const auto& g : rig.gestures) {
        mode_written |= g.kind == 's' && g.id == gyrastel::k_stereo_link_mode_id;
        for (const auto& r : table) link_writes += g.kind == 's' && g.id == r.link ? 1 : 0;
    }
    EXPECT_FALSE(mode_written);
    EXPECT_EQ(link_writes, table.size());
}

TEST(GainGraphCache, HoldsTheCurveOfWhatItDrewAndFollowsSettings) {
    EditorRig rig;
    const auto& l = rig.params->side(Side::Left);
    rig.meters[0x1000040] = 4.0f;  // ratio divisor of module A
    rig.settle();
    const quelm_gui::Rect rect =
        quelm_gui::Rect::from_min_size({8.0f + 2.0f + 7.0f * 56.5f, 682.5f}, {259.0f, 284.0f});
    const quelm_gui::Rect plot = gyrastel::gain_graph_plot(rect);
    // What the frame cached is exactly the curve of these settings: a hit.
    const auto probe = [&] {
        bool rebuilt = true;
        quelm_gui::GuiContext& gui = rig.gui;
        const gyrastel::CurveSettings s{
            static_cast<double>(static_cast<float>(l.threshold_db.value())),
            4.0,
            0.0,
            0.0,
            l.upward_downward.index() == 1,
            l.expand_compress.index() == 1};
        const auto& pts = gyrastel::cached_curve(gui, Side::Left, plot, s, &rebuilt);
        EXPECT_EQ(pts, gyrastel::transfer_curve_points(plot, s));
        return !rebuilt;
    };
    EXPECT_TRUE(probe());
    // Live levels move without touching the curve.
    rig.meters[0x100003c] = -12.0f;
    rig.meters[0x1000050] = -3.0f;
    rig.frame();
    EXPECT_TRUE(probe());
    // A new threshold and a new direction: the next frame draws their curve.
    l.threshold_db.set_plain(-12.0);
    rig.params->set_normalized(l.upward_downward.info().id, 0.0);
    rig.frame();
    EXPECT_TRUE(probe());
    // A moved plot misses.
    bool rebuilt = false;
    gyrastel::cached_curve(rig.gui, Side::Left,
                           {plot.min + quelm_gui::Vec2{1, 0}, plot.max + quelm_gui::Vec2{1, 0}},
                           {-12.0, 4.0, 0.0, 0.0, false, true}, &rebuilt);
    EXPECT_TRUE(rebuilt);
}

}  // namespace
