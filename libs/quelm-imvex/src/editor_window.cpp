/*
 * Runs an editor's child window on the main thread, in two halves that meet in a few members.
 * on_event only queues translated input, records focus and modifiers and publishes new sizes
 * through the size cell. on_frame then does at most one of three things per tick: rebuild after a
 * failure, apply a size, or run a GUI pass and submit its frame to the render thread. An exception
 * from a pass raises the same device-lost flag that the GPU side uses, so both kinds of failure
 * take one recovery path.
 */
#include <quelm-imvex/editor_window.hpp>

#include <quelm-core/editor_size.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/log.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/font.hpp>
#include <quelm-imvex/theme.hpp>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>

extern char** environ;

namespace quelm_imvex {

namespace {

std::shared_ptr<spdlog::logger> editor_log() {
    return quelm_gui::target_logger("quelm_imvex::editor");
}

// `command` mirrors ctrl here, so bits 0x208 (bits 3 and 9) give ctrl, command and shift.
quelm_gui::Modifiers modifiers_from(std::uint32_t bits) {
    quelm_gui::Modifiers m;
    m.alt = (bits & (1u << 0)) != 0;
    m.ctrl = (bits & (1u << 3)) != 0;
    m.shift = (bits & (1u << 9)) != 0;
    m.mac_cmd = false;
    m.command = m.ctrl;
    return m;
}

// The range is checked before the cast, since casting a double that does not fit the integer is
// undefined. 2.5 gives 3, -4 gives 0, and 5e9 gives the largest 32-bit value.
std::uint32_t round_saturate(double v) {
    if (!(v > 0.0)) return 0;        // also NaN
    const double r = std::round(v);  // halves away from zero
    if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::uint64_t pack(quelm_core::EditorSize s) {
    return (std::uint64_t{s.width} << 32) | s.height;
}

// Decodes UTF-8 into code points; a broken sequence gives U+FFFD.
std::vector<std::pair<char32_t, std::string>> code_points(std::string_view s) {
    std::vector<std::pair<char32_t, std::string>> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte alone tells the length of the sequence; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        std::size_t n = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        // A bad lead byte or a sequence cut off by the end uses up one byte only, so the loop
        // always advances and never reads past the text.
        if (n == 0 || i + n > s.size()) {
            out.emplace_back(0xFFFD, "\xEF\xBF\xBD");
            ++i;
            continue;
        }
        // The shift strips the length bits from the lead byte: for n = 2 the mask is 0x1F. C3 A9
        // gives 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t cp = n == 1 ? c : (c & (0x7F >> n));
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so what follows is decoded afresh: C3 41 gives U+FFFD and
        // then "A".
        if (!ok) {
            out.emplace_back(0xFFFD, "\xEF\xBF\xBD");
            ++i;
            continue;
        }
        out.emplace_back(cp, std::string(s.substr(i, n)));
        i += n;
    }
    return out;
}

// Covers the ASCII controls, DEL and the range 0x80 to 0x9F. on_event uses it to keep such
// characters out of text input, openable_url to refuse a link.
bool is_control(char32_t cp) {
    return cp < 32 || (cp >= 127 && cp <= 159);
}

bool is_unicode_space(char32_t cp) {
    return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

// Letters and digits are found by offset, which needs the Key values for a to z and for 0 to 9 to
// be consecutive: "c" is Key::a + 2. Both cases of a letter give the same key, as shift travels in
// the modifiers. A space has no entry and reaches the GUI as text only.
std::optional<quelm_gui::Key> key_from_name(std::string_view name) {
    using quelm_gui::Key;
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::num0) + (c - '0'));
        if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::a) + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::a) + (c - 'A'));
        return std::nullopt;
    }
    struct Named {
        std::string_view name;
        Key key;
    };
    static constexpr Named k_named[] = {
        {"Enter", Key::enter},
        {"Tab", Key::tab},
        {"ArrowDown", Key::arrow_down},
        {"ArrowLeft", Key::arrow_left},
        {"ArrowRight", Key::arrow_right},
        {"ArrowUp", Key::arrow_up},
        {"End", Key::end},
        {"Home", Key::home},
        {"PageDown", Key::page_down},
        {"PageUp", Key::page_up},
        {"Backspace", Key::backspace},
        {"Delete", Key::del},
        {"Escape", Key::escape},
    };
    for (const auto& n : k_named) {
        if (n.name == name) return n.key;
    }
    return std::nullopt;
}

std::optional<std::string> openable_url(std::string_view text) {
    // Trimming goes by code point, so a blank of several bytes such as U+3000 is removed whole.
    const auto cps = code_points(text);
    std::size_t b = 0;
    std::size_t e = cps.size();
    while (b < e && is_unicode_space(cps[b].first)) ++b;
    while (e > b && is_unicode_space(cps[e - 1].first)) --e;
    std::string url;
    for (std::size_t i = b; i < e; ++i) {
        // A control character or blank inside would change what the
        // opener sees: such a link is not opened.
        if (is_control(cps[i].first) || is_unicode_space(cps[i].first)) return std::nullopt;
        url += cps[i].second;
    }
    // 7 and 8 are the lengths of the two schemes, so a bare scheme is refused. The comparison is
    // case-sensitive.
    const std::string_view u = url;
    if (u.starts_with("http://") && u.size() > 7) return url;
    if (u.starts_with("https://") && u.size() > 8) return url;
    return std::nullopt;
}

void open_url_worker(std::string url) {
    pid_t pid = 0;
    std::string program = "xdg-open";
    // The argument pointers refer to this function's own strings, which outlive the call. waitpid
    // blocks until the opener exits, so this belongs on a thread of its own, as the default
    // open_url runs it.
    char* argv[] = {program.data(), url.data(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        // Reap it so no zombie stays; its result is not acted on.
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

EditorWindow::EditorWindow(WindowShell& shell, EditorWindowConfig config)
    : shell_(shell), cfg_(std::move(config)) {
    applied_scale_ = static_cast<float>(cfg_.scale->get());
    logical_ = cfg_.logical_size;
    // The flag must exist before spawn_render passes it on and before frame_body reads it without
    // a null check.
    if (!cfg_.device_lost) cfg_.device_lost = std::make_shared<std::atomic<bool>>(false);
    if (!cfg_.spawn_render_thread) {
        cfg_.spawn_render_thread = [](std::uint64_t native, std::uint32_t w, std::uint32_t h,
                                      std::shared_ptr<std::atomic<bool>> lost) {
            return RenderThread::spawn(native, w, h, std::move(lost));
        };
    }
    if (!cfg_.open_url) {
        cfg_.open_url = [](std::string url) {
            try {
                // The worker owns its copy of the URL and touches nothing of the window, so it may
                // outlive it.
                std::thread(open_url_worker, std::move(url)).detach();
            } catch (const std::system_error& e) {
                throw std::runtime_error(fmt::format("failed to spawn thread: {}", e.what()));
            }
        };
    }
    gui_ = std::make_unique<quelm_gui::GuiContext>();
    gui_->set_visuals(cfg_.theme ? *cfg_.theme : default_theme());
    const double scale = cfg_.scale->get();
    spawn_render(physical_side(logical_.width, scale), physical_side(logical_.height, scale));
    if (cfg_.font) build_editor_fonts(*gui_, *cfg_.font);
    start_ = std::chrono::steady_clock::now();
}

EditorWindow::~EditorWindow() {
    if (render_) render_->shutdown();
}

// Neither side can become 0: a logical 0 counts as 1, and a result that rounds to 0 is raised to
// 1. 800 at scale 1.5 gives 1200, 1 at scale 0.25 gives 1.
std::uint32_t EditorWindow::physical_side(std::uint32_t logical, double scale) const {
    return std::max<std::uint32_t>(1, round_saturate(std::max<double>(1.0, logical) * scale));
}

// Clearing ready_logged_ lets frame_body notice when the new thread becomes ready, which also
// triggers the first repaint. Without a native window render_ stays null, and the callers check
// for that.
void EditorWindow::spawn_render(std::uint32_t width, std::uint32_t height) {
    render_.reset();
    ready_logged_ = false;
    const std::uint64_t native = shell_.native_handle();
    if (native == 0) return;
    render_ = cfg_.spawn_render_thread(native, width, height, cfg_.device_lost);
}

// A new backend starts without textures, while a used context reports only texture changes, so the
// context is replaced along with the render thread. State that the UI kept in the old context is
// lost.
void EditorWindow::rebuild_gui() {
    gui_ = std::make_unique<quelm_gui::GuiContext>();
    gui_->set_visuals(cfg_.theme ? *cfg_.theme : default_theme());
    if (cfg_.font) build_editor_fonts(*gui_, *cfg_.font);
}

// The result is used as a divisor, hence the lower bound.
float EditorWindow::zoom() const {
    return std::max(gui_->zoom_factor(), 0.1f);
}

bool EditorWindow::editing_text() const {
    return gui_ && gui_->wants_keyboard_input();
}

// Nothing is drawn here: events wait in events_ for the next on_frame, and a queued event is
// enough to open its gate. An exception is logged and answered with `ignored`, so none reaches the
// caller.
EventStatus EditorWindow::on_event(const WindowEvent& event) {
    try {
        return std::visit(
            [&](const auto& e) -> EventStatus {
                using E = std::decay_t<decltype(e)>;
                namespace we = window_events;
                using namespace quelm_gui;
                if constexpr (std::is_same_v<E, we::PointerMoved>) {
                    modifiers_ = modifiers_from(e.modifiers);
                    // Window coordinates become GUI points: x = 200 at zoom 2 is 100. The position
                    // is kept because button events carry none of their own.
                    pointer_ = Vec2{e.x, e.y} / zoom();
                    events_.emplace_back(events::PointerMoved{pointer_});
                    return EventStatus::captured;
                } else if constexpr (std::is_same_v<E, we::ButtonPressed> ||
                                     std::is_same_v<E, we::ButtonReleased>) {
                    constexpr bool pressed = std::is_same_v<E, we::ButtonPressed>;
                    if constexpr (pressed) {
                        focused_ = true;
                        needs_repaint_ = true;
                        if (!shell_.has_keyboard_focus()) shell_.request_focus();
                    }
                    modifiers_ = modifiers_from(e.modifiers);
                    std::optional<PointerButton> b;
                    switch (e.button) {
                        case WindowButton::left:
                            b = PointerButton::primary;
                            break;
                        case WindowButton::right:
                            b = PointerButton::secondary;
                            break;
                        case WindowButton::middle:
                            b = PointerButton::middle;
                            break;
                        case WindowButton::back:
                            b = PointerButton::extra1;
                            break;
                        case WindowButton::forward:
                            b = PointerButton::extra2;
                            break;
                        case WindowButton::other:
                            break;
                    }
                    // An unmapped button queues no event, yet is still reported as captured.
                    if (b)
                        events_.emplace_back(
                            events::PointerButtonEvent{pointer_, *b, pressed, modifiers_});
                    return EventStatus::captured;
                } else if constexpr (std::is_same_v<E, we::Wheel>) {
                    modifiers_ = modifiers_from(e.modifiers);
                    // A line counts as 20 points whatever the zoom, so 3 lines scroll by 60; pixel
                    // distances are divided by the zoom like pointer positions.
                    const Vec2 d =
                        e.pixels ? Vec2{e.dx, e.dy} / zoom() : Vec2{e.dx * 20.0f, e.dy * 20.0f};
                    events_.emplace_back(events::Wheel{d, modifiers_});
                    return EventStatus::captured;
                } else if constexpr (std::is_same_v<E, we::PointerLeft>) {
                    events_.emplace_back(events::PointerGone{});
                    return EventStatus::captured;
                } else if constexpr (std::is_same_v<
                                         E, we::PointerEntered>) {  // NOLINT(bugprone-branch-clone)
                    return EventStatus::ignored;
                } else if constexpr (std::is_same_v<E, we::Key>) {
                    modifiers_ = modifiers_from(e.modifiers);
                    // Ctrl combinations type nothing, so Ctrl+C arrives as a key event without a
                    // "c" in the text field. Releases carry no text either. Each code point
                    // becomes a Text event of its own.
                    if (e.pressed && !modifiers_.ctrl) {
                        for (const auto& [cp, utf8] : code_points(e.text)) {
                            if (!is_control(cp)) events_.emplace_back(events::Text{utf8});
                        }
                    }
                    // Releases are queued too, so the GUI sees the key go up. A name the GUI does
                    // not know adds no key event, though its text above still counts.
                    if (auto key = key_from_name(e.name)) {
                        events_.emplace_back(
                            events::KeyEvent{*key, e.pressed, e.repeat, modifiers_});
                    }
                    return EventStatus::captured;
                } else if constexpr (std::is_same_v<E, we::Resized>) {
                    // The exact pixel size is kept beside last_constrained_ so that frame_body can
                    // reuse it instead of working it out again from the rounded logical size.
                    last_event_physical_ = {e.width, e.height};
                    // The event's scale is applied first, so a bad one leaves
                    // the resize computed with the old scale.
                    cfg_.scale->set(e.scale);
                    const double s = cfg_.scale->get();
                    const auto lw = static_cast<float>(static_cast<double>(e.width) / s);
                    const auto lh = static_cast<float>(static_cast<double>(e.height) / s);
                    const auto constrained = quelm_core::constrain_editor_size(
                        round_saturate(lw), round_saturate(lh), cfg_.min_size.width,
                        cfg_.min_size.height, cfg_.max_size.width, cfg_.max_size.height,
                        cfg_.aspect);
                    if (!constrained) {
                        // The editor's limits are inconsistent: the size
                        // stays as it was, and the fault is logged as the
                        // event guard logs every failed event.
                        editor_log()->error("imvex on_event panic swallowed: {}",
                                            constrained.error().message);
                        return EventStatus::ignored;
                    }
                    const quelm_core::EditorSize c = constrained.value();
                    // Recorded even when the size is not published below; frame_body compares the
                    // cell with it to tell a size that came from this event from one a host asked
                    // for.
                    last_constrained_ = c;
                    // The echo of a size the window already has must not
                    // overwrite a size a host asked for meanwhile (it would be
                    // lost); every other size is published as usual.
                    if (!(c == logical_)) cfg_.size_cell->store(pack(c), std::memory_order_release);
                    return EventStatus::ignored;
                } else if constexpr (std::is_same_v<E, we::Focused>) {
                    focused_ = true;
                    needs_repaint_ = true;
                    return EventStatus::captured;
                } else if constexpr (std::is_same_v<E, we::Unfocused>) {
                    focused_ = false;
                    return EventStatus::captured;
                } else {
                    return EventStatus::ignored;
                }
            },
            event);
    } catch (const std::exception& e) {
        editor_log()->error("imvex on_event panic swallowed: {}", e.what());
    } catch (...) {
        editor_log()->error("imvex on_event panic swallowed: {}", "unknown panic");
    }
    return EventStatus::ignored;
}

// A failed pass raises device_lost, so the next tick rebuilds the render thread and the GUI before
// another pass runs. The count is cleared only at the end of a completed pass, and a rebuild tick
// returns before that: fail, rebuild, fail, rebuild, fail reaches 3 and stops for good.
void EditorWindow::on_frame() {
    if (recovery_stopped_) return;
    try {
        frame_body();
    } catch (const std::exception& e) {
        editor_log()->error("imvex on_frame panic swallowed: {}", e.what());
        cfg_.device_lost->store(true, std::memory_order_release);
        ++failed_passes_;
    } catch (...) {
        editor_log()->error("imvex on_frame panic swallowed: {}", "unknown panic");
        cfg_.device_lost->store(true, std::memory_order_release);
        ++failed_passes_;
    }
    if (failed_passes_ >= k_max_failed_passes && !recovery_stopped_) {
        // A UI that fails deterministically would rebuild the GPU side on
        // every tick for ever: stop here and say so once.
        recovery_stopped_ = true;
        events_.clear();
        editor_log()->error("imvex editor: {} GUI passes failed in a row; recovery stopped",
                            failed_passes_);
    }
}

void EditorWindow::frame_body() {
    using clock = std::chrono::steady_clock;
    // 1. Ready record.
    if (render_ && !ready_logged_ && render_->ready()) {
        ready_logged_ = true;
        // While the thread was starting, the gate below may have cleared needs_repaint_, so the
        // first frame has to be asked for again here.
        needs_repaint_ = true;
        editor_log()->info("imvex gpu init completed; render thread ready");
    }
    // 2. Device-loss recovery.
    if (cfg_.device_lost->load(std::memory_order_acquire)) {
        // A new flag is made instead of clearing the old one: a render thread that was detached at
        // shutdown may still hold the old flag and must not mark its successor as lost. It has to
        // be in cfg_ before spawn_render passes it on.
        auto fresh = std::make_shared<std::atomic<bool>>(false);
        cfg_.device_lost = fresh;
        if (render_) render_->shutdown();
        render_.reset();
        // The scale in use is taken here; if the shared scale has moved on, the scale step of a
        // later pass resizes the new thread.
        spawn_render(physical_side(logical_.width, applied_scale_),
                     physical_side(logical_.height, applied_scale_));
        rebuild_gui();
        editor_log()->warn("imvex device-loss recovery: rebuilt");
        needs_repaint_ = true;
        return;
    }
    // 3. Nothing to draw into.
    if (shell_.native_handle() == 0 || !shell_.visible()) {
        events_.clear();  // stale input is not replayed later
        return;
    }
    // 4. A size from the cell.
    const std::uint64_t cell = cfg_.size_cell->load(std::memory_order_acquire);
    // Upper half width, lower half height, as pack() writes them.
    const quelm_core::EditorSize cell_size{static_cast<std::uint32_t>(cell >> 32),
                                           static_cast<std::uint32_t>(cell)};
    // The cell is not cleared after use. Setting logical_ below makes the two equal, so a size is
    // applied once. A zero in either half means that no size is waiting.
    if (cell_size.width != 0 && cell_size.height != 0 && !(cell_size == logical_)) {
        quelm_core::EditorSize physical;
        if (last_event_physical_.width != 0 && last_event_physical_.height != 0 &&
            cell_size == last_constrained_) {
            // Rounding to logical units and back can miss by a pixel: a window 1000 px wide at
            // scale 1.5 is 667 logical, and 667 * 1.5 rounds to 1001. The size from the event
            // matches the real window.
            physical = last_event_physical_;
        } else {
            const double s = cfg_.scale->get();
            physical = {round_saturate(s * cell_size.width), round_saturate(s * cell_size.height)};
        }
        shell_.resize(cell_size.width, cell_size.height);
        if (render_) render_->resize(physical.width, physical.height);
        // From here on the window's echo of this size equals logical_, so on_event does not
        // publish it again.
        logical_ = cell_size;
        needs_repaint_ = true;
        // The pass itself waits for the next tick, which needs_repaint_ lets through.
        return;
    }
    // 5. Parameter poll.
    bool param_changed = false;
    const std::size_t n = std::min(cfg_.param_ids.size(), cfg_.param_values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double v = cfg_.context.normalized(cfg_.param_ids[i]);
        // Storing the new value makes one change cause one repaint; differences up to 1e-10 count
        // as noise and leave the stored value alone.
        if (std::abs(v - cfg_.param_values[i]) > 1e-10) {
            cfg_.param_values[i] = v;
            param_changed = true;
        }
    }
    // 6. Gate.
    const auto now = clock::now();
    // Narrowed to float before comparing, because applied_scale_ is a float: 1.1 as a double never
    // equals 1.1f, and the window would redraw on every tick.
    const auto scale = static_cast<float>(cfg_.scale->get());
    const bool go = needs_repaint_ || !events_.empty() || scale != applied_scale_ ||
                    param_changed || gui_->has_requested_repaint() ||
                    (repaint_at_ && *repaint_at_ <= now);
    if (!go) return;
    // 7. No GPU yet: nothing is drawn, and input made meanwhile is dropped.
    if (!render_ || !render_->ready()) {
        // Dropping the request loses nothing, since the ready step sets needs_repaint_ once the
        // thread can draw.
        needs_repaint_ = false;
        repaint_at_.reset();
        events_.clear();
        return;
    }
    // 8. Scale.
    if (scale != applied_scale_) {
        applied_scale_ = scale;
        render_->resize(physical_side(logical_.width, scale),
                        physical_side(logical_.height, scale));
    }
    // 9. Input.
    quelm_gui::RawInput input;
    const float z = zoom();
    // The screen is given in points, by the same zoom as the pointer: 800 logical units at zoom 2
    // are 400 points wide.
    input.screen_rect = {
        {0, 0}, {static_cast<float>(logical_.width) / z, static_cast<float>(logical_.height) / z}};
    // start_ is set once, in the constructor, so the time keeps running forward across a rebuild
    // of the GUI.
    input.time = std::chrono::duration<double>(now - start_).count();
    input.predicted_dt = 1.0f / 60.0f;
    input.modifiers = modifiers_;
    input.focused = focused_;
    // The queue is emptied before the pass runs, so input that makes the UI throw is not replayed
    // after recovery. The clear() is needed because a moved-from vector has no specified content.
    input.events = std::move(events_);
    events_.clear();
    input.native_pixels_per_point = applied_scale_;
    // 10. Pass.
    quelm_gui::FullOutput out = gui_->run(std::move(input), [&](quelm_gui::Ui& root) {
        cfg_.ui->with([&](EditorUi& ui) { ui.ui(root, cfg_.context); });
    });
    ++passes_;
    // 11. Delay.
    const double delay = out.repaint_delay;
    // 12. Links.
    for (const auto& link : out.platform_output.open_urls) {
        // Links that openable_url refuses are dropped without a message.
        if (auto url = openable_url(link)) cfg_.open_url(std::move(*url));
    }
    // 13. Tessellate and submit.
    RenderFrame frame;
    // Texture changes travel in the same frame as the primitives that use them. When submit merges
    // this frame with a pending one, it keeps the uploads and frees of both.
    frame.uploads = std::move(out.textures_delta.set);
    frame.frees = std::move(out.textures_delta.free);
    frame.pixels_per_point = out.pixels_per_point;
    // Shapes are tessellated at the same pixels per point that the frame carries to the backend.
    frame.primitives = gui_->tessellate(std::move(out.shapes), out.pixels_per_point);
    render_->submit(std::move(frame));
    // 14.
    needs_repaint_ = false;
    // The limit also keeps the cast in range, as a huge or infinite delay would not fit the
    // clock's duration. Above an hour no timer is set and only another trigger starts a pass. The
    // delay counts from the start of this tick: 0.5 means half a second after `now`, and 0 is due
    // at the next tick.
    if (delay <= 3600.0) {
        repaint_at_ =
            now + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(delay));
    } else {
        repaint_at_.reset();
    }
    // Reached only after the frame was submitted, so ticks that return early leave the failure
    // count as it is.
    failed_passes_ = 0;
}

}  // namespace quelm_imvex
