// The window shell on X11: the editor's child window on its own X
// connection, read on the host's main thread. Xlib is used only here and
// only on that thread; the render thread has its own xcb connection.

#include <quelm-imvex/window_handle.hpp>

#include <quelm-gui/log.hpp>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <spdlog/spdlog.h>

#include <cmath>
#include <mutex>
#include <set>
#include <string_view>

namespace quelm_imvex {

namespace {

// Errors on the editor's own connection (a parent destroyed under us, a
// window already gone) are recorded, never fatal: Xlib's default handler
// would exit the process.
std::mutex g_trap_mutex;
int g_trapped_error = 0;
// Xlib passes no user pointer to the handler, hence the global. A later error overwrites an
// earlier one.
int trap_handler(Display*, XErrorEvent* e) {
    g_trapped_error = e->error_code;
    return 0;
}

// Diverts X errors for the length of a scope. The Xlib handler is global to the process, so the
// mutex is held for the trap's whole life; a second trap opened on the same thread inside the
// first would lock it twice. Code that may call back into the window must therefore run outside a
// trap.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : lock_(g_trap_mutex), display_(d) {
        g_trapped_error = 0;
        previous_ = XSetErrorHandler(trap_handler);
    }
    ~ErrorTrap() {
        // Requests are buffered and their errors arrive later. The round trip brings them in while
        // our handler is still installed.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    int error() {
        // Makes the server answer all requests sent so far, so the result covers them. The code is
        // not cleared: a later call still reports an earlier error.
        XSync(display_, False);
        return g_trapped_error;
    }

private:
    std::lock_guard<std::mutex> lock_;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// "Xft.dpi:\t144\n..." -> 144; hand-parsed (no locale-dependent strtod).
double parse_xft_dpi(std::string_view db) {
    const std::string_view key = "Xft.dpi:";
    for (std::size_t pos = 0; pos < db.size();) {
        const std::size_t eol = db.find('\n', pos);
        std::string_view line =
            db.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        // A last line without a newline ends the scan by moving to the end of the text.
        pos = eol == std::string_view::npos ? db.size() : eol + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // For "96.5" the whole part reaches 96, then the 5 is divided by 10 and added as 0.5.
        // Parsing stops at the first other character, so a value that starts with a minus sign
        // counts as having no digits.
        double v = 0.0;
        double frac = 0.0;
        double div = 1.0;
        bool digits = false;
        bool dot = false;
        for (const char c : line) {
            if (c >= '0' && c <= '9') {
                digits = true;
                if (dot) {
                    div *= 10.0;
                    frac += (c - '0') / div;
                } else {
                    v = v * 10.0 + (c - '0');
                }
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
        }
        // The first matching line decides, even when it holds no number; 0.0 stands for no usable
        // value.
        return digits ? v + frac : 0.0;
    }
    return 0.0;
}

// Packs the X state into the event's own bit layout: Control with Shift gives 8 + 512 = 520. Other
// state bits, such as Caps Lock and held buttons, are dropped. X reports the state from just
// before the event, so pressing Shift itself arrives without the Shift bit.
std::uint32_t modifier_bits(unsigned state) {
    std::uint32_t m = 0;
    if (state & Mod1Mask) m |= 1u << 0;
    if (state & ControlMask) m |= 1u << 3;
    if (state & ShiftMask) m |= 1u << 9;
    return m;
}

std::string key_name(KeySym sym, const std::string& text) {
    switch (sym) {
        case XK_Return:
        case XK_KP_Enter:
            return "Enter";
        case XK_Tab:
        // X usually sends this keysym for Shift+Tab; the Shift bit in the modifiers tells the two
        // apart.
        case XK_ISO_Left_Tab:
            return "Tab";
        case XK_Left:
            return "ArrowLeft";
        case XK_Right:
            return "ArrowRight";
        case XK_Up:
            return "ArrowUp";
        case XK_Down:
            return "ArrowDown";
        case XK_End:
            return "End";
        case XK_Home:
            return "Home";
        case XK_Page_Up:
            return "PageUp";
        case XK_Page_Down:
            return "PageDown";
        case XK_BackSpace:
            return "Backspace";
        case XK_Delete:
            return "Delete";
        case XK_Escape:
            return "Escape";
        case XK_Insert:
            return "Insert";
        default:
            break;
    }
    if (sym >= XK_F1 && sym <= XK_F35) return "F" + std::to_string(sym - XK_F1 + 1);
    // Taken from the keysym and not the text, because Control turns the text into a control
    // character: Ctrl+C has the text 0x03 but the keysym of "c".
    if (sym >= 0x20 && sym < 0x7f) return std::string(1, static_cast<char>(sym));
    return text;
}

// Answers an EditorWindow that has no native window: it claims the keyboard focus, ignores
// requests and is never visible.
class HeadlessShell final : public WindowShell {
public:
    std::uint64_t native_handle() const override { return 0; }
    bool has_keyboard_focus() const override { return true; }
    void request_focus() override {}
    void resize(double, double) override {}
    bool visible() const override { return false; }
};

// A window with no native side (no parent window): state only, never drawn.
class HeadlessWindow final : public EditorWindowHandle {
public:
    explicit HeadlessWindow(EditorWindowConfig cfg)
        : window_(std::make_unique<EditorWindow>(shell_, std::move(cfg))) {}
    std::uint64_t native() const override { return 0; }
    int connection_fd() const override { return -1; }
    bool pending() override { return false; }
    void dispatch() override {}
    void frame_tick() override {
        if (window_) window_->on_frame();
    }
    // Must not be called after close, which destroys the window.
    EditorWindow& window() override { return *window_; }
    void close() override { window_.reset(); }
    bool closed() const override { return !window_; }

private:
    // Declared before the window, which is built with a reference to it and must be destroyed
    // first.
    HeadlessShell shell_;
    std::unique_ptr<EditorWindow> window_;
};

// Serves as the handle for the host, the shell for the EditorWindow and, under a host loop, the
// sink for routed keys. The order is construct, create once, then use until close. Its loop
// callbacks capture this, so the loop must outlive the open window and close has to unregister
// them.
class X11Window final : public EditorWindowHandle,
                        public WindowShell,
                        public quelm_core::EditorKeySink {
public:
    // Takes over the display connection: close, also run by the destructor, shuts it even when
    // create has failed.
    X11Window(Display* display, Window parent, quelm_core::EditorHostLoop* loop)
        : display_(display), loop_(loop) {
        (void)parent;
    }
    ~X11Window() override { close(); }

    // Returns false if the parent is gone or the server refuses the window; the object is then
    // only fit to be destroyed. The config's scale must not be null.
    bool create(Window parent, const std::string& title, EditorWindowConfig cfg) {
        const double scale = cfg.scale->get();
        scale_ = cfg.scale;
        // X rejects a window with a zero side, so the result is at least 1: 400 at scale 1.5 gives
        // 600, and 0 is raised to 1 and then rounds from 1.5 to 2.
        const auto side = [scale](std::uint32_t v) {
            const double p = std::round(std::max(1.0, static_cast<double>(v)) * scale);
            return static_cast<unsigned>(std::clamp(p, 1.0, 32767.0));
        };
        {
            ErrorTrap trap(display_);
            XWindowAttributes pa;
            if (!XGetWindowAttributes(display_, parent, &pa) || trap.error()) return false;
            XSetWindowAttributes a{};
            a.background_pixmap = None;  // the server never clears: no flicker
            a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                           ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                           LeaveWindowMask | FocusChangeMask | VisibilityChangeMask;
            // Under a host that routes keys (its loop's key sink), keys must
            // reach the host window first: without a window manager the
            // server sends them to the window under the pointer, and a
            // child that selected them would take them all.
            if (!loop_) a.event_mask |= KeyPressMask | KeyReleaseMask;
            window_ = XCreateWindow(display_, parent, 0, 0, side(cfg.logical_size.width),
                                    side(cfg.logical_size.height), 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWBackPixmap | CWEventMask, &a);
            // XCreateWindow hands out an id before the server has seen the request, so only the
            // round trip in error() shows whether the window exists.
            if (trap.error() || window_ == 0) return false;
            XStoreName(display_, window_, title.c_str());
            close_atom_ = XInternAtom(display_, "QUELM_IMVEX_CLOSE", False);
            Bool supported = False;
            // Asks that a held key send repeated presses without releases between them. The repeat
            // test on held_ depends on this.
            XkbSetDetectableAutoRepeat(display_, True, &supported);
            XMapWindow(display_, window_);
            if (trap.error()) return false;
        }
        // Built after the trap's scope has ended, because it receives this object as its shell and
        // the shell's methods open traps of their own.
        window_state_ = std::make_unique<EditorWindow>(*this, std::move(cfg));
        if (loop_) {
            // The loop gets a pending check beside the descriptor: events that Xlib has already
            // read into its queue no longer make the socket readable.
            tokens_.push_back(loop_->watch_fd(
                connection_fd(), [this] { return pending(); }, [this] { dispatch(); }));
            tokens_.push_back(loop_->add_frame_tick([this] { frame_tick(); }));
            loop_->set_key_sink(this);
        }
        return true;
    }

    // EditorWindowHandle
    std::uint64_t native() const override { return window_; }
    int connection_fd() const override { return display_ ? ConnectionNumber(display_) : -1; }
    // Reads what the socket holds but, unlike XPending, does not flush our own requests.
    bool pending() override { return display_ && XEventsQueued(display_, QueuedAfterReading) > 0; }
    EditorWindow& window() override { return *window_state_; }
    bool closed() const override { return display_ == nullptr; }

    void dispatch() override {
        // The display is tested again on each turn, since a handled close message closes the
        // connection in the middle of the loop.
        while (display_ && XPending(display_) > 0) {
            XEvent ev;
            XNextEvent(display_, &ev);
            handle(ev);
        }
    }

    void frame_tick() override {
        if (window_state_) window_state_->on_frame();
    }

    // May be called repeatedly, as a null display marks the closed state. The callbacks go first
    // so that the loop cannot call in during the teardown, then the EditorWindow, then the X
    // window and last the connection.
    void close() override {
        if (!display_) return;
        if (loop_) {
            for (const auto t : tokens_) loop_->remove(t);
            tokens_.clear();
            loop_->set_key_sink(nullptr);
        }
        window_state_.reset();  // stops the render thread first: it draws into our window
        {
            // The scope must end before XCloseDisplay, since the trap's destructor still syncs on
            // the display. It also absorbs the error if the window has vanished and its
            // DestroyNotify has not been read yet.
            ErrorTrap trap(display_);
            if (window_ != 0 && !destroyed_) XDestroyWindow(display_, window_);
        }
        XCloseDisplay(display_);
        display_ = nullptr;
        window_ = 0;
    }

    // WindowShell
    std::uint64_t native_handle() const override { return destroyed_ ? 0 : window_; }
    // Asks the server on each call, so it costs a round trip and needs an open display. Focus on
    // any other window, the host's included, gives false.
    bool has_keyboard_focus() const override {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == window_;
    }
    void request_focus() override {
        // Under a host that routes keys (the host loop's key sink), X focus
        // stays with the host so its shortcuts keep working.
        if (loop_) return;
        ErrorTrap trap(display_);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    }
    // Takes logical units and reads the shared scale afresh on every call; 300.5 at scale 2
    // becomes 601 pixels.
    void resize(double w, double h) override {
        const double s = scale_->get();
        const auto side = [s](double v) {
            return static_cast<unsigned>(std::clamp(std::round(v * s), 1.0, 32767.0));
        };
        ErrorTrap trap(display_);
        // Configure events the server sent before this request describe a
        // size we are replacing: they must not snap the window back.
        resize_serial_ = NextRequest(display_);
        XResizeWindow(display_, window_, side(w), side(h));
        XFlush(display_);
    }
    // A partly covered window still counts as visible; only full obscurity, unmapping or
    // destruction makes it hidden.
    bool visible() const override { return mapped_ && !destroyed_ && !obscured_; }

    // EditorKeySink
    bool editing_text() const override { return window_state_ && window_state_->editing_text(); }
    // Keys come in this way under a host loop, as the window itself does not select them then. The
    // result tells whether the key has a known name or carries text, not whether the UI made use
    // of it.
    bool key(const quelm_core::HostKeyEvent& e) override {
        if (!window_state_) return false;
        window_state_->on_event(
            window_events::Key{e.name, e.text, e.pressed, e.repeat, e.modifiers});
        return key_from_name(e.name).has_value() || !e.text.empty();
    }

private:
    void handle(XEvent& ev) {
        if (!window_state_) return;
        EditorWindow& w = *window_state_;
        const double s = scale_->get();
        // Pixels to logical units: x = 150 at scale 1.5 becomes 100.
        const auto logical = [s](int v) { return static_cast<float>(v / s); };
        switch (ev.type) {
            case MotionNotify:
                w.on_event(window_events::PointerMoved{logical(ev.xmotion.x), logical(ev.xmotion.y),
                                                       modifier_bits(ev.xmotion.state)});
                break;
            case ButtonPress:
            case ButtonRelease: {
                const bool press = ev.type == ButtonPress;
                const unsigned b = ev.xbutton.button;
                const std::uint32_t mods = modifier_bits(ev.xbutton.state);
                // The position is sent ahead of the button, so the click lands where X reports it
                // even if no motion event came before.
                w.on_event(window_events::PointerMoved{logical(ev.xbutton.x), logical(ev.xbutton.y),
                                                       mods});
                // X reports scrolling as buttons 4 to 7, with a press and a release for each step.
                // Only the press is counted, or every step would scroll twice; button 5, for
                // example, gives dy = -1.
                if (b >= 4 && b <= 7) {
                    if (press) {
                        const float dy = b == 4 ? 1.0f : b == 5 ? -1.0f : 0.0f;
                        const float dx = b == 6 ? 1.0f : b == 7 ? -1.0f : 0.0f;
                        w.on_event(window_events::Wheel{false, dx, dy, mods});
                    }
                    break;
                }
                const WindowButton button = b == 1   ? WindowButton::left
                                            : b == 2 ? WindowButton::middle
                                            : b == 3 ? WindowButton::right
                                            : b == 8 ? WindowButton::back
                                            : b == 9 ? WindowButton::forward
                                                     : WindowButton::other;
                if (press) {
                    w.on_event(window_events::ButtonPressed{button, mods});
                } else {
                    w.on_event(window_events::ButtonReleased{button, mods});
                }
                break;
            }
            case EnterNotify:
                w.on_event(window_events::PointerEntered{});
                break;
            case LeaveNotify:
                w.on_event(window_events::PointerLeft{});
                break;
            case KeyPress:
            case KeyRelease: {
                char buf[64];
                KeySym sym = 0;
                const int n = XLookupString(&ev.xkey, buf, sizeof(buf), &sym, nullptr);
                // XLookupString does not terminate the buffer, so the returned length sets the end
                // of the text.
                const std::string text(buf, static_cast<std::size_t>(std::max(0, n)));
                const bool press = ev.type == KeyPress;
                // Tested before the insert below: the first press finds no entry, and a further
                // press without a release between them is a repeat.
                const bool repeat = press && held_.count(ev.xkey.keycode) > 0;
                if (press) {
                    held_.insert(ev.xkey.keycode);
                } else {
                    held_.erase(ev.xkey.keycode);
                }
                // A release carries no text, so a character is entered once per press and not
                // again when the key comes up.
                w.on_event(window_events::Key{key_name(sym, text), press ? text : std::string(),
                                              press, repeat, modifier_bits(ev.xkey.state)});
                break;
            }
            case ConfigureNotify:
                // An event's serial names the last request the server had handled. If the resize
                // went out as request 120, an event with serial 118 still shows the old size and
                // is dropped, while 120 passes.
                if (ev.xconfigure.serial < resize_serial_) break;
                // The size goes out in physical pixels together with the scale, unlike the pointer
                // positions, which are already logical.
                w.on_event(window_events::Resized{static_cast<std::uint32_t>(ev.xconfigure.width),
                                                  static_cast<std::uint32_t>(ev.xconfigure.height),
                                                  s});
                break;
            case FocusIn:
                w.on_event(window_events::Focused{});
                break;
            case FocusOut:
                w.on_event(window_events::Unfocused{});
                break;
            case MapNotify:
                mapped_ = true;
                w.request_repaint();
                break;
            case UnmapNotify:
                mapped_ = false;
                break;
            case VisibilityNotify:
                obscured_ = ev.xvisibility.state == VisibilityFullyObscured;
                w.request_repaint();
                break;
            case Expose:
                // No backing store: whatever was covered must be drawn again.
                w.request_repaint();
                break;
            case DestroyNotify:
                // Happens when the parent is destroyed and takes this window with it. From then on
                // native_handle returns 0 and close does not destroy the window again.
                if (ev.xdestroywindow.window == window_) destroyed_ = true;
                break;
            case ClientMessage:
                if (static_cast<Atom>(ev.xclient.message_type) == close_atom_) {
                    // This destroys the EditorWindow that w refers to, so nothing may touch w
                    // afterwards; hence the immediate return.
                    close();
                    return;
                }
                break;
            default:
                // Catches selected events without a case of their own, such as ReparentNotify.
                w.on_event(window_events::Other{});
                break;
        }
    }

    Display* display_;
    quelm_core::EditorHostLoop* loop_;
    Window window_ = 0;
    Atom close_atom_ = 0;
    // Shared with the config's owner and read at each conversion, so a changed scale applies from
    // the next event on.
    std::shared_ptr<quelm_gui::EditorScale> scale_;
    std::unique_ptr<EditorWindow> window_state_;
    std::vector<std::uint64_t> tokens_;
    // Holds keycodes and not keysyms, because the keysym can change between press and release when
    // Shift changes, which would leave a stale entry.
    std::set<unsigned> held_;
    bool mapped_ = false;
    bool obscured_ = false;
    bool destroyed_ = false;
    // Serial of the latest resize request; the initial 0 lets every size event through.
    unsigned long resize_serial_ = 0;
};

}  // namespace

double x11_system_scale() {
    // Computed at the first call and kept for the life of the process, so a later change of the
    // desktop's DPI is not seen.
    static const double scale = [] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return 1.0;
        const char* db = XResourceManagerString(d);
        // The string belongs to the display, so it is parsed before the connection closes. A
        // missing resource is passed on as 0.0.
        const double dpi = db ? parse_xft_dpi(db) : 0.0;
        XCloseDisplay(d);
        return quelm_gui::scale_from_dpi(dpi);
    }();
    return scale;
}

// A parent that is not an X11 window gets a headless window, not an error. Null is returned only
// when the display or the child window cannot be opened, so callers must check for it.
std::shared_ptr<EditorWindowHandle> open_editor_window(const quelm_core::ParentWindow& parent,
                                                       const std::string& title,
                                                       EditorWindowConfig config) {
    if (parent.kind != quelm_core::ParentWindow::Kind::x11 || parent.native == 0) {
        return std::make_shared<HeadlessWindow>(std::move(config));
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        quelm_gui::target_logger("quelm_imvex::editor")
            ->error("imvex editor: could not open the X display");
        return nullptr;
    }
    // From here on the window object owns the connection.
    auto w = std::make_shared<X11Window>(d, static_cast<Window>(parent.native), parent.loop);
    if (!w->create(static_cast<Window>(parent.native), title, std::move(config))) {
        quelm_gui::target_logger("quelm_imvex::editor")
            ->error("imvex editor: could not create the child window");
        return nullptr;  // the destructor closes the display
    }
    return w;
}

}  // namespace quelm_imvex
