// The effect's link table and the widget kit's stereo link over it: the rows
// against the parameter set, partners, the per-frame sync with the global
// mode, the link menu's change, and the highlight rings.

#include <gyrastel/link_table.hpp>

#include <velmora-gui/knob.hpp>
#include <velmora-gui/stereo_link.hpp>

#include "widget_test_host.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace velmora_gui_test;
using quelm_gui::Vec2;
using velmora_gui::LinkMode;

// Runs the link code against a test host and reads the outcome from the host's parameter values.
// Rows are addressed by index in one table, built on first use and kept until the process ends, so
// row references held by the tests stay valid. SyncRig syncs once per pass: a test writes values,
// runs a frame and sees how the sync answers, given what it remembers from earlier frames. Menu
// changes are applied after the sync of one pass and must survive the next. HighlightRig drives
// two knobs with the pointer and counts ring vertices.
const auto& table() {
    static const auto t = gyrastel::link_table();
    return t;
}

std::uint32_t row_link(std::size_t row) {
    return table()[row].link;
}

// The parameter names of each row: "{stem} L", "{stem} R", "{link}".
struct RowNames {
    // Entries match the table by position, so a row inserted there needs its names at the same
    // index here. A missing entry at the end would be a null pointer, which must not reach the
    // std::string built from it.
    const char* left_right_stem;
    const char* link;
};
// clang-format off
const RowNames k_names[gyrastel::k_link_row_count] = {
    {"Input Gain", "Link Input Gain"}, {"Filter Function", "Link Filter Func"},
    {"Filter Response", "Link Filter Resp"}, {"Filter Freq", "Link Filter Freq"},
    {"Filter Note", "Link Filter Note"}, {"RMS Time", "Link RMS Time"},
    {"Feed Mix", "Link Feed Mix"}, {"Threshold", "Link Threshold"},
    {"Gain Computer Input", "Link GC Input"}, {"Upward Downward", "Link Up/Down"},
    {"Ratio", "Link Ratio"}, {"Ratio Polarity", "Link Ratio Pol"},
    {"Expand Compress", "Link Exp/Comp"}, {"Soft Knee", "Link Knee dB"},
    {"Knee Mode", "Link Knee Mode"}, {"Auto Knee Smooth", "Link Auto Knee"},
    {"Attack", "Link Attack"}, {"Attack Mode", "Link Attack Mode"},
    {"Release", "Link Release"}, {"Release Mode", "Link Release Mode"},
    {"Auto Attack", "Link Auto Attack"}, {"Auto Release", "Link Auto Release"},
    {"Output Gain", "Link Output Gain"}, {"Output Gain Mode", "Link Out Gain Mode"},
    {"Stereo Mode", "Link Stereo CV"}, {"Warm Gain", "Link Warm Gain"},
    {"Warm Mode", "Link Warm Mode"}, {"Warm Blend", "Link Warm Blend"},
    {"Diff Mix", "Link Diff Mix"}, {"Diff Mix Mode", "Link Diff Mode"},
    {"Wet Gain", "Link Wet Gain"}, {"Feedback Delay Mode", "Link Feedback Delay Mode"},
    {"Feedback Auto Mod", "Link Feedback Auto Mod"}, {"Feedback Delay Sync", "Link Feedback Delay Sync"},
    {"Feedback Delay Sync Mode", "Link Feedback Delay Sync Mode"},
    {"Feedback Division", "Link Feedback Delay Time Div"},
    {"Feedback Delay Pitch", "Link Feedback Delay Pitch Note"},
    {"Feedback Delay Time", "Link Feedback Delay Time ms"},
    {"Feedback Pitch Shift", "Link Feedback Delay Pitch Shift"},
    {"Filter Freq Mod Mode", "Link Filter Freq Mod Mode"},
    {"Filter Freq Mod", "Link Filter Freq Mod Amount"},
};
// clang-format on

TEST(LinkTable, EveryRowNamesItsParametersAndEveryIdIsInOneRow) {
    const gyrastel::GyrastelParams params;
    std::set<std::uint32_t> seen;
    for (std::size_t i = 0; i < table().size(); ++i) {
        const auto& row = table()[i];
        const std::string stem = k_names[i].left_right_stem;
        // Three ids per row go through the same checks. The set spans all rows, so an id used
        // twice is caught whether it repeats within a row or in another one.
        for (const auto& [id, name] :
             {std::pair{row.left, stem + " L"}, std::pair{row.right, stem + " R"},
              std::pair{row.link, std::string(k_names[i].link)}}) {
            const auto ref = params.find(id);
            // Must stop the test here, since the next line reads through ref.
            ASSERT_TRUE(ref.has_value()) << row.name;
            EXPECT_EQ(ref->info().name, name) << "row " << i + 1;
            EXPECT_TRUE(seen.insert(id).second) << name << " is in two rows";
        }
    }
    EXPECT_EQ(params.find(gyrastel::k_stereo_link_mode_id)->info().name, "Stereo Link");
    // Spot checks with zero-based indexes: the row at 35 is the one the failure message above
    // calls row 36.
    EXPECT_EQ(table()[35].name, "Feedback Division");
    EXPECT_EQ(table()[40].group, "Filter Mod");
}

struct ModeCase {
    double normalized;
    LinkMode mode;
};
class LinkModeFromParameter : public ::testing::TestWithParam<ModeCase> {};
TEST_P(LinkModeFromParameter, MapsTheVariant) {
    EXPECT_EQ(gyrastel::link_mode_from_normalized(GetParam().normalized), GetParam().mode);
}
// The three variants sit at 0, 0.5 and 1. Values a host should not send still have to give a mode:
// NaN falls back to linked, and 7.0 ends at the last variant.
INSTANTIATE_TEST_SUITE_P(Values, LinkModeFromParameter,
                         ::testing::Values(ModeCase{0.0, LinkMode::linked},
                                           ModeCase{0.5, LinkMode::adjustable},
                                           ModeCase{1.0, LinkMode::unlinked},
                                           ModeCase{std::nan(""), LinkMode::linked},
                                           ModeCase{7.0, LinkMode::unlinked}));

// A GUI context running only sync_linked_params each pass, in the mode the
// "Stereo Link" parameter holds, as the editor does at the start of a frame.
struct SyncRig {
    // The callback uses host and both hooks through this. Members are built in declaration order
    // and destroyed in reverse, so driver has to stay the last member for the callback to find the
    // others alive.
    SyncRig()
        : driver([this](quelm_gui::Ui& ui) {
              if (before_sync) before_sync(ui);
              velmora_gui::sync_linked_params(
                  table(),
                  gyrastel::link_mode_from_normalized(
                      host.ctx->normalized(gyrastel::k_stereo_link_mode_id)),
                  ui, *host.ctx);
              if (after_sync) after_sync(ui);
          }) {}
    void frame() { driver.single({}); }
    // Links exactly `rows`.
    void set_pattern(const std::vector<std::size_t>& rows) {
        // Clearing all rows first makes the result independent of the previous pattern. The mode
        // is not touched: in linked or unlinked mode the next sync overrides what is set here, so
        // tests choose adjustable mode to keep a partial pattern.
        for (std::size_t i = 0; i < table().size(); ++i) host.set(row_link(i), 0.0);
        for (const auto r : rows) host.set(row_link(r), 1.0);
    }
    // The two sides of one row, normalized.
    void set_sides(const velmora_gui::LinkRow& row, double left, double right) {
        host.set(row.left, left);
        host.set(row.right, right);
    }
    std::set<std::size_t> pattern() const {
        std::set<std::size_t> on;
        for (std::size_t i = 0; i < table().size(); ++i) {
            if (host.value(row_link(i)) > 0.5) on.insert(i);
        }
        return on;
    }
    // Relies on the enumerators counting 0, 1, 2 as linked, adjustable, unlinked: adjustable gives
    // 1 / 2 = 0.5, the value LinkModeFromParameter maps back to it.
    void set_mode(LinkMode m) {
        host.set(gyrastel::k_stereo_link_mode_id, static_cast<double>(m) / 2.0);
    }
    TestHost host;
    std::function<void(quelm_gui::Ui&)> before_sync;
    std::function<void(quelm_gui::Ui&)> after_sync;
    Driver driver;
};

TEST(SyncLinkedParams, TheFirstFrameOnlyRecords) {
    TestHost host;
    host.set(table()[0].left, 0.9);  // a linked row with differing sides
    host.set(gyrastel::k_stereo_link_mode_id, 0.5);
    host.set(row_link(3), 0.0);
    // The mode is passed in directly, so the sync does not depend on how the parameter is decoded.
    // Row 0 differs between its sides and row 3 is off, which gives the sync something to correct
    // if it wrongly acted without an earlier frame to compare with.
    Driver d([&](quelm_gui::Ui& ui) {
        velmora_gui::sync_linked_params(table(), LinkMode::adjustable, ui, *host.ctx);
    });
    EXPECT_TRUE(host.calls.empty());
}

struct FollowCase {
    const char* name;
    double left_move;
    double right_move;
    bool linked;
    double expect_left;
    double expect_right;
};

class SyncFollow : public ::testing::TestWithParam<FollowCase> {};

TEST_P(SyncFollow, ALinkedRowMirrorsASideThatMovedAlone) {
    const auto c = GetParam();
    SyncRig rig;
    const auto& row = table()[7];  // Threshold
    rig.host.set(row.link, c.linked ? 1.0 : 0.0);
    // In linked mode the sync would switch this row's link on again, and the case would no longer
    // test an unlinked row.
    if (!c.linked) rig.set_mode(LinkMode::adjustable);
    // The frames after this make 0.5 on both sides the recorded state. Without them the moved
    // values would be the first ones seen, and there would be no move to mirror.
    rig.set_sides(row, 0.5, 0.5);
    rig.frame();
    rig.frame();
    rig.set_sides(row, 0.5 + c.left_move, 0.5 + c.right_move);
    rig.frame();
    EXPECT_NEAR(rig.host.value(row.left), c.expect_left, 1e-7) << c.name;
    EXPECT_NEAR(rig.host.value(row.right), c.expect_right, 1e-7) << c.name;
}

// A step of 1e-5 is followed and one of 1e-7 is not, so the smallest change that counts lies
// between them. When both sides change in one frame, 0.5 to 0.6 and 0.5 to 0.8, neither is copied.
// The last argument builds test names, in which gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncFollow,
    ::testing::Values(FollowCase{"left by 1e-5 moves the right", 1e-5, 0, true, 0.50001, 0.50001},
                      FollowCase{"left by 1e-7 does not", 1e-7, 0, true, 0.5000001, 0.5},
                      FollowCase{"the right moves the left", 0, -0.2, true, 0.3, 0.3},
                      FollowCase{"both moved stay as loaded", 0.1, 0.3, true, 0.6, 0.8},
                      FollowCase{"unlinked rows are left alone", 0.2, 0, false, 0.7, 0.5}),
    [](const auto& p) { return case_name(p.param.name); });

TEST(SyncLinkedParams, LinkedAndUnlinkedModesSetEveryRowAndLinkedCopiesLeftToRight) {
    SyncRig rig;
    rig.set_mode(LinkMode::unlinked);
    rig.frame();
    rig.frame();
    EXPECT_TRUE(rig.pattern().empty());
    // The differing sides are written just before the mode changes, with no frame between, so one
    // sync sees both. It must switch on each link and also copy left over right: 0.8 replaces 0.2.
    rig.set_sides(table()[10], 0.8, 0.2);
    rig.set_mode(LinkMode::linked);
    rig.frame();
    EXPECT_EQ(rig.pattern().size(), table().size());
    EXPECT_NEAR(rig.host.value(table()[10].right), 0.8, 1e-7);
}

TEST(SyncLinkedParams, ARowLinkedFromOutsideTakesItsLeftValue) {
    SyncRig rig;
    rig.set_mode(LinkMode::adjustable);
    rig.set_pattern({0, 2});
    rig.frame();
    // Row 5 is still unlinked, so the next frame records 0.9 and 0.1 without copying. Only the
    // link then changes, which shows that the switch from off to on, and not a moved side, causes
    // the copy.
    rig.set_sides(table()[5], 0.9, 0.1);
    rig.frame();
    rig.host.set(row_link(5), 1.0);
    rig.frame();
    EXPECT_NEAR(rig.host.value(table()[5].right), 0.9, 1e-7);
}

TEST(SyncLinkedParams, LinkedAndBackToAdjustableRestoresTheRememberedPattern) {
    SyncRig rig;
    rig.set_mode(LinkMode::adjustable);
    rig.set_pattern({0, 2});
    rig.frame();
    rig.frame();
    // Linked mode overwrites the link parameters themselves, so after this frame the pattern {0,
    // 2} exists only in what the sync remembers.
    rig.set_mode(LinkMode::linked);
    rig.frame();
    EXPECT_EQ(rig.pattern().size(), table().size());
    rig.set_mode(LinkMode::adjustable);
    rig.frame();
    EXPECT_EQ(rig.pattern(), (std::set<std::size_t>{0, 2}));
    // All or none linked in adjustable mode keeps the last partial pattern.
    rig.set_pattern({});
    // This frame shows the sync an empty pattern in adjustable mode. If it were remembered, the
    // return from unlinked below would restore nothing instead of {0, 2}.
    rig.frame();
    rig.set_mode(LinkMode::unlinked);
    rig.frame();
    rig.set_mode(LinkMode::adjustable);
    rig.frame();
    EXPECT_EQ(rig.pattern(), (std::set<std::size_t>{0, 2}));
}

TEST(SyncLinkedParams, AnExplicitUnlinkOfOneRowSticksOnTheNextFrame) {
    // A stale remembered pattern {0, 2} from before the switch to Linked
    // must not come back when the menu unlinks one row (which makes the mode
    // Adjustable).
    SyncRig rig;
    rig.set_mode(LinkMode::adjustable);
    rig.set_pattern({0, 2});
    rig.frame();
    rig.set_mode(LinkMode::linked);
    rig.frame();
    // The hook stays installed for the later frames, so the flag limits the toggle to one call.
    bool untick = true;
    // As a menu change comes after the sync of its pass, the following frame is the first in which
    // the sync meets the new mode and the cleared link together.
    rig.after_sync = [&](quelm_gui::Ui& ui) {
        if (!untick) return;
        untick = false;
        velmora_gui::apply_link_toggle(ui, table(), gyrastel::k_stereo_link_mode_id, *rig.host.ctx,
                                       table()[7].left, false, false);
    };
    rig.frame();
    EXPECT_NEAR(rig.host.value(gyrastel::k_stereo_link_mode_id), 0.5, 1e-9);
    // Several frames, so that a late return of the old pattern would show as well.
    for (int i = 0; i < 3; ++i) rig.frame();
    auto expect = std::set<std::size_t>{};
    for (std::size_t i = 0; i < table().size(); ++i) {
        if (i != 7) expect.insert(i);
    }
    EXPECT_EQ(rig.pattern(), expect);
}

TEST(SyncLinkedParams, APresetLoadedInAdjustableModeKeepsItsPattern) {
    SyncRig rig;
    rig.set_mode(LinkMode::adjustable);
    rig.set_pattern({0, 2});
    rig.frame();
    rig.set_mode(LinkMode::linked);
    rig.frame();
    // The preset: Adjustable with its own pattern and differing sides on a
    // continuous row (Threshold).
    rig.set_mode(LinkMode::adjustable);
    // Mode, links and sides all change before the next frame. The links differ from the fully
    // linked state, and that must tell the sync to keep them, whereas a change of mode alone
    // brings {0, 2} back. Row 7 was linked before and stays so; both its sides are written, so 0.3
    // and 0.6 remain apart.
    rig.set_pattern({1, 5, 7});
    rig.set_sides(table()[7], 0.3, 0.6);
    rig.frame();
    rig.frame();
    EXPECT_EQ(rig.pattern(), (std::set<std::size_t>{1, 5, 7}));
    EXPECT_NEAR(rig.host.value(table()[7].right), 0.6, 1e-7) << "both sides as loaded";
}

// start_pattern is the set of linked rows before the toggle, link the state asked for, and
// from_right the side whose menu is used. expect_mode is the normalized mode parameter: 0 linked,
// 0.5 adjustable, 1 unlinked.
struct ToggleCase {
    const char* name;
    std::vector<std::size_t> start_pattern;
    std::size_t row;
    bool link;
    bool from_right;
    double expect_mode;
};

class LinkToggle : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(LinkToggle, CopiesTheMenusSideAndSetsTheGlobalMode) {
    const auto c = GetParam();
    SyncRig rig;
    rig.set_mode(LinkMode::adjustable);
    rig.set_pattern(c.start_pattern);
    const auto& row = table()[c.row];
    rig.set_sides(row, 0.2, 0.7);
    rig.frame();
    // Drops what the setup frame recorded, so the gesture checks below judge only the frame with
    // the toggle.
    rig.host.calls.clear();
    bool once = true;
    rig.after_sync = [&](quelm_gui::Ui& ui) {
        if (!once) return;
        once = false;
        velmora_gui::apply_link_toggle(ui, table(), gyrastel::k_stereo_link_mode_id, *rig.host.ctx,
                                       c.from_right ? row.right : row.left, c.link, c.from_right);
    };
    rig.frame();
    EXPECT_NEAR(rig.host.value(gyrastel::k_stereo_link_mode_id), c.expect_mode, 1e-9) << c.name;
    EXPECT_EQ(rig.host.value(row.link) > 0.5, c.link);
    if (c.link) {
        // The side the menu was opened on wins: 0.7 from the right, 0.2 from the left. Unlinking
        // promises no copy, so the sides are compared only when linking.
        const double v = c.from_right ? 0.7 : 0.2;
        EXPECT_NEAR(rig.host.value(row.left), v, 1e-6);
        EXPECT_NEAR(rig.host.value(row.right), v, 1e-6);
    }
    // Linking can write the link, the opposite side and the global mode, so the gestures of each
    // of these ids are checked.
    for (const auto id : {row.link, row.left, row.right, gyrastel::k_stereo_link_mode_id}) {
        EXPECT_TRUE(rig.host.gestures_are_whole(id));
    }
    // The hook does nothing now. This sync sees the toggled link for the first time and must not
    // revert it.
    rig.frame();
    EXPECT_EQ(rig.host.value(row.link) > 0.5, c.link) << "the change sticks";
}

// Gives the pattern in which one row is missing, so that linking this row completes the table. A
// skip beyond the last row leaves nothing out.
std::vector<std::size_t> all_but(std::size_t skip) {
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < gyrastel::k_link_row_count; ++i) {
        if (i != skip) v.push_back(i);
    }
    return v;
}

// The mode follows from the count of linked rows after the change. Row 3 linked alone or beside
// row 1 is a partial pattern, 0.5. Row 10 added to the others links all, 0.0. Row 12 removed from
// {12} leaves none, 1.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkToggle,
    ::testing::Values(
        ToggleCase{"linking from the right copies right to left", {}, 3, true, true, 0.5},
        ToggleCase{"linking from the left copies left to right", {1}, 3, true, false, 0.5},
        ToggleCase{"the last unlinked row linked makes Linked", all_but(10), 10, true, true, 0.0},
        ToggleCase{"the last linked row unlinked makes Unlinked", {12}, 12, false, false, 1.0}),
    [](const auto& p) { return case_name(p.param.name); });

TEST(TableStereoLink, PartnersOnlyBetweenTheSidesOfALinkedRow) {
    TestHost host;
    const gyrastel::GyrastelStereoLink link;
    quelm_gui::GuiContext gui;
    std::optional<std::uint32_t> l, r, of_link, unknown;
    bool linked_link_id = false;
    const auto& row = table()[16];
    quelm_gui::RawInput in;
    in.screen_rect = {{0, 0}, {10, 10}};
    // Row 16 is queried without setting its link first, so this relies on links being on by
    // default. The results go to outer variables because ui is only available inside the pass.
    gui.run(in, [&](quelm_gui::Ui& ui) {
        l = link.partner(ui, *host.ctx, row.left);
        r = link.partner(ui, *host.ctx, row.right);
        // A link id belongs to the row but is neither of its sides: it has no partner, yet
        // is_linked reports the row's state for it.
        of_link = link.partner(ui, *host.ctx, row.link);
        unknown = link.partner(ui, *host.ctx, 0x123456);
        linked_link_id = link.is_linked(ui, *host.ctx, row.link);
    });
    EXPECT_EQ(l, row.right);
    EXPECT_EQ(r, row.left);
    EXPECT_FALSE(of_link.has_value());
    EXPECT_FALSE(unknown.has_value());
    EXPECT_TRUE(linked_link_id);
    // The same link object must notice the change in the host: the partner is looked up from
    // current values and not kept from the first pass.
    host.set(row.link, 0.0);
    gui.run(in, [&](quelm_gui::Ui& ui) { l = link.partner(ui, *host.ctx, row.left); });
    EXPECT_FALSE(l.has_value());
}

// Two knobs of one row (left at x 0, right at x 100) with the highlight
// registry around them; counts the ring colour's vertices in the output.
struct HighlightRig {
    // begin_frame comes before the knobs and paint_highlights after both, because hovering the
    // left knob also rings the right one, which is shown later. Both knobs receive the same link,
    // through which they find each other. Host and link are declared before driver, whose callback
    // uses them.
    HighlightRig()
        : driver([this](quelm_gui::Ui& ui) {
              velmora_gui::StereoLinkRegistry::begin_frame(ui);
              ui.horizontal([&](quelm_gui::Ui& row) {
                  velmora_gui::Knob::show(row, *host.ctx, table()[0].left, std::nullopt,
                                          std::nullopt, std::nullopt, "L", &link);
                  row.add_space(22.0f);
                  velmora_gui::Knob::show(row, *host.ctx, table()[0].right, std::nullopt,
                                          std::nullopt, std::nullopt, "R", &link);
              });
              velmora_gui::StereoLinkRegistry::paint_highlights(ui);
          }) {}
    // Ring vertices left of x 70 and right of x 100.
    std::pair<int, int> rings(quelm_gui::FullOutput out) {
        const auto prims = driver.ctx.tessellate(std::move(out.shapes), 1.0f);
        const std::uint32_t cyan = quelm_gui::pack_color(quelm_gui::Color32::from_rgb(0, 220, 255));
        int left = 0, right = 0;
        for (const auto& list : prims.lists) {
            for (const auto& v : list.vertices) {
                // Only an exact match of the packed colour counts, so blended edge vertices are
                // ignored. A vertex at x 30 adds one to left and one at x 130 adds one to right,
                // while one at x 80 picks right but adds zero.
                if (v.color != cyan) continue;
                (v.x < 70 ? left : right) += v.x < 70 || v.x > 100;
            }
        }
        return {left, right};
    }
    TestHost host;
    gyrastel::GyrastelStereoLink link;
    Driver driver;
};

TEST(StereoLinkRegistry, HoverRingsTheControlAndItsLinkedPartner) {
    for (const bool linked : {true, false}) {
        HighlightRig rig;
        rig.host.set(table()[0].link, linked ? 1.0 : 0.0);
        // The point lies on the left knob, so a ring on the right can only come from the link.
        rig.driver.move({35, 33});
        const auto [left, right] = rig.rings(rig.driver.pass({}));
        EXPECT_GT(left, 0) << "the hovered knob's own ring";
        EXPECT_EQ(right > 0, linked) << (linked ? "linked" : "unlinked");
    }
}

TEST(StereoLinkRegistry, WhileDraggingTheRingsStayOnTheDraggedControl) {
    HighlightRig rig;
    rig.driver.move({35, 33});
    rig.driver.press({35, 33});
    rig.driver.move({35, 10});
    // The pointer is over neither knob now, so rings that remain must come from the drag itself.
    // The right one also needs row 0 linked, which is left at its default.
    rig.driver.move({135, 200});  // over the right knob's column, far below: off both
    const auto [left, right] = rig.rings(rig.driver.pass({}));
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    rig.driver.release({135, 200});
    const auto after = rig.rings(rig.driver.pass({}));
    EXPECT_EQ(after.first + after.second, 0) << "nothing under the pointer after the drag";
}

TEST(LinkMenu, ASecondaryClickOpensItAndItsCheckboxUnlinksTheRow) {
    HighlightRig rig;
    const Vec2 at{35, 33};
    rig.driver.click(at, quelm_gui::PointerButton::secondary);
    // The popup opens at the pointer: padding 8, the name (14), "Group: Input"
    // (10) and the separator (6) with 3 points between items, then the box.
    const Vec2 box = at + Vec2{8 + 8, 8 + 14 + 3 + 10 + 3 + 6 + 3 + 8};
    // The offsets add up to 16 across and 55 down, so the click lands at (51, 88). A change to the
    // popup's padding, text heights or spacing moves the checkbox away from this point.
    rig.driver.click(box);
    EXPECT_LT(rig.host.value(table()[0].link), 0.5);
    // The test starts with all rows linked; with one of them unlinked the mode has to become
    // adjustable.
    EXPECT_NEAR(rig.host.value(gyrastel::k_stereo_link_mode_id), 0.5, 1e-9);
    EXPECT_TRUE(rig.host.gestures_are_whole(table()[0].link));
}

}  // namespace
