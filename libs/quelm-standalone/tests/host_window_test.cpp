// The host window's handler without a toolkit: the size limits it installs,
// the resize events and requests it applies, and when it re-reads the
// editor's answers.

#include "host_window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qs = quelm_standalone;
using quelm_core::AspectRatio;
using quelm_core::EditorSize;

namespace {

// An editor whose answers a test sets; it records what the host asks.
class ScriptedEditor final : public quelm_core::Editor {
public:
    EditorSize current{800, 500};
    bool resizable = true;
    bool maximizable = false;
    EditorSize min{400, 250};
    EditorSize max{1600, 1000};
    std::optional<AspectRatio> aspect = AspectRatio{8, 5};
    // When set, set_size answers true but keeps this size (an editor that
    // snaps to its own steps).
    std::optional<EditorSize> snap;
    std::vector<EditorSize> set_sizes;
    bool* closed_flag = nullptr;

    EditorSize size() const override { return current; }
    void open(const quelm_core::ParentWindow&, const quelm_core::EditorContext&) override {}
    void close() override {
        if (closed_flag) *closed_flag = true;
    }
    void idle() override {}
    bool set_size(std::uint32_t w, std::uint32_t h) override {
        set_sizes.push_back({w, h});
        if (w == 0 || h == 0) return false;
        current = snap ? *snap : EditorSize{w, h};
        return true;
    }
    bool can_resize() const override { return resizable; }
    bool can_maximize() const override { return maximizable; }
    EditorSize min_size() const override { return min; }
    EditorSize max_size() const override { return max; }
    std::optional<EditorSize> size_hint() const override { return std::nullopt; }
    std::optional<AspectRatio> aspect_ratio() const override { return aspect; }
    bool extra_flag() const override { return false; }
    void set_scale(double) override {}
    void set_standalone(bool) override {}
    void state_changed() override {}
    std::optional<quelm_core::EditorImage> screenshot() override { return std::nullopt; }
};

class RecordingShell final : public qs::HostWindowShell {
public:
    std::vector<EditorSize> resizes;
    std::vector<qs::WindowSizeLimits> limits;
    void resize_client(std::uint32_t w, std::uint32_t h) override { resizes.push_back({w, h}); }
    void apply_limits(const qs::WindowSizeLimits& l) override { limits.push_back(l); }
};

struct WindowFixture : testing::Test {
    RecordingShell shell;
    ScriptedEditor* editor = nullptr;
    std::shared_ptr<qs::ResizeRequestCell> cell = std::make_shared<qs::ResizeRequestCell>(0);
    std::shared_ptr<std::atomic<std::uint8_t>> midi_stop =
        std::make_shared<std::atomic<std::uint8_t>>(0);

    std::unique_ptr<qs::HostWindow> make(std::unique_ptr<ScriptedEditor> e = nullptr) {
        if (!e) e = std::make_unique<ScriptedEditor>();
        editor = e.get();
        qs::HostKeyServices keys;
        keys.transport = std::make_shared<qs::TransportState>();
        keys.event_queue = std::make_shared<qs::EventQueue>();
        keys.output_enabled = std::make_shared<std::atomic<std::uint8_t>>(1);
        keys.computer_keyboard = std::make_shared<std::uint8_t>(0);
        return std::make_unique<qs::HostWindow>(shell, std::move(e), cell,
                                                qs::HostKeyboard(std::move(keys)), midi_stop);
    }
};

TEST(WindowSizeLimits, FromTheEditorsAnswers) {
    ScriptedEditor e;
    EXPECT_EQ(qs::size_limits_of(e), (qs::WindowSizeLimits{1, 8, 5, 400, 250, 1600, 1000}));
    e.aspect = std::nullopt;
    EXPECT_EQ(qs::size_limits_of(e), (qs::WindowSizeLimits{0, 0, 0, 400, 250, 1600, 1000}));
    e.aspect = AspectRatio{0, 5};  // a zero term is no ratio
    EXPECT_EQ(qs::size_limits_of(e).aspect_present, 0u);
    // A fixed editor is held at its size, without aspect.
    e.resizable = false;
    e.aspect = AspectRatio{8, 5};
    EXPECT_EQ(qs::size_limits_of(e), (qs::WindowSizeLimits{0, 0, 0, 800, 500, 800, 500}));
}

TEST(WindowSizeLimits, PhysicalAtTheSystemScale) {
    struct Case {
        qs::WindowSizeLimits limits;
        double scale;
        std::int32_t min_w, min_h;
        std::optional<std::int32_t> max_w, max_h;
    };
    const Case cases[] = {
        // 144 DPI: a minimum of 761 x 488 is 1142 x 732 physical pixels.
        {{1, 1521, 975, 761, 488, qs::k_no_maximum, qs::k_no_maximum}, 1.5, 1142, 732, {}, {}},
        {{0, 0, 0, 400, 250, 1600, 1000}, 1.0, 400, 250, 1600, 1000},
        {{0, 0, 0, 3, 5, 7, 9}, 1.25, 4, 6, 9, 11},                // halves away from zero
        {{0, 0, 0, 500, 500, 100, 100}, 1.0, 500, 500, 500, 500},  // max below min is raised
        {{0, 0, 0, 0xFFFFFFFEu, 1, 0xFFFFFFFEu, 2}, 2.0, INT32_MAX, 2, INT32_MAX, 4},
    };
    for (const Case& c : cases) {
        const qs::PhysicalLimits p = qs::physical_limits(c.limits, c.scale);
        EXPECT_EQ(p.min_width, c.min_w);
        EXPECT_EQ(p.min_height, c.min_h);
        EXPECT_EQ(p.max_width, c.max_w);
        EXPECT_EQ(p.max_height, c.max_h);
        EXPECT_EQ(p.aspect.has_value(), c.limits.aspect_present != 0);
    }
    EXPECT_EQ(qs::scale_to_physical(std::numeric_limits<double>::quiet_NaN(), 1.0), 0);
    EXPECT_EQ(qs::scale_to_physical(-1e12, 1.0), INT32_MIN);
}

TEST_F(WindowFixture, ResizeEventsUpdateTheEditor) {
    struct Case {
        std::uint32_t pw, ph;
        double scale;
        EditorSize want_size;
        bool editor_told;
    };
    const Case cases[] = {
        {1200, 750, 1.5, {800, 500}, false},  // the size it already has
        {1000, 600, 1.0, {1000, 600}, true},
        {0, 600, 1.0, {1000, 600}, false},  // a zero side changes nothing
        {901, 601, 2.0, {451, 301}, true},  // 450.5 and 300.5 round away from zero
        {640, 400, 0.0, {640, 400}, true},  // no scale: physical as is
    };
    auto w = make();
    for (const Case& c : cases) {
        const std::size_t told = editor->set_sizes.size();
        w->on_resized(c.pw, c.ph, c.scale);
        EXPECT_EQ(w->size(), c.want_size) << c.pw << "x" << c.ph;
        EXPECT_EQ(editor->set_sizes.size() - told, c.editor_told ? 1u : 0u);
        EXPECT_TRUE(shell.resizes.empty());
    }
}

TEST_F(WindowFixture, TheEditorsOwnSizeWinsAfterAResize) {
    auto w = make();
    editor->snap = EditorSize{960, 600};
    w->on_resized(1000, 610, 1.0);
    EXPECT_EQ(w->size(), (EditorSize{960, 600}));
    ASSERT_EQ(shell.resizes.size(), 1u);
    EXPECT_EQ(shell.resizes[0], (EditorSize{960, 600}));
}

TEST_F(WindowFixture, RequestsAreTakenOnTheNextFrame) {
    auto w = make();
    cell->store(qs::pack_resize_request(1000, 625));
    EXPECT_TRUE(shell.resizes.empty());
    w->on_frame();
    EXPECT_EQ(cell->load(), 0u);
    ASSERT_EQ(shell.resizes.size(), 1u);
    EXPECT_EQ(shell.resizes[0], (EditorSize{1000, 625}));
    EXPECT_EQ(w->size(), (EditorSize{1000, 625}));
    EXPECT_EQ(editor->set_sizes.back(), (EditorSize{1000, 625}));
    // A request for the stored size is taken and dropped; so is a zero side.
    for (const std::uint64_t r : {qs::pack_resize_request(1000, 625), qs::pack_resize_request(0, 5),
                                  qs::pack_resize_request(5, 0)}) {
        cell->store(r);
        w->on_frame();
        EXPECT_EQ(cell->load(), 0u);
        EXPECT_EQ(shell.resizes.size(), 1u);
    }
    w->on_frame();  // nothing pending
    EXPECT_EQ(shell.resizes.size(), 1u);
}

TEST_F(WindowFixture, LimitsFollowTheEditorsAnswers) {
    auto w = make();
    ASSERT_EQ(shell.limits.size(), 1u);
    EXPECT_EQ(shell.limits[0], (qs::WindowSizeLimits{1, 8, 5, 400, 250, 1600, 1000}));
    // Unchanged answers are not installed again.
    w->on_resized(1000, 625, 1.0);
    EXPECT_EQ(shell.limits.size(), 1u);
    // A compact view: new aspect and minimum, then its size is requested;
    // the new limits are in place before the window resizes.
    editor->aspect = AspectRatio{1521, 675};
    editor->min = {380, 168};
    cell->store(qs::pack_resize_request(1521, 675));
    w->on_frame();
    // Until the window has answered the request the aspect is held back, so
    // a window manager cannot fit the old size to the new ratio instead.
    ASSERT_EQ(shell.limits.size(), 2u);
    EXPECT_EQ(shell.limits[1], (qs::WindowSizeLimits{0, 0, 0, 380, 168, 1600, 1000}));
    EXPECT_EQ(shell.resizes.back(), (EditorSize{1521, 675}));
    w->on_resized(1000, 625, 1.0);  // a layout pass at the old size
    EXPECT_EQ(shell.limits.size(), 2u);
    w->on_resized(1521, 675, 1.0);
    ASSERT_EQ(shell.limits.size(), 3u);
    EXPECT_EQ(shell.limits[2], (qs::WindowSizeLimits{1, 1521, 675, 380, 168, 1600, 1000}));
    // Answers that change with a resize are picked up by the resize.
    editor->max = {3042, 1350};
    w->on_resized(1600, 710, 1.0);
    ASSERT_EQ(shell.limits.size(), 4u);
    EXPECT_EQ(shell.limits[3].max_width, 3042u);
}

TEST_F(WindowFixture, ReleasingTheHandlerClosesTheEditorAndEndsMidi) {
    bool closed = false;
    auto w = make();
    editor->closed_flag = &closed;
    w->close_editor();
    EXPECT_TRUE(closed);
    closed = false;
    w->close_editor();  // once only
    EXPECT_FALSE(closed);
    EXPECT_EQ(midi_stop->load(), 0);
    w.reset();
    EXPECT_EQ(midi_stop->load(), 1);
}

}  // namespace
