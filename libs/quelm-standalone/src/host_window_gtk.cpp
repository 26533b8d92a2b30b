// The GTK 3 host window (X11 backend): what it provides and what it leaves
// out.
//  - A top-level window titled after the plugin: a menu bar, then a native
//    drawing area whose X window parents the editor's child window.
//  - The editor's X connection is read on the main loop through a GSource
//    that also looks at events already queued client-side; the editor's
//    frame tick and the host's resize-request poll run on one 16 ms timer.
//  - Keyboard focus stays with GTK: the host sees every key first (its
//    shortcuts and the computer keyboard) and hands the keys it does not use
//    to the editor in-process; while the editor edits text it gets them all.
//  - Size limits and aspect as geometry hints, with the menu bar as the
//    base size so the aspect holds for the area below it; scale Xft.dpi/96.
//  - Left out: menus' contents (attached to the bar by the menus' own
//    code), client-side decorations, Wayland.

#include "host_window_gtk.hpp"

#include "host_keyboard.hpp"
#include "host_menus.hpp"
#include "host_window.hpp"
#include "preset_menu.hpp"
#include "window_icon_pngs.h"

#include <quelm-standalone/host_editor_context.hpp>
#include <quelm-standalone/verbose.hpp>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace quelm_standalone {
namespace {

void status_line(std::string_view line) {
    if (!verbose()) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// GLib's and GTK's own diagnostics would mix into the console lines users
// and scripts read; the host prints only its own.
void silence_glib_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_writer_func(
            [](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; },
            nullptr, nullptr);
    });
}

// Xft.dpi / 96 as GTK reads it (XSETTINGS, else the Xft.dpi resource);
// 1.0 when unset. Fixed for the run: X11 has one DPI for the screen.
double system_scale() {
    gint xft_dpi = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &xft_dpi, nullptr);
    if (xft_dpi <= 0) return 1.0;
    return static_cast<double>(xft_dpi) / 1024.0 / 96.0;
}

std::uint32_t editor_modifiers(guint state) {
    std::uint32_t m = 0;
    if ((state & GDK_MOD1_MASK) != 0) m |= quelm_core::k_modifier_alt;
    if ((state & GDK_CONTROL_MASK) != 0) m |= quelm_core::k_modifier_ctrl;
    if ((state & GDK_SHIFT_MASK) != 0) m |= quelm_core::k_modifier_shift;
    return m;
}

// The editor's name of a key (see quelm_core::HostKeyEvent).
std::string editor_key_name(guint keyval, const std::string& text) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return "Enter";
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
            return "Tab";
        case GDK_KEY_Left:
            return "ArrowLeft";
        case GDK_KEY_Right:
            return "ArrowRight";
        case GDK_KEY_Up:
            return "ArrowUp";
        case GDK_KEY_Down:
            return "ArrowDown";
        case GDK_KEY_End:
            return "End";
        case GDK_KEY_Home:
            return "Home";
        case GDK_KEY_Page_Up:
            return "PageUp";
        case GDK_KEY_Page_Down:
            return "PageDown";
        case GDK_KEY_BackSpace:
            return "Backspace";
        case GDK_KEY_Delete:
            return "Delete";
        case GDK_KEY_Escape:
            return "Escape";
        case GDK_KEY_Insert:
            return "Insert";
        default:
            break;
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35) {
        return "F" + std::to_string(keyval - GDK_KEY_F1 + 1);
    }
    if (keyval >= 0x20 && keyval < 0x7f) return std::string(1, static_cast<char>(keyval));
    return text;
}

std::string typed_text(const GdkEventKey& e) {
    if ((e.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return {};
    const gunichar c = gdk_keyval_to_unicode(e.keyval);
    if (c < 0x20 || c == 0x7f) return {};
    char buf[8] = {};
    const gint n = g_unichar_to_utf8(c, buf);
    return std::string(buf, static_cast<std::size_t>(n));
}

// A GSource over the editor's X connection: ready when the socket is
// readable or when Xlib already holds read events in its queue (a poll on
// the socket alone misses those and leaves them stuck).
struct FdSource {
    GSource base;
    gpointer tag;
    std::function<bool()>* pending;
    std::function<void()>* readable;
};

gboolean fd_source_prepare(GSource* s, gint* timeout) {
    *timeout = -1;
    return (*reinterpret_cast<FdSource*>(s)->pending)() ? TRUE : FALSE;
}
gboolean fd_source_check(GSource* s) {
    auto* f = reinterpret_cast<FdSource*>(s);
    return ((g_source_query_unix_fd(s, f->tag) & G_IO_IN) != 0 || (*f->pending)()) ? TRUE : FALSE;
}
gboolean fd_source_dispatch(GSource* s, GSourceFunc, gpointer) {
    (*reinterpret_cast<FdSource*>(s)->readable)();
    return G_SOURCE_CONTINUE;
}
GSourceFuncs k_fd_source_funcs = {fd_source_prepare, fd_source_check, fd_source_dispatch,
                                  nullptr,           nullptr,         nullptr};

class GtkHostWindow final : public HostWindowShell, public quelm_core::EditorHostLoop {
public:
    GtkHostWindow() = default;
    ~GtkHostWindow() override;
    GtkHostWindow(const GtkHostWindow&) = delete;
    GtkHostWindow& operator=(const GtkHostWindow&) = delete;

    void build(HostWindowSetup& setup);
    void run() { gtk_main(); }

    // HostWindowShell
    void resize_client(std::uint32_t width, std::uint32_t height) override;
    void apply_limits(const WindowSizeLimits& limits) override;

    // EditorHostLoop
    std::uint64_t watch_fd(int fd, std::function<bool()> pending,
                           std::function<void()> on_readable) override;
    std::uint64_t add_frame_tick(std::function<void()> tick) override;
    void set_key_sink(quelm_core::EditorKeySink* sink) override { key_sink_ = sink; }
    void remove(std::uint64_t token) override;

private:
    struct Watch {
        std::function<bool()> pending;
        std::function<void()> readable;
        GSource* source = nullptr;
    };

    static gboolean on_key_event(GtkWidget*, GdkEventKey* e, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_area_allocate(GtkWidget*, GdkRectangle* a, gpointer self);
    static gboolean on_area_draw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }
    static gboolean on_tick(gpointer self);

    bool route_key(const GdkEventKey& e);
    bool forward_to_editor(const GdkEventKey& e, bool repeat);
    int menu_bar_height() const;
    void set_icon();

    GtkWidget* window_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    GtkWidget* area_ = nullptr;
    double scale_ = 1.0;
    std::shared_ptr<PresetMenu> presets_;
    HostMenusHandle menus_;
    std::shared_ptr<std::uint8_t> computer_keyboard_;
    std::unique_ptr<HostWindow> host_;
    std::map<std::uint64_t, Watch> watches_;
    std::map<std::uint64_t, std::function<void()>> ticks_;
    std::uint64_t next_token_ = 1;
    guint tick_source_ = 0;
    quelm_core::EditorKeySink* key_sink_ = nullptr;
    std::set<guint16> held_;       // hardware key codes held down
    std::set<guint16> to_editor_;  // presses the editor took: their releases go there too
    std::set<guint16> to_host_;    // presses the host used: their releases stay with it
    bool destroyed_ = false;
    bool in_allocate_ = false;
    std::optional<WindowSizeLimits> deferred_limits_;
    guint deferred_source_ = 0;
    std::optional<quelm_core::EditorSize> deferred_resize_;
    guint deferred_resize_source_ = 0;
    std::function<void()> on_shown_;
};

GtkHostWindow::~GtkHostWindow() {
    menus_.reset();
    if (tick_source_ != 0) g_source_remove(tick_source_);
    if (deferred_source_ != 0) g_source_remove(deferred_source_);
    if (deferred_resize_source_ != 0) g_source_remove(deferred_resize_source_);
    host_.reset();  // closes the editor, which leaves the loop
    for (auto& [token, w] : watches_) {
        g_source_destroy(w.source);
        g_source_unref(w.source);
    }
    watches_.clear();
    if (window_ && !destroyed_) gtk_widget_destroy(window_);
}

int GtkHostWindow::menu_bar_height() const {
    gint min = 0;
    gint natural = 0;
    gtk_widget_get_preferred_height(menu_bar_, &min, &natural);
    return natural;
}

void GtkHostWindow::set_icon() {
    GList* list = nullptr;
    for (const auto& png : k_window_icon_pngs) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (!loader) continue;
        if (gdk_pixbuf_loader_write(loader, png.bytes, png.length, nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) {
                list = g_list_append(list, g_object_ref(pb));
            }
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    // A window without an icon still works: failures leave it out.
    if (list) gtk_window_set_icon_list(GTK_WINDOW(window_), list);
    g_list_free_full(list, g_object_unref);
}

void GtkHostWindow::build(HostWindowSetup& setup) {
    scale_ = system_scale();
    on_shown_ = std::move(setup.on_shown);
    quelm_core::Editor& editor = *setup.editor;
    AudioSession& session = *setup.session;

    const PluginDescriptor& plugin = *setup.plugin;
    computer_keyboard_ = setup.computer_keyboard;

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), plugin.name.c_str());
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);

    // The preset menu, the layouts' totals, then the menu bar with the
    // "Settings" and "Presets" menus; the area below it is the editor's.
    const PresetIdentity identity{plugin.vendor, plugin.name, plugin.id_path,
                                  plugin.preset_extension, plugin.id_hash};
    presets_ = build_preset_menu(session.plugin, setup.presets_dir, identity,
                                 gtk_save_dialog(GTK_WINDOW(window_)));
    std::vector<LayoutTotals> layouts = layout_totals(plugin.bus_layouts());
    menu_bar_ = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
    if (setup.midi) {
        menus_ = append_host_menus(GTK_MENU_BAR(menu_bar_), HostMenuContext{session,
                                                                            session.input,
                                                                            *setup.midi,
                                                                            *computer_keyboard_,
                                                                            presets_,
                                                                            std::move(layouts),
                                                                            plugin.name,
                                                                            verbose(),
                                                                            {},
                                                                            nullptr});
    }
    area_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_widget_set_can_focus(area_, FALSE);
    gtk_box_pack_start(GTK_BOX(box), area_, TRUE, TRUE, 0);
    // Hidden widgets measure 0 high: the bar's height goes into every size
    // and limit below.
    gtk_widget_show_all(box);
    // The editor draws the whole area: GTK must not paint over it.
    g_signal_connect(area_, "draw", G_CALLBACK(on_area_draw), nullptr);

    // Style by the editor's resizability.
    const bool resizable = editor.can_resize();
    gtk_window_set_resizable(GTK_WINDOW(window_), resizable ? TRUE : FALSE);
    const quelm_core::EditorSize start = editor.size();
    const int bar = menu_bar_height();
    gtk_window_set_default_size(GTK_WINDOW(window_), scale_to_physical(start.width, scale_),
                                scale_to_physical(start.height, scale_) + bar);
    gtk_widget_realize(window_);
    GdkWindow* top = gtk_widget_get_window(window_);
    if (!resizable) {
        gdk_window_set_functions(
            top, static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_RESIZE | GDK_FUNC_MINIMIZE |
                                            GDK_FUNC_MAXIMIZE));
    } else if (!editor.can_maximize()) {
        gdk_window_set_functions(top, static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
    }
    set_icon();

    // The area's own X window parents the editor: made native and known to
    // the server before the editor's connection uses it.
    gtk_widget_realize(area_);
    GdkWindow* area_window = gtk_widget_get_window(area_);
    gdk_window_ensure_native(area_window);
    const std::uint64_t xid = gdk_x11_window_get_xid(area_window);
    gdk_display_sync(gtk_widget_get_display(window_));

    HostKeyServices keys;
    keys.transport = session.transport;
    keys.event_queue = session.event_queue;
    keys.output_enabled = session.output_enabled;
    keys.computer_keyboard = setup.computer_keyboard;
    keys.input = session.input;
    keys.takes_input = session.takes_input;
    keys.status = status_line;
    keys.save = [p = presets_] { p->save(); };
    keys.save_as = [p = presets_] { p->save_as(); };
    host_ = std::make_unique<HostWindow>(*this, std::move(setup.editor), setup.resize_request,
                                         HostKeyboard(std::move(keys)),
                                         setup.midi ? setup.midi->stop_flag() : nullptr);

    const quelm_core::EditorContext context = attach_editor(
        session.plugin, session.transport, session.state_mailbox, setup.resize_request);
    host_->editor().set_standalone(true);
    host_->editor().open(quelm_core::ParentWindow{quelm_core::ParentWindow::Kind::x11, xid, this},
                         context);

    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_event), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key_event), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(on_area_allocate), this);
    tick_source_ = g_timeout_add(16, on_tick, this);
    gtk_widget_show_all(window_);
    if (on_shown_) on_shown_();
}

void GtkHostWindow::resize_client(std::uint32_t width, std::uint32_t height) {
    if (in_allocate_) {
        deferred_resize_ = quelm_core::EditorSize{width, height};
        if (deferred_resize_source_ == 0) {
            deferred_resize_source_ = g_idle_add(
                [](gpointer self) {
                    auto* w = static_cast<GtkHostWindow*>(self);
                    w->deferred_resize_source_ = 0;
                    if (auto r = std::exchange(w->deferred_resize_, std::nullopt)) {
                        w->resize_client(r->width, r->height);
                    }
                    return G_SOURCE_REMOVE;
                },
                this);
        }
        return;
    }
    gtk_window_resize(GTK_WINDOW(window_), std::max(1, scale_to_physical(width, scale_)),
                      std::max(1, scale_to_physical(height, scale_) + menu_bar_height()));
}

void GtkHostWindow::apply_limits(const WindowSizeLimits& limits) {
    if (in_allocate_) {
        // GTK drops a resize queued while it allocates (new hints queue
        // one): install them once the allocation is over.
        deferred_limits_ = limits;
        if (deferred_source_ == 0) {
            deferred_source_ = g_idle_add(
                [](gpointer self) {
                    auto* w = static_cast<GtkHostWindow*>(self);
                    w->deferred_source_ = 0;
                    if (auto l = std::exchange(w->deferred_limits_, std::nullopt)) {
                        w->apply_limits(*l);
                    }
                    return G_SOURCE_REMOVE;
                },
                this);
        }
        return;
    }
    const PhysicalLimits p = physical_limits(limits, scale_);
    const int bar = menu_bar_height();
    GdkGeometry g{};
    auto mask = static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_BASE_SIZE);
    g.min_width = std::max(1, p.min_width);
    g.min_height = std::max(1, p.min_height) + bar;
    // The menu bar is the base: the window manager takes it off before it
    // applies the aspect, so the ratio holds for the editor's area.
    g.base_width = 0;
    g.base_height = bar;
    if (p.max_width || p.max_height) {
        mask = static_cast<GdkWindowHints>(mask | GDK_HINT_MAX_SIZE);
        g.max_width = p.max_width ? *p.max_width : G_MAXSHORT;
        g.max_height = p.max_height ? *p.max_height + bar : G_MAXSHORT;
    }
    if (p.aspect) {
        mask = static_cast<GdkWindowHints>(mask | GDK_HINT_ASPECT);
        g.min_aspect = g.max_aspect =
            static_cast<double>(p.aspect->width) / static_cast<double>(p.aspect->height);
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &g, mask);
}

std::uint64_t GtkHostWindow::watch_fd(int fd, std::function<bool()> pending,
                                      std::function<void()> on_readable) {
    const std::uint64_t token = next_token_++;
    Watch& w = watches_[token];
    w.pending = std::move(pending);
    w.readable = std::move(on_readable);
    w.source = g_source_new(&k_fd_source_funcs, sizeof(FdSource));
    auto* f = reinterpret_cast<FdSource*>(w.source);
    f->pending = &w.pending;
    f->readable = &w.readable;
    f->tag = g_source_add_unix_fd(w.source, fd, G_IO_IN);
    g_source_attach(w.source, nullptr);
    return token;
}

std::uint64_t GtkHostWindow::add_frame_tick(std::function<void()> tick) {
    const std::uint64_t token = next_token_++;
    ticks_[token] = std::move(tick);
    return token;
}

void GtkHostWindow::remove(std::uint64_t token) {
    if (auto it = watches_.find(token); it != watches_.end()) {
        g_source_destroy(it->second.source);
        g_source_unref(it->second.source);
        watches_.erase(it);
    }
    ticks_.erase(token);
}

gboolean GtkHostWindow::on_tick(gpointer self) {
    auto* w = static_cast<GtkHostWindow*>(self);
    // The host first (a resize request resizes the window), then the
    // editor's frame, which sees the new size.
    if (w->host_) w->host_->on_frame();
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, tick] : w->ticks_) tokens.push_back(token);
    for (const auto token : tokens) {
        // A tick may close the editor, which removes the ticks.
        if (auto it = w->ticks_.find(token); it != w->ticks_.end()) it->second();
    }
    return G_SOURCE_CONTINUE;
}

void GtkHostWindow::on_area_allocate(GtkWidget*, GdkRectangle* a, gpointer self) {
    auto* w = static_cast<GtkHostWindow*>(self);
    if (!w->host_ || a->width <= 0 || a->height <= 0) return;
    // With the GDK window scale at 1, GTK units are physical pixels.
    w->in_allocate_ = true;
    w->host_->on_resized(static_cast<std::uint32_t>(a->width),
                         static_cast<std::uint32_t>(a->height), w->scale_);
    w->in_allocate_ = false;
}

bool GtkHostWindow::forward_to_editor(const GdkEventKey& e, bool repeat) {
    if (!key_sink_) return false;
    const std::string text = e.type == GDK_KEY_PRESS ? typed_text(e) : std::string();
    quelm_core::HostKeyEvent k;
    k.name = editor_key_name(e.keyval, text);
    k.text = text;
    k.pressed = e.type == GDK_KEY_PRESS;
    k.repeat = repeat;
    k.modifiers = editor_modifiers(e.state);
    return key_sink_->key(k);
}

bool GtkHostWindow::route_key(const GdkEventKey& e) {
    const bool down = e.type == GDK_KEY_PRESS;
    const bool repeat = down && held_.count(e.hardware_keycode) > 0;
    if (down) {
        held_.insert(e.hardware_keycode);
    } else {
        held_.erase(e.hardware_keycode);
    }
    // A release whose press the editor took goes to the editor, so a field
    // that ended its edit on that press does not turn the release into a note.
    if (!down && to_editor_.erase(e.hardware_keycode) > 0) {
        (void)forward_to_editor(e, false);
        return true;
    }
    // Likewise a release whose press the host used stays with the host, so
    // a note played before a text field opened still ends.
    const bool host_press = !down && to_host_.erase(e.hardware_keycode) > 0;
    if (!host_press && key_sink_ && key_sink_->editing_text()) {
        if (down) to_editor_.insert(e.hardware_keycode);
        (void)forward_to_editor(e, repeat);
        return true;
    }
    PhysicalKey k;
    k.code = key_code_from_x_keycode(e.hardware_keycode);
    k.down = down;
    k.repeat = repeat;
    k.ctrl = (e.state & GDK_CONTROL_MASK) != 0;
    k.shift = (e.state & GDK_SHIFT_MASK) != 0;
    if (host_ && host_->on_key(k)) {
        if (down) to_host_.insert(e.hardware_keycode);
        return true;
    }
    if (forward_to_editor(e, repeat)) {
        if (down) to_editor_.insert(e.hardware_keycode);
        return true;
    }
    return false;  // GTK's own handling: F10 opens the menu bar
}

gboolean GtkHostWindow::on_key_event(GtkWidget*, GdkEventKey* e, gpointer self) {
    return static_cast<GtkHostWindow*>(self)->route_key(*e) ? TRUE : FALSE;
}

gboolean GtkHostWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
    // Releases that happen while another window has the focus never arrive:
    // forget what was held so the next press is not taken for a repeat.
    auto* w = static_cast<GtkHostWindow*>(self);
    w->held_.clear();
    w->to_editor_.clear();
    w->to_host_.clear();
    return FALSE;
}

gboolean GtkHostWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // The editor first: destroying the window under a running render
    // thread loses its surface, and X errors on the editor's connection
    // could end the process.
    auto* w = static_cast<GtkHostWindow*>(self);
    if (w->tick_source_ != 0) {
        g_source_remove(w->tick_source_);
        w->tick_source_ = 0;
    }
    if (w->host_) w->host_->close_editor();
    // The menus' state goes before the bar it lives in.
    w->menus_.reset();
    return FALSE;
}

void GtkHostWindow::on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkHostWindow*>(self);
    w->destroyed_ = true;
    if (w->host_) w->host_->close_editor();
    w->menus_.reset();
    gtk_main_quit();
}

std::string no_display_reason() {
    const char* d = std::getenv("DISPLAY");
    if (!d || *d == '\0') return "no X display is set (DISPLAY is empty)";
    return fmt::format("cannot open X display \"{}\"", d);
}

}  // namespace

quelm_core::Result<HostWindowClosed, HostWindowFailure> run_host_window(HostWindowSetup setup) {
    silence_glib_logging();
    // Numbers are always read and written with '.', whatever the locale.
    gtk_disable_setlocale();
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        return HostWindowFailure{HostWindowError::no_display, no_display_reason()};
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        return HostWindowFailure{HostWindowError::no_display, no_display_reason()};
    }
    // GTK units are physical pixels; the window scales by Xft.dpi itself.
    gdk_x11_display_set_window_scale(display, 1);
    {
        GtkHostWindow window;
        window.build(setup);
        window.run();
    }
    return HostWindowClosed{};
}

}  // namespace quelm_standalone
