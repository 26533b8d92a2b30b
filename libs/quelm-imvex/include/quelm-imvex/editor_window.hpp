#pragma once

#include <quelm-core/editor_context.hpp>
#include <quelm-core/editor_size.hpp>
#include <quelm-gui/editor_scale.hpp>
#include <quelm-gui/fonts.hpp>
#include <quelm-gui/input.hpp>
#include <quelm-gui/visuals.hpp>
#include <quelm-imvex/editor_ui.hpp>
#include <quelm-imvex/render_thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelm_gui {
class GuiContext;
}

namespace quelm_imvex {

// Modifier bits of window events: alt = bit 0, ctrl = bit 3, shift = bit 9.
enum class WindowButton : std::uint8_t { left, right, middle, back, forward, other };

namespace window_events {
struct PointerMoved {
    float x = 0, y = 0;
    std::uint32_t modifiers = 0;
};  // logical px
struct ButtonPressed {
    WindowButton button = WindowButton::left;
    std::uint32_t modifiers = 0;
};
struct ButtonReleased {
    WindowButton button = WindowButton::left;
    std::uint32_t modifiers = 0;
};
struct Wheel {
    bool pixels = false;
    float dx = 0, dy = 0;
    std::uint32_t modifiers = 0;
};  // lines or px
struct PointerLeft {};
struct PointerEntered {};
// `name`: one character ("a", "7", " ") or a named key ("Enter", "ArrowUp", ...).
struct Key {
    std::string name;
    std::string text;
    bool pressed = true;
    bool repeat = false;
    std::uint32_t modifiers = 0;
};
struct Resized {
    std::uint32_t width = 0, height = 0;
    double scale = 1.0;
};  // physical px
struct Focused {};
struct Unfocused {};
struct Other {};
}  // namespace window_events

using WindowEvent =
    std::variant<window_events::PointerMoved, window_events::ButtonPressed,
                 window_events::ButtonReleased, window_events::Wheel, window_events::PointerLeft,
                 window_events::PointerEntered, window_events::Key, window_events::Resized,
                 window_events::Focused, window_events::Unfocused, window_events::Other>;

enum class EventStatus : std::uint8_t { captured, ignored };

// What the frame loop needs of the native child window.
// [main-thread]
class WindowShell {
public:
    virtual ~WindowShell() = default;
    virtual std::uint64_t native_handle() const = 0;  // 0: no native window
    virtual bool has_keyboard_focus() const = 0;
    virtual void request_focus() = 0;
    virtual void resize(double logical_width, double logical_height) = 0;
    virtual bool visible() const = 0;  // shown and not minimised
};

using RenderSpawner = std::function<std::unique_ptr<RenderThread>(
    std::uint64_t native_window, std::uint32_t width, std::uint32_t height,
    std::shared_ptr<std::atomic<bool>> device_lost)>;

// Everything an editor hands its window.
struct EditorWindowConfig {
    explicit EditorWindowConfig(quelm_core::EditorContext ctx) : context(std::move(ctx)) {}
    quelm_core::EditorContext context;
    SharedEditorUi ui;
    std::shared_ptr<std::atomic<std::uint64_t>> size_cell;
    std::shared_ptr<quelm_gui::EditorScale> scale;
    quelm_core::EditorSize logical_size;
    quelm_core::EditorSize min_size{1, 1};
    quelm_core::EditorSize max_size{0xFFFFFFFFu, 0xFFFFFFFFu};
    std::optional<quelm_core::AspectRatio> aspect;
    std::shared_ptr<std::atomic<bool>> device_lost;
    std::optional<quelm_gui::Visuals> theme;
    std::optional<std::span<const std::uint8_t>> font;
    std::vector<std::uint32_t> param_ids;
    std::vector<double> param_values;
    RenderSpawner spawn_render_thread;          // empty: the Vulkan window thread
    std::function<void(std::string)> open_url;  // empty: a detached xdg-open worker
};

// The handler state of an editor's child window: turns window events into
// GUI input, keeps sizes and scale in step, runs a GUI pass only when
// something changed and hands the frame to the render thread.
class EditorWindow {
public:
    // [main-thread & !realtime]
    EditorWindow(WindowShell& shell, EditorWindowConfig config);
    // Shuts the render thread down (at most 1 s).
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // [main-thread]
    EventStatus on_event(const WindowEvent& event);
    // [main-thread]
    void on_frame();

    quelm_core::EditorSize logical_size() const { return logical_; }
    std::size_t pending_events() const { return events_.size(); }
    const RenderThread* render_thread() const { return render_.get(); }
    quelm_gui::GuiContext& gui() { return *gui_; }
    float applied_scale() const { return applied_scale_; }
    bool recovery_stopped() const { return recovery_stopped_; }
    std::uint64_t passes() const { return passes_; }
    // Whether a text field has the keyboard (the host then gives every key).
    bool editing_text() const;
    // The window must be drawn again (exposed, mapped).
    void request_repaint() { needs_repaint_ = true; }
    // New size limits for the sizes the window fits itself to.
    // [main-thread]
    void set_size_limits(quelm_core::EditorSize min, quelm_core::EditorSize max,
                         std::optional<quelm_core::AspectRatio> aspect) {
        cfg_.min_size = min;
        cfg_.max_size = max;
        cfg_.aspect = aspect;
    }

    // The number of GUI passes in a row that may fail before the window
    // stops rebuilding.
    static constexpr int k_max_failed_passes = 3;

private:
    void frame_body();
    void rebuild_gui();
    void spawn_render(std::uint32_t width, std::uint32_t height);
    std::uint32_t physical_side(std::uint32_t logical, double scale) const;
    float zoom() const;

    WindowShell& shell_;
    EditorWindowConfig cfg_;
    std::vector<quelm_gui::Event> events_;
    quelm_gui::Modifiers modifiers_;
    quelm_gui::Vec2 pointer_;
    std::unique_ptr<quelm_gui::GuiContext> gui_;
    float applied_scale_ = 1.0f;
    quelm_core::EditorSize logical_;
    quelm_core::EditorSize last_event_physical_{0, 0};
    quelm_core::EditorSize last_constrained_{0, 0};
    std::unique_ptr<RenderThread> render_;
    bool ready_logged_ = false;
    std::chrono::steady_clock::time_point start_;
    std::optional<std::chrono::steady_clock::time_point> repaint_at_;
    bool needs_repaint_ = true;
    bool focused_ = true;
    int failed_passes_ = 0;
    bool recovery_stopped_ = false;
    std::uint64_t passes_ = 0;
};

// The GUI key of a shell key name, if the GUI knows it.
std::optional<quelm_gui::Key> key_from_name(std::string_view name);

// The link to open, trimmed of white space: "http://" or "https://" with at
// least one byte after the scheme, and no control character or blank
// inside. None for anything else.
std::optional<std::string> openable_url(std::string_view text);

// Body of a link worker: runs "xdg-open" with the URL as its one argument
// (no shell); does not wait for it; a failure to start it is ignored.
void open_url_worker(std::string url);

}  // namespace quelm_imvex
