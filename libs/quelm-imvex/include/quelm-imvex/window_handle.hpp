#pragma once
// WindowHandle: an open child window and its frame-loop state.

#include <quelm-core/editor.hpp>
#include <quelm-imvex/editor_window.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace quelm_imvex {

// An open child window: the native window under the host's, with its
// frame-loop state. When the parent carries a host loop, the window
// registers its connection's fd, its frame tick and its key sink there;
// otherwise the owner drives dispatch and frame_tick itself.
// [main-thread]
class EditorWindowHandle {
public:
    virtual ~EditorWindowHandle() = default;
    virtual std::uint64_t native() const = 0;  // 0: no native window
    virtual int connection_fd() const = 0;     // -1: none
    // Events already read into the client-side queue.
    virtual bool pending() = 0;
    // Reads and handles every queued window event.
    virtual void dispatch() = 0;
    virtual void frame_tick() = 0;
    virtual EditorWindow& window() = 0;
    // Stops the render thread (at most 1 s), destroys the window and leaves
    // the host loop. Idempotent.
    virtual void close() = 0;
    virtual bool closed() const = 0;
};

// Opens the child window titled `title` under `parent` (an X11 window, or
// none: then the window has no native side and never draws) and builds its
// frame-loop state from `config`. Null when the X server refuses.
std::shared_ptr<EditorWindowHandle> open_editor_window(const quelm_core::ParentWindow& parent,
                                                       const std::string& title,
                                                       EditorWindowConfig config);

// The X server's scale: Xft.dpi / 96, or 1.0 when unset, 0, unreadable or
// without a display.
double x11_system_scale();

}  // namespace quelm_imvex
