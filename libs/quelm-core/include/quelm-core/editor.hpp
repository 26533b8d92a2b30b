#pragma once
// The Editor contract: what a host asks of a plugin's editor (size, scale, keys, image).

#include <quelm-core/editor_context.hpp>
#include <quelm-core/editor_size.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelm_core {

// An RGBA8 image, rows top to bottom with no gap (width * 4 bytes each),
// channels as the GUI renderer wrote them (no sRGB encoding).
struct EditorImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One key as the host window saw it, offered to the editor when the host
// does not use it itself. `name` is a single character ("a", "7", " ") or a
// named key ("Enter", "Tab", "ArrowLeft", "ArrowRight", "ArrowUp",
// "ArrowDown", "End", "Home", "PageUp", "PageDown", "Backspace", "Delete",
// "Escape", "Insert", "F1".. ); `text` is the text the key types (UTF-8,
// may be empty). Modifier bits: alt = bit 0, ctrl = bit 3, shift = bit 9.
struct HostKeyEvent {
    std::string name;
    std::string text;
    bool pressed = true;
    bool repeat = false;
    std::uint32_t modifiers = 0;
};

inline constexpr std::uint32_t k_modifier_alt = 1u << 0;
inline constexpr std::uint32_t k_modifier_ctrl = 1u << 3;
inline constexpr std::uint32_t k_modifier_shift = 1u << 9;

// What a child editor window receives from the host's key routing: the host
// sees every key first; keys it does not use go to `key`. While
// `editing_text` is true the host gives the editor every key.
class EditorKeySink {
public:
    virtual ~EditorKeySink() = default;
    // [main-thread]
    virtual bool editing_text() const = 0;
    // Answers whether the editor used the key.
    // [main-thread]
    virtual bool key(const HostKeyEvent& event) = 0;
};

// The host's main-loop services for a child editor window: the editor's X
// connection is read on the host's main thread, and its frame tick runs
// there too. Every callback runs on the main thread. A token removes what
// it registered; the editor removes everything before it closes.
class EditorHostLoop {
public:
    virtual ~EditorHostLoop() = default;
    // Calls `on_readable` whenever `fd` is readable and also once per loop
    // iteration in which `pending` answers true (events already read off
    // the socket into a client-side queue).
    // [main-thread]
    virtual std::uint64_t watch_fd(int fd, std::function<bool()> pending,
                                   std::function<void()> on_readable) = 0;
    // Calls `tick` about every 16 ms.
    // [main-thread]
    virtual std::uint64_t add_frame_tick(std::function<void()> tick) = 0;
    // The key sink to offer unused keys to (nullptr: none).
    // [main-thread]
    virtual void set_key_sink(EditorKeySink* sink) = 0;
    // [main-thread]
    virtual void remove(std::uint64_t token) = 0;
};

// The host window an editor opens under.
struct ParentWindow {
    enum class Kind : std::uint8_t { none, x11 };
    Kind kind = Kind::none;
    std::uint64_t native = 0;        // the X window id for Kind::x11
    EditorHostLoop* loop = nullptr;  // outlives the open editor
};

// The interface through which a host drives a plugin's editor; operations
// in their fixed order. Every operation runs on the host window's thread.
class Editor {
public:
    virtual ~Editor() = default;

    // Logical size last given by construction or set_size.
    virtual EditorSize size() const = 0;
    virtual void open(const ParentWindow& parent, const EditorContext& context) = 0;
    // Idempotent.
    virtual void close() = 0;
    virtual void idle() = 0;
    // Both sides non-zero: stores and publishes the size, true; else false.
    virtual bool set_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual bool can_resize() const = 0;
    virtual bool can_maximize() const = 0;
    virtual EditorSize min_size() const = 0;
    virtual EditorSize max_size() const = 0;
    virtual std::optional<EditorSize> size_hint() const = 0;
    virtual std::optional<AspectRatio> aspect_ratio() const = 0;
    virtual bool extra_flag() const = 0;
    virtual void set_scale(double scale) = 0;
    virtual void set_standalone(bool standalone) = 0;
    virtual void state_changed() = 0;
    // One GUI frame drawn offscreen; none when no GPU can draw it.
    virtual std::optional<EditorImage> screenshot() = 0;
};

}  // namespace quelm_core
