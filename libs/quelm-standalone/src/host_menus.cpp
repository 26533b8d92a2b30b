// GTK 3 binding of the host menus: plain GtkMenuItem and GtkCheckMenuItem
// items (labels without mnemonics or markup, so names show as they are),
// one GtkMenu per popup, refilled in the popup's "show" handler, which GTK
// runs before it sizes and maps the popup. Each item keeps its command id as
// object data; its "activate" runs the command. No accelerator group is
// installed: the shortcut texts are shown only, the host window runs the
// keys itself (an accelerator group would run each shortcut twice).

#include "host_menus.hpp"

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/midi_channel_filter.hpp>
#include <quelm-standalone/output_stream_status.hpp>

#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include <quelm-utils/console_text.hpp>

namespace quelm_standalone {

namespace {

// add_item stores the id under this key and on_activate reads it back.
constexpr const char* k_id_key = "quelm-command-id";

const char* on_off(bool on) {
    return on ? "ON" : "OFF";
}

// Clamps where a plain cast would wrap: 70000 becomes 65535, not 4464.
std::uint16_t saturate16(std::uint64_t v) {
    return static_cast<std::uint16_t>(
        std::min<std::uint64_t>(v, std::numeric_limits<std::uint16_t>::max()));
}

// "Omni" or "Channel(3)" (0-based), as the verbose lines show the filter.
std::string filter_text(std::uint8_t byte) {
    const MidiChannelFilter filter = MidiChannelFilter::from_byte(byte);
    if (filter.kind() == MidiChannelFilter::Kind::Omni) return "Omni";
    return fmt::format("Channel({})", filter.channel_index());
}

}  // namespace

// Keeps the order and the number of layouts, so an index into the result also names the source
// layout.
std::vector<LayoutTotals> layout_totals(const std::vector<quelm_core::BusLayout>& layouts) {
    std::vector<LayoutTotals> out;
    out.reserve(layouts.size());
    for (const quelm_core::BusLayout& layout : layouts) {
        out.push_back(
            {saturate16(layout.input_channel_count()), saturate16(layout.output_channel_count())});
    }
    return out;
}

// Runs the menus of one menu bar. Showing a popup goes through on_show and refresh, which update
// its marks or rebuild its items with refill; a click goes through on_activate to command, which
// looks the id up in the entries last shown and then stores a value, posts a request or calls the
// preset menu. GTK and GLib hold this object's address as callback data, so it can be neither
// copied nor moved, and the destructor has to undo those registrations.
class HostMenus {
public:
    explicit HostMenus(HostMenuContext context) : ctx_(std::move(context)) {}
    ~HostMenus();
    HostMenus(const HostMenus&) = delete;
    HostMenus& operator=(const HostMenus&) = delete;

    void build(GtkMenuBar* bar);

private:
    void watch_output_stream();
    void report_stopped_stream(const std::string& reason);
    static gboolean on_stream_news(gpointer self);
    static gboolean on_stream_fd(gint fd, GIOCondition condition, gpointer self);
    // Selects what refresh does for a popup: settings and presets hold fixed items whose state is
    // updated, the other kinds are rebuilt from entries on each show.
    enum class What : std::uint8_t {
        settings,
        presets,
        load,
        input_device,
        output_device,
        input_channels,
        output_channels,
        bus_layout,
        midi_port,
        midi_channel,
    };
    // The "show" handler holds this struct's address, so popups_ stores pointers: the vector may
    // grow without moving a Popup.
    struct Popup {
        HostMenus* owner = nullptr;
        What what = What::settings;
        std::size_t port = 0;  // midi_port only
        // Carries a reference of its own, taken in add_popup and released in the destructor.
        GtkWidget* menu = nullptr;
        MenuEntries entries;  // what a refilled popup shows now
    };

    Popup& add_popup(What what, GtkWidget* parent_shell, const std::string& label,
                     std::size_t port = 0);
    GtkWidget* add_item(GtkWidget* shell, const MenuEntry& entry);
    // A command item that no refill replaces.
    GtkWidget* add_fixed(GtkWidget* shell, const char* label, std::uint16_t id);
    GtkWidget* add_check(GtkWidget* shell, const char* label, std::uint16_t id, guint key);
    void refill(Popup& popup, MenuEntries entries);
    void refresh(Popup& popup);
    void command(std::uint16_t id);
    void set_check(GtkWidget* item, bool on);
    Popup* popup_of(What what, std::size_t port = 0);
    std::optional<std::string> label_in(What what, std::uint16_t id, std::size_t port = 0);
    std::optional<DeviceChoice> device_in(What what, std::uint16_t id, std::size_t port = 0);
    AudioHost& device_host();
    void say(const std::string& line) const;

    static void on_show(GtkWidget* menu, gpointer popup);
    static void on_activate(GtkMenuItem* item, gpointer self);

    HostMenuContext ctx_;
    std::vector<std::unique_ptr<Popup>> popups_;
    // Each entry holds a reference, so the destructor can still reach the item if the menu bar was
    // destroyed earlier.
    std::vector<GtkWidget*> fixed_items_;  // the items that outlive refills
    // Stays null when the audio side takes no input.
    GtkWidget* mic_item_ = nullptr;
    GtkWidget* output_item_ = nullptr;
    GtkWidget* keyboard_item_ = nullptr;
    GtkWidget* save_item_ = nullptr;
    // Set while the menus change their own check marks: GTK runs "activate"
    // for every check mark set in code, which must not become a command.
    bool updating_ = false;
    // 0 means that no source is installed.
    guint stream_watch_ = 0;      // the GLib source that watches the output stream
    bool stop_reported_ = false;  // polled watch only
};

// The widgets can outlive this object, for the menu bar holds references too. Handlers that carry
// `this` or a Popup pointer are therefore disconnected before the memory behind them goes, and the
// stream watch is removed for the same reason.
HostMenus::~HostMenus() {
    if (stream_watch_ != 0) g_source_remove(stream_watch_);
    for (GtkWidget* item : fixed_items_) {
        g_signal_handlers_disconnect_by_data(item, this);
        g_object_unref(item);
    }
    for (const auto& popup : popups_) {
        g_signal_handlers_disconnect_by_data(popup->menu, popup.get());
        // This returns a newly allocated list, so the list is freed here while the widgets in it
        // stay with the container. If the bar was destroyed first, the popup is still a valid
        // object, just without children.
        GList* children = gtk_container_get_children(GTK_CONTAINER(popup->menu));
        for (GList* c = children; c != nullptr; c = c->next) {
            g_signal_handlers_disconnect_by_data(c->data, this);
        }
        g_list_free(children);
        g_object_unref(popup->menu);
    }
}

// Only for messages that verbose mode asks for; report_stopped_stream writes without this check.
void HostMenus::say(const std::string& line) const {
    if (!ctx_.verbose) return;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Creates the host on the first device listing unless the context brought one, then reuses it for
// both directions.
AudioHost& HostMenus::device_host() {
    if (!ctx_.device_host) ctx_.device_host = listing_audio_host();
    return *ctx_.device_host;
}

HostMenus::Popup& HostMenus::add_popup(What what, GtkWidget* parent_shell, const std::string& label,
                                       std::size_t port) {
    auto popup = std::make_unique<Popup>();
    popup->owner = this;
    popup->what = what;
    popup->port = port;
    popup->menu = gtk_menu_new();
    // A new menu has a floating reference. Sinking it makes the reference ours, so the pointer
    // stays valid until the destructor unrefs it, whatever happens to the parent item.
    g_object_ref_sink(popup->menu);
    g_signal_connect(popup->menu, "show", G_CALLBACK(&HostMenus::on_show), popup.get());
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), popup->menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(parent_shell), item);
    gtk_widget_show(item);
    // The returned reference survives later calls, because only the pointers in the vector move,
    // not the Popup.
    popups_.push_back(std::move(popup));
    return *popups_.back();
}

GtkWidget* HostMenus::add_item(GtkWidget* shell, const MenuEntry& entry) {
    GtkWidget* item = nullptr;
    switch (entry.kind) {
        case MenuEntry::Kind::separator:
            item = gtk_separator_menu_item_new();
            break;
        case MenuEntry::Kind::check:
            item = gtk_check_menu_item_new_with_label(entry.label.c_str());
            // Set before "activate" is connected below, so the initial mark cannot run a command.
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked ? TRUE : FALSE);
            break;
        case MenuEntry::Kind::command:
            item = gtk_menu_item_new_with_label(entry.label.c_str());
            break;
    }
    if (entry.kind != MenuEntry::Kind::separator) {
        gtk_widget_set_sensitive(item, entry.sensitive ? TRUE : FALSE);
        g_object_set_data(G_OBJECT(item), k_id_key, GUINT_TO_POINTER(entry.id));
        // Id 0 stands for no command; a line such as "(no devices)" gets no handler.
        if (entry.id != 0)
            g_signal_connect(item, "activate", G_CALLBACK(&HostMenus::on_activate), this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    gtk_widget_show(item);
    return item;
}

GtkWidget* HostMenus::add_fixed(GtkWidget* shell, const char* label, std::uint16_t id) {
    GtkWidget* item = add_item(shell, MenuEntry{MenuEntry::Kind::command, label, id, false, true});
    // The shell owns the item; this extra reference keeps the pointer usable for the destructor.
    fixed_items_.push_back(GTK_WIDGET(g_object_ref(item)));
    return item;
}

// The item starts unchecked whatever the real state is; refresh sets the mark each time the
// Settings popup is shown.
GtkWidget* HostMenus::add_check(GtkWidget* shell, const char* label, std::uint16_t id, guint key) {
    GtkWidget* item = add_item(shell, MenuEntry{MenuEntry::Kind::check, label, id, false, true});
    // The shortcut text only; the window runs the key.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key,
                              GDK_CONTROL_MASK);
    fixed_items_.push_back(GTK_WIDGET(g_object_ref(item)));
    return item;
}

// Replaces the popup's items but keeps the popup itself, so its "show" handler stays connected.
// The entries are stored because a later click brings only an id, which must be resolved against
// the list the user saw.
void HostMenus::refill(Popup& popup, MenuEntries entries) {
    updating_ = true;
    GList* children = gtk_container_get_children(GTK_CONTAINER(popup.menu));
    // Destroying an item removes it from the container; the loop is unaffected because it walks a
    // separate list.
    for (GList* c = children; c != nullptr; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
    for (const MenuEntry& entry : entries) {
        GtkWidget* item = add_item(popup.menu, entry);
        // One choice of several: drawn as the radio button it acts as.
        if (entry.kind == MenuEntry::Kind::check)
            gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
    }
    // Moved only after the loop, which still reads the entries.
    popup.entries = std::move(entries);
    updating_ = false;
}

// Accepts null, since the microphone item may not exist. updating_ is a flag and not a counter: a
// call from within refill would clear it while items are still being replaced.
void HostMenus::set_check(GtkWidget* item, bool on) {
    if (item == nullptr) return;
    updating_ = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), on ? TRUE : FALSE);
    updating_ = false;
}

// Settles which popups exist. The rest of the class relies on this: refresh skips a null
// microphone item, and command ignores channel and layout ids whose popup was not added.
void HostMenus::build(GtkMenuBar* bar) {
    GtkWidget* shell = GTK_WIDGET(bar);
    const bool takes_input = ctx_.audio.takes_input;

    GtkWidget* menu = add_popup(What::settings, shell, "Settings").menu;
    const MenuEntry sep{MenuEntry::Kind::separator, {}, 0, false, true};
    if (takes_input) mic_item_ = add_check(menu, "Mic Input", menu_id::mic_input, GDK_KEY_i);
    output_item_ = add_check(menu, "Audio Output", menu_id::audio_output, GDK_KEY_o);
    keyboard_item_ = add_check(menu, "Computer Keyboard", menu_id::computer_keyboard, GDK_KEY_k);
    add_item(menu, sep);
    if (takes_input) add_popup(What::input_device, menu, "Input Device");
    add_popup(What::output_device, menu, "Output Device");
    // With one channel there is nothing to route. The count from the context decides here, once;
    // refresh later uses the live count for the contents.
    if (ctx_.audio.channels >= 2) {
        add_item(menu, sep);
        if (takes_input) add_popup(What::input_channels, menu, "Input Channels");
        add_popup(What::output_channels, menu, "Output Channels");
    }
    if (ctx_.bus_layouts.size() > 1) {
        add_item(menu, sep);
        add_popup(What::bus_layout, menu, "Bus Layout");
    }
    // At least one MIDI Input popup appears even when the port count is 0.
    const std::size_t ports = std::max<std::size_t>(1, ctx_.midi.ports());
    // Sixteen ports of 64 ids fill 0xC900 to 0xCCFF, the range that command accepts for MIDI
    // ports.
    if (ports > k_max_midi_port_menus) {
        say(fmt::format(
            "MIDI menu shows the first {} of {} input ports; route the rest with --midi-input\n",
            k_max_midi_port_menus, ports));
    }
    add_item(menu, sep);
    for (std::size_t p = 0; p < std::min(ports, k_max_midi_port_menus); ++p) {
        add_popup(
            What::midi_port, menu,
            ports == 1 ? std::string("MIDI Input") : fmt::format("MIDI Input - Port {}", p + 1), p);
    }
    add_popup(What::midi_channel, menu, "MIDI Channel");

    GtkWidget* pmenu = add_popup(What::presets, shell, "Presets").menu;
    Popup& load = add_popup(What::load, pmenu, "Load");
    // Filled here as well as on "show", so the popup has its items from the start.
    refill(load,
           fill_preset_menu(ctx_.presets ? ctx_.presets->list() : std::vector<PresetMenuItem>{},
                            ctx_.verbose));
    add_item(pmenu, sep);
    add_fixed(pmenu, "Previous Preset", menu_id::previous_preset);
    add_fixed(pmenu, "Next Preset", menu_id::next_preset);
    add_item(pmenu, sep);
    // Kept because refresh changes this item's label and sensitivity to follow the current preset.
    save_item_ = add_fixed(pmenu, "Save Preset", menu_id::save_preset);
    add_fixed(pmenu, "Save Preset As...", menu_id::save_preset_as);

    watch_output_stream();
}

// The output worker tells when its stream stopped on its own (the server went
// away, the device failed); the window says so, and a device chosen from the
// Output Device menu builds a new stream.
void HostMenus::watch_output_stream() {
    // Without a status object there is nothing to watch, and stream_watch_ stays 0 for the
    // destructor.
    if (!ctx_.audio.output_status) return;
    const int fd = ctx_.audio.output_status->wake_fd();
    if (fd >= 0) {
        // This source and the timer below attach to GLib's default main context, so their
        // callbacks run in the main loop and not on the output worker's thread.
        stream_watch_ = g_unix_fd_add(fd, G_IO_IN, &HostMenus::on_stream_fd, this);
    } else {
        // The fallback notices a stop about a quarter of a second late at worst, as long as the
        // main loop is not held up.
        stream_watch_ = g_timeout_add(250, &HostMenus::on_stream_news, this);
    }
}

// Prints whether or not verbose is set, since the user has to act before sound returns.
void HostMenus::report_stopped_stream(const std::string& reason) {
    const std::string line = fmt::format(
        "The audio output stopped: {}. Choose a device in Settings > Output Device to start it "
        "again.\n",
        quelm_utils::escape_for_console(reason));
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // Passes the line without its final newline. The view points into a local string, so the
    // callback must copy whatever it wants to keep.
    if (ctx_.status) ctx_.status(std::string_view(line).substr(0, line.size() - 1));
}

// The descriptor turns readable once per stop.
gboolean HostMenus::on_stream_fd(gint /*fd*/, GIOCondition /*condition*/, gpointer self) {
    auto* menus = static_cast<HostMenus*>(self);
    OutputStreamStatus& status = *menus->ctx_.audio.output_status;
    const std::optional<std::string> reason = status.stopped_reason();
    // Runs even when there is no reason to report: GLib calls this handler again on each loop pass
    // for as long as the descriptor is readable.
    status.acknowledge();
    if (reason) menus->report_stopped_stream(*reason);
    // Keeps the source installed. Removing it here would leave stream_watch_ naming a source that
    // no longer exists when the destructor removes it.
    return G_SOURCE_CONTINUE;
}

// Without a descriptor: polled, each stop reported once.
gboolean HostMenus::on_stream_news(gpointer self) {
    auto* menus = static_cast<HostMenus*>(self);
    const std::optional<std::string> reason = menus->ctx_.audio.output_status->stopped_reason();
    // A poll without a reason arms the report again. Polls that see stopped, stopped, running,
    // stopped give two reports, the first and the last.
    if (!reason) {
        menus->stop_reported_ = false;
    } else if (!menus->stop_reported_) {
        menus->stop_reported_ = true;
        menus->report_stopped_stream(*reason);
    }
    return G_SOURCE_CONTINUE;
}

// Reads the live state on every show, so a change made elsewhere, such as by a keyboard shortcut,
// needs no notice to the menus.
void HostMenus::refresh(Popup& popup) {
    switch (popup.what) {
        case What::settings:
            // mic_active is read only when the microphone item exists, which is to say when input
            // is taken.
            if (mic_item_ != nullptr) set_check(mic_item_, ctx_.input.mic_active->load() != 0);
            set_check(output_item_, ctx_.audio.output_enabled->load() != 0);
            set_check(keyboard_item_, ctx_.computer_keyboard.load() != 0);
            return;
        case What::presets:
            if (!ctx_.presets) return;
            gtk_menu_item_set_label(GTK_MENU_ITEM(save_item_), ctx_.presets->save_label().c_str());
            gtk_widget_set_sensitive(save_item_, ctx_.presets->has_current() ? TRUE : FALSE);
            return;
        case What::load:
            refill(popup, fill_preset_menu(
                              ctx_.presets ? ctx_.presets->list() : std::vector<PresetMenuItem>{},
                              ctx_.verbose));
            return;
        case What::input_device:
        case What::output_device: {
            // The flag picks the direction, the name cell and the id base together; a mix of the
            // two sides would check or request the wrong device.
            const bool in = popup.what == What::input_device;
            const DeviceNames names = audio_device_names(
                device_host(), in ? StreamDirection::input : StreamDirection::output);
            const DeviceNameCell& cell =
                in ? *ctx_.input.input_device_name : *ctx_.audio.output_device_name;
            refill(popup, fill_device_menu(names.names, current_device(cell),
                                           in ? menu_id::input_device : menu_id::output_device));
            return;
        }
        case What::input_channels:
        case What::output_channels: {
            const bool in = popup.what == What::input_channels;
            // The live channel count of the output stream, so the menu
            // follows a device switch.
            std::uint64_t channels = ctx_.audio.channels;
            // Without a live counter the count from the context stands. A live count of 0 is
            // raised to 1, so the menu still offers channel 1.
            if (ctx_.input.output_channel_count)
                channels = std::max<std::uint64_t>(1, ctx_.input.output_channel_count->load());
            const std::uint64_t code =
                in ? ctx_.input.input_channel_spec->load() : ctx_.audio.output_channel_spec->load();
            refill(popup,
                   fill_channel_menu(channels, code,
                                     in ? menu_id::input_channels : menu_id::output_channels));
            return;
        }
        case What::bus_layout:
            refill(popup,
                   fill_bus_layout_menu(ctx_.bus_layouts, ctx_.audio.bus_layout_index->load()));
            return;
        case What::midi_port:
            refill(popup,
                   fill_midi_port_menu(popup.port, midi_input_names(),
                                       midi_port_device(*ctx_.midi.port_names(), popup.port)));
            return;
        case What::midi_channel:
            refill(popup, fill_midi_channel_menu(ctx_.midi.channel_filter()->load()));
            return;
    }
}

// Port is 0 for every kind except midi_port, so the default finds the single popup of the other
// kinds. Null means that build did not add it.
HostMenus::Popup* HostMenus::popup_of(What what, std::size_t port) {
    for (const auto& p : popups_) {
        if (p->what == what && p->port == port) return p.get();
    }
    return nullptr;
}

// Serves the preset items as well: choice_of takes the label of whichever entry has the id, and
// the ordinal is dropped here.
std::optional<std::string> HostMenus::label_in(What what, std::uint16_t id, std::size_t port) {
    std::optional<DeviceChoice> item = device_in(what, id, port);
    if (!item) return std::nullopt;
    return std::move(item->name);
}

// Searches the entries of the last refill and not a new device listing, so a device that came or
// went since cannot shift the click to another name.
std::optional<DeviceChoice> HostMenus::device_in(What what, std::uint16_t id, std::size_t port) {
    Popup* popup = popup_of(what, port);
    if (popup == nullptr) return std::nullopt;
    return choice_of(popup->entries, id);
}

// Sorts the id by single values and by ranges that do not overlap; an id outside all of them does
// nothing. The offset within a range is the index or code that the fill function put there.
void HostMenus::command(std::uint16_t id) {
    using namespace menu_id;
    if (id == mic_input) {
        if (!ctx_.audio.takes_input) return;
        const bool want = ctx_.input.mic_active->load() == 0;
        request_mic_enabled(ctx_.input.requests, want);
        say(fmt::format("mic: {} (request, via menu)\n", on_off(want)));
        // Shows the wish at once. The microphone may not have followed yet, so the next show of
        // Settings sets the mark from mic_active again.
        set_check(mic_item_, want);
    } else if (id == audio_output) {
        const bool on = ctx_.audio.output_enabled->load() == 0;
        ctx_.audio.output_enabled->store(on ? 1 : 0);
        say(fmt::format("output: {} (request, via menu)\n", on_off(on)));
        set_check(output_item_, on);
    } else if (id == computer_keyboard) {
        const bool on = ctx_.computer_keyboard.load() == 0;
        ctx_.computer_keyboard.store(on ? 1 : 0);
        say(fmt::format("computer keyboard: {} (request, via menu)\n", on_off(on)));
        set_check(keyboard_item_, on);
    } else if (id >= load_preset && id <= load_preset + 0xFF) {
        // The id is turned back into the label that was shown, and the preset is loaded by that
        // label, not by its position in a list that may have changed.
        if (auto label = label_in(What::load, id); label && ctx_.presets)
            ctx_.presets->load_label(*label);
    } else if (id == previous_preset || id == next_preset) {
        if (ctx_.presets) ctx_.presets->step(id == previous_preset ? -1 : 1);
    } else if (id == save_preset) {
        if (ctx_.presets) ctx_.presets->save();
    } else if (id == save_preset_as) {
        if (ctx_.presets) ctx_.presets->save_as();
    } else if (id >= input_device && id <= input_device + 0xFF) {
        // The ordinal goes along with the name: the second of two devices called "USB" is
        // requested as "USB" with ordinal 1.
        if (auto device = device_in(What::input_device, id)) {
            say(fmt::format("input device: {}\n", device->name));
            request_input_device(ctx_.input.requests, device->name, device->ordinal);
        }
    } else if (id >= output_device && id <= output_device + 0xFF) {
        if (auto device = device_in(What::output_device, id)) {
            say(fmt::format("output device: {}\n", device->name));
            request_device(ctx_.audio.output_requests, device->name, device->ordinal);
        }
    } else if (id >= input_channels && id <= output_channels + 0xFF) {
        // The two ranges adjoin, input at 0xC300 to 0xC3FF and output at 0xC400 to 0xC4FF, so one
        // branch serves both and this test tells them apart.
        const bool in = id <= input_channels + 0xFF;
        if (popup_of(in ? What::input_channels : What::output_channels) == nullptr) return;
        // The offset is the routing code itself: 0xC405 gives 5, the code fill_channel_menu
        // assigned to "Channels 3 & 4" of the output.
        const ChannelSpec spec = ChannelSpec::unpack(
            static_cast<std::uint64_t>(id - (in ? input_channels : output_channels)));
        say(fmt::format("{} channels: {}\n", in ? "input" : "output", spec.debug_name()));
        (in ? *ctx_.input.input_channel_spec : *ctx_.audio.output_channel_spec).store(spec.pack());
    } else if (id >= bus_layout && id <= bus_layout + 0xFF) {
        if (popup_of(What::bus_layout) == nullptr) return;
        const std::size_t i = id - bus_layout;
        // The range has 256 ids, but the list may be shorter, and the index is used on it below.
        if (i >= ctx_.bus_layouts.size()) return;
        say(fmt::format("bus layout: {} in / {} out\n", ctx_.bus_layouts[i].inputs,
                        ctx_.bus_layouts[i].outputs));
        request_bus_layout(ctx_.audio.output_requests, i);
    } else if (id >= midi_port && id <= 0xCCFF) {
        // For 0xC985 the offset is 133, so p = 133 / 64 = 2 and k = 5, the fifth device of port 2.
        // Taking k from the whole id works because 0xC900 is a multiple of 64.
        const std::size_t p = (id - midi_port) / 64;
        const std::size_t k = id % 64;
        if (p >= k_max_midi_port_menus) return;
        // "None" is an ordinary entry with a label, so without this early return device_in would
        // find it and request a device of that name.
        if (k == 0) {
            say(fmt::format("midi input (port {}): none\n", p));
            request_midi_port(ctx_.midi.requests(), static_cast<std::uint8_t>(p), std::nullopt);
            return;
        }
        if (auto device = device_in(What::midi_port, id, p)) {
            say(fmt::format("midi input (port {}): {}\n", p, device->name));
            request_midi_port(ctx_.midi.requests(), static_cast<std::uint8_t>(p), device->name,
                              device->ordinal);
        }
    } else if (id >= midi_channel && id <= midi_omni) {
        // The low byte is the channel for 0xC600 to 0xC60F; the omni id 0xC6FF and the unused
        // bytes between are stored as 255, which the menu shows as omni.
        const std::uint8_t b = static_cast<std::uint8_t>(id & 0xFF);
        const std::uint8_t stored = b <= 15 ? b : 255;
        say(fmt::format("midi channel: {}\n", filter_text(stored)));
        ctx_.midi.channel_filter()->store(stored);
    }
}

// The user data is the Popup, not the HostMenus, so one handler serves them all and still knows
// which one opened.
void HostMenus::on_show(GtkWidget* /*menu*/, gpointer popup) {
    auto* p = static_cast<Popup*>(popup);
    p->owner->refresh(*p);
}

void HostMenus::on_activate(GtkMenuItem* item, gpointer self) {
    auto* menus = static_cast<HostMenus*>(self);
    // Also stops recursion: set_check inside command can emit "activate" on the same item, which
    // would otherwise flip the switch straight back.
    if (menus->updating_) return;
    const auto id =
        static_cast<std::uint16_t>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), k_id_key)));
    menus->command(id);
}

// Defined here because delete needs the complete class, and that is declared in this source file.
void HostMenusDeleter::operator()(HostMenus* menus) const noexcept {
    delete menus;
}

// The menus work only while the returned handle lives; once it is gone the items may still be
// visible but run nothing. With a null bar the handle is valid, but no menu is built and no stream
// is watched.
HostMenusHandle append_host_menus(GtkMenuBar* bar, HostMenuContext context) {
    HostMenusHandle menus(new HostMenus(std::move(context)));
    if (bar != nullptr) menus->build(bar);
    return menus;
}

}  // namespace quelm_standalone
