// The framework editor: its sixteen operations, the scale cell, the limits
// and ids it hands its window, the default theme, and its screenshot.

#include <quelm-imvex/editor.hpp>
#include <quelm-imvex/font.hpp>
#include <quelm-imvex/theme.hpp>

#include "test_support.hpp"
#include "test_ui.hpp"

#include <quelm-gui/gui_context.hpp>

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace quelm_imvex_test;
using quelm_core::EditorSize;
using quelm_imvex::ImvexEditor;

// Draws nothing and counts the calls the editor forwards, so a test can tell a call that reached
// the UI from one the editor held back, as state_changed is before open.
class CountingUi final : public quelm_imvex::EditorUi {
public:
    int opened_calls = 0;
    int state_changed_calls = 0;
    void ui(quelm_gui::Ui&, const quelm_core::EditorContext&) override {}
    void opened(const quelm_core::EditorContext&) override { ++opened_calls; }
    void state_changed(const quelm_core::EditorContext&) override { ++state_changed_calls; }
};

struct Fixture {
    std::shared_ptr<gyrastel::GyrastelParams> params = std::make_shared<gyrastel::GyrastelParams>();
    // Not owning: it points into the UI held by the guard, so it stays valid only while some copy
    // of the shared ui is alive.
    CountingUi* counting = nullptr;
    quelm_imvex::SharedEditorUi ui;
    Fixture() {
        auto u = std::make_unique<CountingUi>();
        // The raw pointer is taken before the move, because moving a unique_ptr leaves it null.
        counting = u.get();
        ui = std::make_shared<quelm_imvex::GuardedEditorUi>(std::move(u));
    }
    // Builds the context a host would pass to open: one callback, with 0.5 for any parameter id,
    // and a null second argument. The open test compares callbacks by pointer, so it keeps the
    // context it passed in.
    static quelm_core::EditorContext host_context() {
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        cb->get_param = [](std::uint32_t) { return 0.5; };
        return quelm_core::EditorContext(cb, nullptr);
    }
};

TEST(ImvexEditor, DefaultsAfterConstruction) {
    Fixture f;
    ImvexEditor e(f.ui, f.params, 800, 600);
    EXPECT_EQ(e.size(), (EditorSize{800, 600}));
    EXPECT_EQ(e.min_size(), (EditorSize{1, 1}));
    EXPECT_EQ(e.max_size(), (EditorSize{0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_FALSE(e.aspect_ratio());
    EXPECT_FALSE(e.size_hint());
    EXPECT_FALSE(e.can_resize());
    EXPECT_FALSE(e.can_maximize());
    EXPECT_FALSE(e.extra_flag());
    EXPECT_FALSE(e.standalone());
    // The cell packs a size into 64 bits, width in the upper half and height in the lower. The
    // cast comes before the shift because shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(e.size_cell(), (std::uint64_t{800} << 32) | 600);
    // The test fixes no exact scale before open, only that it is finite and above zero.
    EXPECT_TRUE(std::isfinite(e.scale()) && e.scale() > 0.0);
    e.set_standalone(true);
    EXPECT_TRUE(e.standalone());
}

// A zero on either side refuses the whole call. For 0 x 100 both the size and the cell must still
// say 800 x 600, so a refused call may not leave one of them changed.
TEST(ImvexEditor, SetSizeNeedsBothSides) {
    struct Case {
        std::uint32_t w, h;
        bool ok;
    };
    for (const Case c :
         {Case{0, 100, false}, Case{100, 0, false}, Case{0, 0, false}, Case{1024, 768, true}}) {
        // A new editor for each case, so an accepted size cannot hide what a refused one left
        // behind.
        Fixture f;
        ImvexEditor e(f.ui, f.params, 800, 600);
        EXPECT_EQ(e.set_size(c.w, c.h), c.ok);
        const EditorSize want = c.ok ? EditorSize{c.w, c.h} : EditorSize{800, 600};
        EXPECT_EQ(e.size(), want);
        EXPECT_EQ(e.size_cell(), (std::uint64_t{want.width} << 32) | want.height);
    }
}

TEST(ImvexEditor, SetScaleKeepsThePreviousScaleForBadValues) {
    LogCapture log("quelm_gui::platform");
    Fixture f;
    ImvexEditor e(f.ui, f.params, 800, 600);
    // A starting value of 1.5 tells "kept the previous scale" apart from "fell back to 1.0".
    e.set_scale(1.5);
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        e.set_scale(bad);
        // NaN compares unequal to everything, itself included, so this check would also catch a
        // NaN that had been stored.
        EXPECT_EQ(e.scale(), 1.5);
    }
    // One warning for each refused value, and none for the good 1.5. The number appears in its
    // shortest form, so 0.0 is logged as 0 and -1.0 as -1.
    EXPECT_EQ(
        log.count(
            "warning|EditorScale::set ignored a bad value (0); expected finite, positive f64"),
        1);
    EXPECT_EQ(
        log.count(
            "warning|EditorScale::set ignored a bad value (-1); expected finite, positive f64"),
        1);
    EXPECT_EQ(
        log.count(
            "warning|EditorScale::set ignored a bad value (inf); expected finite, positive f64"),
        1);
    EXPECT_EQ(
        log.count(
            "warning|EditorScale::set ignored a bad value (nan); expected finite, positive f64"),
        1);
}

TEST(ImvexEditor, ScaleFromDpi) {
    struct Case {
        double dpi, scale;
    };
    // 96 dpi is scale 1, so 144 / 96 = 1.5 and 192 / 96 = 2. Zero and negative values give 1.0
    // instead of a scale nothing could be drawn at.
    for (const Case c :
         {Case{144, 1.5}, Case{96, 1.0}, Case{0, 1.0}, Case{-5, 1.0}, Case{192, 2.0}}) {
        // Exact comparison of doubles works here because 1.0, 1.5 and 2.0 have exact binary forms.
        EXPECT_EQ(quelm_gui::scale_from_dpi(c.dpi), c.scale) << c.dpi;
    }
}

TEST(ImvexEditor, OpenStoresTheContextCallsOpenedAndClearsTheCell) {
    Fixture f;
    ImvexEditor e(f.ui, f.params, 800, 600);
    e.state_changed();  // not opened: nothing
    EXPECT_EQ(f.counting->state_changed_calls, 0);
    const auto host = Fixture::host_context();
    e.open(quelm_core::ParentWindow{}, host);
    ASSERT_TRUE(e.context());
    EXPECT_EQ(e.context()->callbacks(), host.callbacks());
    // The context holds the parameters by their base class, so the pointer is cast before the two
    // are compared. The host passed none; the editor put in its own.
    EXPECT_EQ(e.context()->params(), std::static_pointer_cast<quelm_params::Params>(f.params));
    EXPECT_EQ(f.counting->opened_calls, 1);
    // Zero means no size is pending. Construction left 800 x 600 in the cell, so open has to clear
    // it.
    EXPECT_EQ(e.size_cell(), 0u);
    EXPECT_EQ(e.scale(), 1.0);  // a parent of no kind
    // A fatal check, as state_changed below is meant to run with a window open.
    ASSERT_NE(e.window(), nullptr);
    e.state_changed();
    EXPECT_EQ(f.counting->state_changed_calls, 1);
}

TEST(ImvexEditor, ANonResizableEditorOpensWithMinEqualToMaxEqualToItsSize) {
    Fixture f;
    ImvexEditor e(f.ui, f.params, 800, 600);
    // These limits are wider than the size on purpose: while the editor is not resizable, open
    // must pass 800 x 600 as both minimum and maximum instead.
    e.set_min_size({100, 100});
    e.set_max_size({2000, 2000});
    e.open(quelm_core::ParentWindow{}, Fixture::host_context());
    // The window constrains every resize to its limits, 800 x 600 only:
    // the size it already has, so no new size is pending.
    e.window()->window().on_event(quelm_imvex::window_events::Resized{1500, 300, 1.0});
    EXPECT_EQ(e.size_cell(), 0u);
    // The limits go to the window when it opens, so the editor is closed and opened again to pass
    // on the real ones.
    e.close();
    e.set_resizable(true);
    e.open(quelm_core::ParentWindow{}, Fixture::host_context());
    e.window()->window().on_event(quelm_imvex::window_events::Resized{1500, 50, 1.0});
    // At scale 1.0 the event's pixels are logical units: 1500 lies within 100 to 2000 and stays,
    // while 50 is raised to the minimum of 100.
    EXPECT_EQ(e.size_cell(), (std::uint64_t{1500} << 32) | 100);
}

TEST(ImvexEditor, CloseIsIdempotent) {
    Fixture f;
    ImvexEditor e(f.ui, f.params, 800, 600);
    e.open(quelm_core::ParentWindow{}, Fixture::host_context());
    ASSERT_NE(e.window(), nullptr);
    e.close();
    EXPECT_EQ(e.window(), nullptr);
    // The second close finds no window and must change nothing.
    e.close();
    EXPECT_EQ(e.window(), nullptr);
}

TEST(DefaultTheme, HasTheFrameworkColours) {
    const quelm_gui::Visuals v = quelm_imvex::default_theme();
    using quelm_gui::Color32;
    EXPECT_EQ(v.selection.bg_fill, Color32::from_rgba_premultiplied(48, 100, 161, 102));
    EXPECT_EQ(v.widgets.active.bg_fill, Color32::from_rgb(77, 153, 242));
    EXPECT_EQ(v.panel_fill, Color32::from_rgb(31, 31, 36));
    EXPECT_EQ(v.extreme_bg_color, Color32::from_rgb(20, 20, 26));
    EXPECT_EQ(v.widgets.hovered.fg_stroke.width, 1.5f);
    ASSERT_TRUE(v.override_text_color);
    EXPECT_EQ(*v.override_text_color, Color32::from_rgb(230, 230, 235));
}

TEST(EditorFonts, TheEditorsFontComesFirstInBothFamilies) {
    // Four bytes are enough, since no text is laid out. They are static because the font entry
    // refers to this array instead of copying it, as the address check below shows.
    static const std::uint8_t bytes[4] = {1, 2, 3, 4};
    const auto defs = quelm_imvex::editor_font_definitions(bytes);
    using quelm_gui::FontFamily;
    for (const auto& fam : {FontFamily::proportional(), FontFamily::monospace()}) {
        const auto& faces = defs.families.at(fam);
        // With fewer than two faces, front and back would be the same entry and the order would
        // prove nothing.
        ASSERT_GE(faces.size(), 2u);
        EXPECT_EQ(faces.front(), "quelm_default");
        EXPECT_EQ(faces.back(),
                  quelm_gui::k_builtin_font_name);  // the toolkit's own stays as fallback
    }
    const auto& entry = defs.font_data.at("quelm_default");
    EXPECT_EQ(entry.bytes.data(), bytes);
    EXPECT_EQ(entry.index, 0u);
    EXPECT_EQ(entry.tweak.scale, 1.0f);
    EXPECT_EQ(entry.tweak.y_offset, 0.0f);
    // Building twice replaces the entry instead of listing it twice.
    quelm_gui::GuiContext ctx;
    quelm_imvex::build_editor_fonts(ctx, bytes);
    quelm_imvex::build_editor_fonts(ctx, bytes);
    const auto& faces = ctx.fonts().families.at(FontFamily::proportional());
    EXPECT_EQ(std::count(faces.begin(), faces.end(), "quelm_default"), 1);
}

}  // namespace
