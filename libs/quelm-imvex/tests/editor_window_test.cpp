// The editor window's frame loop over a shell and a render backend that
// the test controls: event translation, sizes, the repaint gate, dropped
// input while the GPU is not ready, link filtering, and device-loss
// recovery (the real GPU cannot be made to lose its device on demand).

#include <quelm-imvex/editor_window.hpp>

#include "fake_backend.hpp"
#include "test_support.hpp"

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace quelm_imvex_test;
using namespace quelm_imvex;
namespace we = quelm_imvex::window_events;

// Stands in for the platform window. The test sets what it answers, and focus requests and resizes
// are recorded instead of carried out. The editor window takes it by reference, so it has to
// outlive that window.
struct FakeShell final : WindowShell {
    std::uint64_t native = 0x1234;
    bool focus = false;
    bool shown = true;
    int focus_requests = 0;
    std::vector<std::pair<double, double>> resizes;
    std::uint64_t native_handle() const override { return native; }
    bool has_keyboard_focus() const override { return focus; }
    void request_focus() override { ++focus_requests; }
    void resize(double w, double h) override { resizes.emplace_back(w, h); }
    bool visible() const override { return shown; }
};

// A UI that records what each pass saw and can be told to fail.
class ProbeUi final : public EditorUi {
public:
    int passes = 0;
    int clicks = 0;
    int fail_next = 0;  // passes still to fail
    bool always_fail = false;
    std::vector<quelm_gui::Event> seen;
    std::vector<std::string> urls;
    quelm_gui::Rect screen;
    // Records one pass. The pass is counted before the possible throw, so failed passes count too,
    // but a failing pass leaves the events, clicks and links untouched.
    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext&) override {
        ++passes;
        if (always_fail || fail_next > 0) {
            // Only a positive count goes down, so always_fail can be used alone without driving it
            // below zero.
            if (fail_next > 0) --fail_next;
            throw std::runtime_error("ui exploded");
        }
        screen = root.max_rect();
        for (const auto& e : root.input().events) seen.push_back(e);
        // A clickable square from 0 to 50 at the origin; the click test presses at (20, 20),
        // inside it.
        const auto r =
            root.allocate_rect(quelm_gui::Rect{{0, 0}, {50, 50}}, quelm_gui::Sense::click);
        if (r.clicked) ++clicks;
        for (const auto& u : urls) root.ctx().open_url(u);
        // Cleared after use, so later passes do not ask for the same links again.
        urls.clear();
    }
};

// A window with all its surroundings faked. Members are destroyed in reverse order, so the window,
// declared last, goes first, while the shell and the values its callbacks reach through this still
// exist.
struct Fixture {
    FakeShell shell;
    // Shared with the render threads the factory makes, so it also outlives a rebuild and collects
    // the frames drawn before and after it.
    std::shared_ptr<FakeGpu> gpu = std::make_shared<FakeGpu>();
    ProbeUi* probe = nullptr;
    SharedEditorUi ui;
    // The mailbox for sizes, width in the upper 32 bits and height in the lower. It starts at
    // zero, which means nothing is pending.
    std::shared_ptr<std::atomic<std::uint64_t>> cell =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<quelm_gui::EditorScale> scale = std::make_shared<quelm_gui::EditorScale>(1.0);
    std::vector<std::string> opened_urls;
    double param_value = 0.25;
    int spawns = 0;
    std::unique_ptr<EditorWindow> window;

    Fixture() {
        auto p = std::make_unique<ProbeUi>();
        probe = p.get();
        ui = std::make_shared<GuardedEditorUi>(std::move(p));
    }

    // Returns the settings by value, so a test can change one before it builds the window. The
    // callbacks capture this, so the result must not outlive the fixture.
    EditorWindowConfig config() {
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        cb->get_param = [this](std::uint32_t) { return param_value; };
        EditorWindowConfig c(quelm_core::EditorContext(cb, nullptr));
        c.ui = ui;
        c.size_cell = cell;
        c.scale = scale;
        c.logical_size = {400, 300};
        c.min_size = {200, 100};
        c.max_size = {3042, 1950};
        c.device_lost = std::make_shared<std::atomic<bool>>(false);
        // Ids and values pair up by index. The value 0.25 equals the starting param_value, so the
        // first ticks see no parameter change.
        c.param_ids = {1};
        c.param_values = {0.25};
        // Counting the spawns makes rebuilds visible: 1 after opening, 2 after the first rebuild.
        // The thread gets the window's own loss flag, which is how the two share a device loss.
        c.spawn_render_thread = [this](std::uint64_t, std::uint32_t w, std::uint32_t h,
                                       std::shared_ptr<std::atomic<bool>> lost) {
            ++spawns;
            return RenderThread::spawn_with(fake_factory(gpu), w, h, std::move(lost));
        };
        // Links that pass the window's filter end up here instead of in a browser.
        c.open_url = [this](std::string u) { opened_urls.push_back(std::move(u)); };
        return c;
    }
    EditorWindow& open(std::optional<quelm_core::AspectRatio> aspect = std::nullopt) {
        auto c = config();
        c.aspect = aspect;
        window = std::make_unique<EditorWindow>(shell, std::move(c));
        return *window;
    }
    // Ticks until the render thread is ready and the first pass ran.
    void settle() {
        // The wait runs no frames, it only sleeps, for at most 500 rounds of 1 ms. The thread
        // pointer is tested before ready() because there may be no thread. Running out of rounds
        // is no failure here, so callers check the outcome themselves.
        for (int i = 0; i < 500 && !(window->render_thread() && window->render_thread()->ready());
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Several ticks, so that follow-up passes the toolkit asks for also get their turn.
        for (int i = 0; i < 5; ++i) window->on_frame();
    }
    int drawn() {
        // The render thread works on the same list, so its size is read under the GPU's lock.
        std::lock_guard lk(gpu->m);
        return static_cast<int>(gpu->drawn.size());
    }
};

TEST(KeyFromName, MapsDigitsLettersAndTheNamedKeys) {
    using quelm_gui::Key;
    struct Case {
        const char* name;
        std::optional<Key> key;
    };
    // Letters match in either case. Space and "-" have no key, and a name of two letters such as
    // "ab" is not read as its first letter.
    const Case cases[] = {{"0", Key::num0},
                          {"9", Key::num9},
                          {"a", Key::a},
                          {"Z", Key::z},
                          {"Enter", Key::enter},
                          {"Tab", Key::tab},
                          {"ArrowLeft", Key::arrow_left},
                          {"PageDown", Key::page_down},
                          {"Backspace", Key::backspace},
                          {"Delete", Key::del},
                          {"Escape", Key::escape},
                          {" ", std::nullopt},
                          {"-", std::nullopt},
                          {"Insert", std::nullopt},
                          {"F1", std::nullopt},
                          {"ab", std::nullopt},
                          {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(key_from_name(c.name), c.key) << c.name;
}

TEST(OpenableUrl, TrimsAndFilters) {
    struct Case {
        const char* text;
        std::optional<std::string> url;
    };
    // Trimming comes before the check for blanks: the outer spaces of the first case are accepted,
    // while the same character inside an address refuses it.
    const Case cases[] = {
        {"  https://example.org/a \t", "https://example.org/a"},
        {"http://x", "http://x"},
        {"http://", std::nullopt},  // 7 bytes: nothing after the scheme
        {"https://", std::nullopt},
        {"ftp://example.org", std::nullopt},
        {"https://x/?a&calc", "https://x/?a&calc"},          // no shell ever sees it
        {"https://x y", std::nullopt},                       // a blank inside
        {"https://x\n/y", std::nullopt},                     // a control character inside
        {"\xE2\x80\x83https://x\xE2\x80\x83", "https://x"},  // Unicode em spaces trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(openable_url(c.text), c.url) << c.text;
}

TEST(EditorWindow, KeysBecomeTextAndKeyEvents) {
    Fixture f;
    auto& w = f.open();
    struct Case {
        we::Key key;
        std::vector<std::string> texts;
        bool key_event;
    };
    // The text is given apart from the key's name, so the e key can type an accented letter of two
    // UTF-8 bytes and still be reported as e.
    const Case cases[] = {
        {{"a", "a", true, false, 0}, {"a"}, true},
        {{"a", "a", true, false, 1u << 3}, {}, true},  // with ctrl: the key only
        {{" ", " ", true, false, 0}, {" "}, false},    // space: text only
        {{"Enter", "\r", true, false, 0}, {}, true},   // control characters are no text
        {{"a", "a", false, false, 0}, {}, true},       // a release types nothing
        {{"e", "\xC3\xA9", true, false, 0}, {"\xC3\xA9"}, true},
    };
    for (const auto& c : cases) {
        // No frame runs in this test, so events pile up and the difference is what this one key
        // added.
        const std::size_t before = w.pending_events();
        EXPECT_EQ(w.on_event(c.key), EventStatus::captured);
        // A plain "a" adds two events, text and key. With ctrl it adds one, and so does a space.
        EXPECT_EQ(w.pending_events() - before, c.texts.size() + (c.key_event ? 1 : 0))
            << c.key.name;
    }
}

TEST(EditorWindow, ResizeEventSettlesOnTheConstrainedLogicalSize) {
    Fixture f;
    f.scale->set(2.0);
    auto& w = f.open(quelm_core::AspectRatio{1521, 975});
    EXPECT_EQ(w.on_event(we::Resized{3000, 1000, 2.0}), EventStatus::ignored);
    // At scale 2, 3000 x 1000 pixels are 1500 x 500 logical. The ratio 1521 : 975 is 1.56, so a
    // height of 500 allows a width of 500 * 1.56 = 780, which lies within the limits.
    EXPECT_EQ(f.cell->load(), (std::uint64_t{780} << 32) | 500);
    // A bad scale in the event keeps the old one.
    EXPECT_EQ(w.on_event(we::Resized{3000, 1000, 0.0}), EventStatus::ignored);
    EXPECT_EQ(f.scale->get(), 2.0);
    EXPECT_EQ(f.cell->load(), (std::uint64_t{780} << 32) | 500);
}

TEST(EditorWindow, WheelLinesAreTwentyPointsEach) {
    Fixture f;
    auto& w = f.open();
    f.settle();
    // Drops what the settling passes recorded, so only the two wheel events below are looked at.
    f.probe->seen.clear();
    // The flag tells whether the amount is already in points: 3 lines become 3 * 20 = 60, while
    // the 7 of the next event pass unchanged.
    w.on_event(we::Wheel{false, 0.0f, 3.0f, 0});
    w.on_event(we::Wheel{true, 0.0f, 7.0f, 0});
    w.on_frame();
    std::vector<float> deltas;
    for (const auto& e : f.probe->seen) {
        if (const auto* wh = std::get_if<quelm_gui::events::Wheel>(&e))
            deltas.push_back(wh->delta.y);
    }
    EXPECT_EQ(deltas, (std::vector<float>{60.0f, 7.0f}));
}

TEST(EditorWindow, APressAndReleaseWithinOneTickAreBothSeen) {
    Fixture f;
    auto& w = f.open();
    f.settle();
    // The move has to come first, because a button event carries no position of its own.
    w.on_event(we::PointerMoved{20, 20, 0});
    w.on_event(we::ButtonPressed{WindowButton::left, 0});
    w.on_event(we::ButtonReleased{WindowButton::left, 0});
    // One tick took both; the toolkit spreads them over passes and asks
    // for the next ones itself.
    for (int i = 0; i < 6; ++i) {
        w.on_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Exactly one: spreading the press and release over passes may neither lose the click nor
    // repeat it.
    EXPECT_EQ(f.probe->clicks, 1);
    // The press also asks the shell for keyboard focus, so that typing reaches the editor.
    EXPECT_GE(f.shell.focus_requests, 1);
}

TEST(EditorWindow, PassesRunOnlyWhenSomethingChanged) {
    Fixture f;
    auto& w = f.open();
    f.settle();
    for (int i = 0; i < 5; ++i) w.on_frame();  // let settle passes finish
    // The baseline is taken after extra ticks; a late settling pass would otherwise look like an
    // idle one.
    const int before = f.probe->passes;
    for (int i = 0; i < 5; ++i) w.on_frame();
    EXPECT_EQ(f.probe->passes, before) << "idle ticks ran GUI passes";
    // No event announces this change. The window has to notice it by reading the parameter on the
    // tick and comparing it with the last value, 0.25.
    f.param_value = 0.75;  // a parameter moved
    w.on_frame();
    EXPECT_EQ(f.probe->passes, before + 1);
    w.on_event(we::Focused{});
    w.on_frame();
    // One pass for the parameter and one for the event: each change costs a single pass.
    EXPECT_EQ(f.probe->passes, before + 2);
}

TEST(EditorWindow, AHiddenWindowDoesNoWorkNotEvenASizeChange) {
    Fixture f;
    auto& w = f.open();
    f.settle();
    f.shell.shown = false;
    const int before = f.probe->passes;
    // Puts in a size request of 640 x 480 the way the host does. It must wait in the cell while
    // the window is hidden, unlike the pointer move below, which is dropped.
    f.cell->store((std::uint64_t{640} << 32) | 480);
    w.on_event(we::PointerMoved{1, 1, 0});
    for (int i = 0; i < 3; ++i) w.on_frame();
    EXPECT_EQ(f.probe->passes, before);
    EXPECT_TRUE(f.shell.resizes.empty());
    EXPECT_EQ(w.pending_events(), 0u) << "input made while hidden is dropped";
    f.shell.shown = true;
    w.on_frame();
    // The waiting request is carried out on the first visible tick, and only once.
    ASSERT_EQ(f.shell.resizes.size(), 1u);
    EXPECT_EQ(f.shell.resizes[0], (std::pair<double, double>{640, 480}));
    EXPECT_EQ(w.logical_size(), (quelm_core::EditorSize{640, 480}));
}

TEST(EditorWindow, InputWhileTheGpuIsNotReadyIsDropped) {
    Fixture f;
    f.gpu->init_ok = false;  // never becomes ready
    auto& w = f.open();
    // Two events a round, so 100 would be waiting at the end if they were kept. A user would then
    // see old clicks acted on all at once when the GPU became ready.
    for (int i = 0; i < 50; ++i) {
        w.on_event(we::PointerMoved{static_cast<float>(i), 1, 0});
        w.on_event(we::ButtonPressed{WindowButton::left, 0});
        w.on_frame();
    }
    EXPECT_EQ(w.pending_events(), 0u);
    EXPECT_EQ(f.probe->passes, 0);
}

TEST(EditorWindow, LinksOpenOnlyWhenTheyPassTheFilter) {
    Fixture f;
    auto& w = f.open();
    f.settle();
    // Only the first passes, and it arrives trimmed. The others fail for an empty address, a
    // scheme other than http or https, and a blank inside.
    f.probe->urls = {" https://example.org ", "http://", "file:///etc/passwd", "https://a b"};
    // The links are requested from inside a pass, and an idle tick runs none, so an event is
    // needed to cause one.
    w.on_event(we::Focused{});
    w.on_frame();
    EXPECT_EQ(f.opened_urls, (std::vector<std::string>{"https://example.org"}));
}

TEST(EditorWindow, DeviceLossRebuildsAndDrawsAgain) {
    LogCapture log("quelm_imvex::editor");
    Fixture f;
    auto& w = f.open();
    f.settle();
    // The first device must have drawn before it is lost, or the test would cover a failed start
    // instead of a recovery.
    ASSERT_TRUE(f.gpu->wait_for([&] { return !f.gpu->drawn.empty(); }));
    ASSERT_EQ(f.spawns, 1);
    // The GPU reports the device lost while drawing the next frame.
    f.gpu->set(&FakeGpu::report_loss_in_render, true);
    w.on_event(we::Focused{});
    w.on_frame();
    ASSERT_TRUE(f.gpu->wait_for([&] { return f.gpu->drawn.size() >= 2; }));
    // Switched off before the rebuild, because the new render thread uses the same fake GPU and
    // would lose its device again.
    f.gpu->set(&FakeGpu::report_loss_in_render, false);
    const std::uint64_t passes_before = w.passes();
    w.on_frame();  // rebuild tick
    EXPECT_EQ(f.spawns, 2);
    EXPECT_EQ(log.count("warning|imvex device-loss recovery: rebuilt"), 1);
    // Marks where the new device's frames begin; the upload check below starts from this index.
    const int drawn_before = f.drawn();
    f.settle();
    EXPECT_GT(w.passes(), passes_before);
    EXPECT_TRUE(
        f.gpu->wait_for([&] { return static_cast<int>(f.gpu->drawn.size()) > drawn_before; }));
    // The new context uploaded its font atlas again to the new device.
    bool uploaded = false;
    {
        std::lock_guard lk(f.gpu->m);
        for (std::size_t i = static_cast<std::size_t>(drawn_before); i < f.gpu->drawn.size(); ++i) {
            // Any of the new frames may carry the upload. Without one, text would refer to a
            // texture the new device never received.
            uploaded = uploaded || !f.gpu->drawn[i].uploads.empty();
        }
    }
    EXPECT_TRUE(uploaded);
    // One message for each render thread: the first and the rebuilt one.
    EXPECT_EQ(log.count("info|imvex gpu init completed; render thread ready"), 2);
}

TEST(EditorWindow, AFailingPassRebuildsOnceAndThreeInARowStopTheRetries) {
    LogCapture log("quelm_imvex::editor");
    Fixture f;
    auto& w = f.open();
    f.settle();
    // One failure: rebuilt, and drawing resumes.
    f.probe->fail_next = 1;
    w.on_event(we::Focused{});
    w.on_frame();
    // The exception stays inside on_frame and becomes a log line with its text, so the host's
    // timer call returns normally.
    EXPECT_EQ(log.count("error|imvex on_frame panic swallowed: ui exploded"), 1);
    // By the end of this next tick the rebuild has happened, as the second spawn shows.
    w.on_frame();
    EXPECT_EQ(f.spawns, 2);
    f.settle();
    // One failure followed by good passes must not count as the start of a lasting one.
    EXPECT_FALSE(w.recovery_stopped());
    // A UI that always fails: three failed passes, then no more rebuilds.
    f.probe->always_fail = true;
    // The limit of 40 rounds makes the test fail instead of hang if recovery never stops. The
    // event in each round gives the window a reason to run a pass, and settling leaves time for
    // the rebuild.
    for (int i = 0; i < 40 && !w.recovery_stopped(); ++i) {
        w.on_event(we::Focused{});
        f.settle();
    }
    EXPECT_TRUE(w.recovery_stopped());
    const int spawns = f.spawns;
    const int passes = f.probe->passes;
    for (int i = 0; i < 10; ++i) {
        w.on_event(we::Focused{});
        w.on_frame();
    }
    // Once recovery has stopped, neither events nor ticks start a thread or a pass, so a broken UI
    // cannot keep the host busy with rebuilds.
    EXPECT_EQ(f.spawns, spawns);
    EXPECT_EQ(f.probe->passes, passes);
    // Logged at the moment of stopping, not again on the ten ticks after it.
    EXPECT_EQ(log.count("error|imvex editor: 3 GUI passes failed in a row; recovery stopped"), 1);
}

TEST(EditorWindow, AFailingEventHandlerIsContained) {
    LogCapture log("quelm_imvex::editor");
    Fixture f;
    // Built by hand instead of through open(), because the limits must be changed before the
    // window takes them.
    auto c = f.config();
    c.min_size = {500, 10};  // min above max: a programming error inside the handler
    c.max_size = {400, 300};
    EditorWindow w(f.shell, std::move(c));
    // The handler throws while it constrains the size, since 500 > 400. The caller sees only an
    // ignored event and the reason goes to the log, so no exception reaches the platform's event
    // callback.
    EXPECT_EQ(w.on_event(we::Resized{800, 600, 1.0}), EventStatus::ignored);
    EXPECT_EQ(log.count("error|imvex on_event panic swallowed: min > max. min = 500, max = 400"),
              1);
}

}  // namespace
