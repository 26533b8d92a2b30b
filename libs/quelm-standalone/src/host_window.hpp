#pragma once
// The host window's handler, toolkit-free: it keeps the editor's size in
// step with the window, applies the editor's resize requests once per
// frame, keeps the window's size limits in step with the editor's answers
// and runs the keyboard. The GTK window (host_window_gtk.cpp) owns one and
// forwards its events; tests drive one directly.

#include "host_keyboard.hpp"

#include <quelm-standalone/host_editor_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include <quelm-core/editor.hpp>
#include <quelm-core/editor_size.hpp>

namespace quelm_standalone {

// The window's size limits in logical pixels. A resizable editor gives its
// aspect ratio, minimum and maximum; a fixed one no aspect and its size as
// both limits. A maximum of 0xFFFFFFFF means none.
struct WindowSizeLimits {
    std::uint32_t aspect_present = 0;
    std::uint32_t aspect_width = 0;
    std::uint32_t aspect_height = 0;
    std::uint32_t min_width = 0;
    std::uint32_t min_height = 0;
    std::uint32_t max_width = 0xFFFFFFFFu;
    std::uint32_t max_height = 0xFFFFFFFFu;

    friend bool operator==(const WindowSizeLimits&, const WindowSizeLimits&) = default;
};

inline constexpr std::uint32_t k_no_maximum = 0xFFFFFFFFu;

// The limits from the editor's current answers. An aspect ratio with a zero
// term counts as none.
// [main-thread]
WindowSizeLimits size_limits_of(const quelm_core::Editor& editor);

// Logical to physical pixels: v × scale rounded half away from zero, clamped
// to the signed 32-bit range; not a number counts 0.
std::int32_t scale_to_physical(double logical, double scale) noexcept;

// Physical to logical: p / scale rounded half away from zero and clamped to
// 32 bits; p itself when the scale is not positive.
std::uint32_t scale_to_logical(std::uint32_t physical, double scale) noexcept;

// The physical client-area limits of the limits at a scale; no maximum
// stays none, and a maximum below its minimum is raised to it.
struct PhysicalLimits {
    std::int32_t min_width = 0;
    std::int32_t min_height = 0;
    std::optional<std::int32_t> max_width;
    std::optional<std::int32_t> max_height;
    std::optional<quelm_core::AspectRatio> aspect;
};
PhysicalLimits physical_limits(const WindowSizeLimits& limits, double scale) noexcept;

// What the handler asks of the native window.
class HostWindowShell {
public:
    virtual ~HostWindowShell() = default;
    // Resizes the window so that the area below the menu bar gets this
    // logical size.
    // [main-thread]
    virtual void resize_client(std::uint32_t width, std::uint32_t height) = 0;
    // Installs (or replaces) the window's size limits.
    // [main-thread]
    virtual void apply_limits(const WindowSizeLimits& limits) = 0;
};

class HostWindow {
public:
    // `midi_stop` is set when the handler goes, which ends the MIDI thread.
    HostWindow(HostWindowShell& shell, std::unique_ptr<quelm_core::Editor> editor,
               std::shared_ptr<ResizeRequestCell> resize_request, HostKeyboard keyboard,
               std::shared_ptr<std::atomic<std::uint8_t>> midi_stop);
    // Closes the editor, then sets the MIDI stop flag.
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // The window's client area below the menu bar now has this physical
    // size at this scale.
    // [main-thread]
    void on_resized(std::uint32_t physical_width, std::uint32_t physical_height, double scale);
    // Once per frame: takes a pending resize request.
    // [main-thread]
    void on_frame();
    // [main-thread]
    bool on_key(const PhysicalKey& key) { return keyboard_.on_key(key); }
    // Re-reads the editor's size answers and installs them when they
    // changed (the editor's limits follow its view, such as a compact one).
    // Between a resize request and the resize event that follows it, the
    // installed limits leave the aspect out.
    // [main-thread]
    void refresh_limits();

    quelm_core::EditorSize size() const noexcept { return size_; }
    const WindowSizeLimits& limits() const noexcept { return limits_; }
    quelm_core::Editor& editor() noexcept { return *editor_; }
    HostKeyboard& keyboard() noexcept { return keyboard_; }
    // Closes the editor (idempotent); the window's delete handler calls it
    // before the toolkit destroys the window the editor draws in.
    void close_editor();

private:
    HostWindowShell& shell_;
    std::unique_ptr<quelm_core::Editor> editor_;
    std::shared_ptr<ResizeRequestCell> resize_request_;
    HostKeyboard keyboard_;
    std::shared_ptr<std::atomic<std::uint8_t>> midi_stop_;
    quelm_core::EditorSize size_;
    WindowSizeLimits limits_;
    bool limits_installed_ = false;
    bool request_in_flight_ = false;  // a requested size not yet confirmed by a resize
    quelm_core::EditorSize size_before_request_;
    bool aspect_held_ = false;  // the installed limits leave the aspect out
    bool editor_closed_ = false;
};

}  // namespace quelm_standalone
