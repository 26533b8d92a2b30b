#pragma once
// Drives GTK menus the way a user does: real pointer and key events through
// XTest on the X server, the GTK main loop pumped meanwhile, menus opened
// along a path of labels and items chosen by their label.

// gtest before Xlib, whose macros (None, Bool) break gtest's headers.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quelm_standalone_test {

using namespace std::chrono_literals;

// GTK on its X11 backend without the program's arguments; false without a
// display.
inline bool init_gtk() {
    if (std::getenv("DISPLAY") == nullptr) return false;
    // The file chooser keeps its settings; no session bus here.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

inline std::filesystem::path artifact_dir() {
    std::filesystem::path dir = QUELM_TEST_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

class MenuDriver {
public:
    MenuDriver() = default;
    ~MenuDriver() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;

    // The connection XTest sends on; false without one or without XTest.
    bool open_display() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
        dpy_ = XOpenDisplay(nullptr);
        if (dpy_ == nullptr) return false;
        int ev = 0, err = 0, major = 0, minor = 0;
        return XTestQueryExtension(dpy_, &ev, &err, &major, &minor) != False;
    }

    static bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }
    static void pump_for(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    static bool pump_until(const std::function<bool()>& condition,
                           std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (condition()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return condition();
    }

    // --- real input -------------------------------------------------------
    void pointer_to(int x, int y) {
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
        XFlush(dpy_);
        pump_for(60ms);
    }
    void click_at(int x, int y) {
        pointer_to(x, y);
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XFlush(dpy_);
        pump_for(40ms);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        XFlush(dpy_);
        pump_for(80ms);
    }
    void key(KeySym sym, bool ctrl = false) {
        const KeyCode ctrl_code = XKeysymToKeycode(dpy_, XK_Control_L);
        if (ctrl) XTestFakeKeyEvent(dpy_, ctrl_code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), True, CurrentTime);
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), False, CurrentTime);
        if (ctrl) XTestFakeKeyEvent(dpy_, ctrl_code, False, CurrentTime);
        XFlush(dpy_);
        pump_for(30ms);
    }
    void type(const std::string& text) {
        for (char c : text) {
            const bool upper = c >= 'A' && c <= 'Z';
            const KeyCode shift = XKeysymToKeycode(dpy_, XK_Shift_L);
            if (upper) XTestFakeKeyEvent(dpy_, shift, True, CurrentTime);
            const KeySym sym = c == ' ' ? XK_space : static_cast<KeySym>(upper ? c - 'A' + 'a' : c);
            XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), True, CurrentTime);
            XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), False, CurrentTime);
            if (upper) XTestFakeKeyEvent(dpy_, shift, False, CurrentTime);
            XFlush(dpy_);
            pump_for(15ms);
        }
    }

    // The centre of a widget in root coordinates.
    static std::pair<int, int> centre_of(GtkWidget* widget) {
        GtkWidget* top = gtk_widget_get_toplevel(widget);
        GtkAllocation a{};
        gtk_widget_get_allocation(widget, &a);
        int x = 0, y = 0, ox = 0, oy = 0;
        gtk_widget_translate_coordinates(widget, top, a.width / 2, a.height / 2, &x, &y);
        gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
        return {ox + x, oy + y};
    }
    void click_widget(GtkWidget* widget) {
        const auto [x, y] = centre_of(widget);
        click_at(x, y);
    }

    // The item of a menu shell with that label (the `nth` of several with
    // it, 0 for the first).
    static GtkWidget* item_in(GtkWidget* shell, const std::string& label, std::size_t nth = 0) {
        GtkWidget* found = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* c = children; c != nullptr && found == nullptr; c = c->next) {
            if (!GTK_IS_MENU_ITEM(c->data) || GTK_IS_SEPARATOR_MENU_ITEM(c->data)) continue;
            const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(c->data));
            if (text != nullptr && label == text && nth-- == 0) found = GTK_WIDGET(c->data);
        }
        g_list_free(children);
        return found;
    }
    static std::vector<std::string> labels_in(GtkWidget* shell) {
        std::vector<std::string> out;
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* c = children; c != nullptr; c = c->next) {
            if (GTK_IS_SEPARATOR_MENU_ITEM(c->data)) {
                out.emplace_back("-");
            } else if (GTK_IS_MENU_ITEM(c->data)) {
                const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(c->data));
                out.emplace_back(text != nullptr ? text : "");
            }
        }
        g_list_free(children);
        return out;
    }

    // Opens the menus along `path` with clicks and returns the last menu
    // opened (the one that holds the item to choose), or null.
    GtkWidget* open_path(const std::vector<std::string>& path) {
        GtkWidget* shell = bar_;
        for (const std::string& label : path) {
            GtkWidget* item = item_in(shell, label);
            if (item == nullptr) {
                ADD_FAILURE() << "no item \"" << label << "\"";
                return nullptr;
            }
            GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
            if (menu == nullptr) {
                ADD_FAILURE() << "\"" << label << "\" opens no menu";
                return nullptr;
            }
            click_widget(item);
            if (!pump_until([&] { return gtk_widget_get_mapped(menu) != FALSE; }, 3s)) {
                ADD_FAILURE() << "\"" << label << "\" did not open";
                return nullptr;
            }
            pump_for(100ms);
            shell = menu;
        }
        return shell;
    }
    // Opens `path` and clicks the item `choice` (the `nth` of that label)
    // in its last menu.
    void choose(const std::vector<std::string>& path, const std::string& choice,
                std::size_t nth = 0) {
        GtkWidget* menu = open_path(path);
        ASSERT_NE(menu, nullptr);
        GtkWidget* item = item_in(menu, choice, nth);
        ASSERT_NE(item, nullptr) << "no item \"" << choice << "\" in "
                                 << ::testing::PrintToString(labels_in(menu));
        click_widget(item);
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(menu) == FALSE; }, 3s))
            << "menu stayed open";
        pump_for(50ms);
    }
    void close_menus() {
        key(XK_Escape);
        key(XK_Escape);
        key(XK_Escape);
        pump_for(100ms);
    }

    void screenshot(const std::string& name, int width, int height) {
        GdkPixbuf* shot =
            gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, width, height);
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(
            gdk_pixbuf_save(shot, (artifact_dir() / name).c_str(), "png", nullptr, nullptr));
        g_object_unref(shot);
    }

    // A window titled "Gyrastel" of `width` x `height` with a menu bar (bar_)
    // above an empty area, as the host window lays itself out.
    GtkWidget* make_window(int width, int height) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "Gyrastel");
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        bar_ = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), gtk_drawing_area_new(), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        return window;
    }
    // Shows it at the screen's top left corner; false when it never maps.
    bool show_window(GtkWidget* window) {
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        gtk_widget_show_all(window);
        const bool mapped = pump_until([&] { return gtk_widget_get_mapped(bar_) != FALSE; }, 5s);
        pump_for(200ms);
        return mapped;
    }

    Display* dpy_ = nullptr;
    GtkWidget* bar_ = nullptr;  // the menu bar that open_path starts from
};

}  // namespace quelm_standalone_test
