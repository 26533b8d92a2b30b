// The host window in-process under a private X server with openbox and the
// test JACK server, with the test plugin's real framework editor:
//  - start-up: from opening the window to the editor's first frame showing
//    on the X server (pixels read back), over several openings;
//  - key latency: from an XTest key press at the X server to its note-on
//    in the event queue the output callback drains (the probe takes the
//    queue's place so it sees each push at once).
// Prints milliseconds (median, minimum, maximum). Fails only when the
// median key latency exceeds one 60 Hz frame (16.7 ms).

#include "window_test_plugin.hpp"

#include "../src/host_window_gtk.hpp"

#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/host_editor_context.hpp>
#include <quelm-standalone/midi_session.hpp>

#include "private_x_server.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace qs = quelm_standalone;
namespace qt = quelm_standalone_test;
namespace ui = quelm_standalone_test::window_test_ui;
using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double ms(clock_type::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median, min, max;
};
// Takes a copy to sort, so the caller's order stays. The vector must not be empty. With an even
// count the median is the upper of the two middle values: 40 values give index 20, 5 values give
// index 2.
Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// True once the editor has drawn its background at (x, y). A window not yet that large gives false
// before any pixel is read. Each channel may differ by 6, so 40 accepts 34 to 46.
bool background_at(Display* d, Window editor, int x, int y) {
    const qt::Image img = qt::capture_window(d, editor);
    if (img.width <= x || img.height <= y) return false;
    const auto p = img.at(x, y);
    return std::abs(p.r - ui::k_background.r) <= 6 && std::abs(p.g - ui::k_background.g) <= 6 &&
           std::abs(p.b - ui::k_background.b) <= 6;
}

// Sends the message a window manager sends for its close button, so the window ends through its
// normal close path and run_host_window can return.
void close_window(Display* d, Window client) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = client;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, client, False, NoEventMask, &ev);
    XFlush(d);
}

}  // namespace

// A failure that throws ends the benchmark with the runtime's own report.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main() {
    const char* jack = std::getenv("JACK_DEFAULT_SERVER");
    // A missing JACK server, X server or audio stream counts as a skip and returns 0, so the
    // benchmark doesn't fail on a machine without them.
    if (!jack || !*jack) {
        std::printf("host window: skipped (JACK_DEFAULT_SERVER is not set)\n");
        return 0;
    }
    // Comes before any window is opened: its name goes into DISPLAY, which GTK reads when it
    // connects. The connection `d` is separate from GTK's own.
    qt::PrivateXServer server(true);
    if (!server.ok()) {
        std::printf("host window: skipped (%s)\n", server.failure().c_str());
        return 0;
    }
    ::setenv("DISPLAY", server.display_name().c_str(), 1);
    Display* d = server.display();

    auto record = std::make_shared<qt::NoteRecord>();
    const qs::PluginDescriptor plugin = qt::window_test_plugin(record);
    qs::StandaloneOptions options;
    options.input_enabled = qs::OnOff::off;
    options.qwerty_keys = true;
    auto started = qs::start_audio(options, plugin, qs::system_audio_host());
    if (!started) {
        std::printf("host window: skipped (audio: %s)\n", started.error().message.c_str());
        return 0;
    }
    qs::AudioSession& session = started.value();
    // Gets the session's own queue, before the probe replaces it below, so events from MIDI input
    // don't mix with the measured keys.
    qs::MidiSession midi = qs::start_midi(options, 1, session.event_queue);
    // The probe queue: what the window's keyboard pushes, seen at once.
    auto probe = std::make_shared<qs::EventQueue>();
    // Has to happen before a window opens, as the window is handed the session and pushes its
    // notes to the queue found there.
    session.event_queue = probe;
    std::shared_ptr<quelm_params::Params> params;
    {
        // The lock is held only for fetching the parameters; the scope releases it before a window
        // runs.
        auto guard = session.plugin->mutex.lock();
        params = session.plugin->instance->params();
    }

    constexpr int k_openings = 5;
    constexpr int k_presses = 40;
    std::vector<double> startup;
    std::vector<double> key_latency;
    for (int run = 0; run < k_openings; ++run) {
        // Built anew for each opening because run_host_window takes it by move. The plugin,
        // session and MIDI session are passed by address and serve all the openings.
        qs::HostWindowSetup setup;
        setup.plugin = &plugin;
        setup.editor = plugin.editor(params);
        setup.resize_request = std::make_shared<qs::ResizeRequestCell>(0);
        setup.computer_keyboard = std::make_shared<std::uint8_t>(1);
        setup.session = &session;
        setup.midi = &midi;
        // Taken after the setup is filled, so making the editor object is not part of the start-up
        // time.
        const auto t0 = clock_type::now();
        // run_host_window keeps the main thread until the window closes, so a second thread
        // watches, measures and finally closes it. Keys are measured in the first opening only.
        std::thread driver([&, measure_keys = run == 0] {
            Window client = 0;
            Window editor = 0;
            const auto give_up = clock_type::now() + 20s;
            while (clock_type::now() < give_up) {
                const auto tops = qt::windows_named(d, DefaultRootWindow(d), "Window Test");
                const auto eds = qt::windows_named(d, DefaultRootWindow(d), "quelm-imvex");
                // Exactly one of each window is required, so a window left from the previous
                // opening isn't mistaken for this one. The time includes the pixel read-back and
                // up to about a millisecond of polling.
                if (tops.size() == 1 && eds.size() == 1 && background_at(d, eds[0], 300, 300)) {
                    startup.push_back(ms(clock_type::now() - t0));
                    client = tops[0];
                    editor = eds[0];
                    break;
                }
                std::this_thread::sleep_for(1ms);
            }
            if (client == 0) {
                std::printf("host window: the editor never showed\n");
                // Returning from the thread would leave the window open and the main thread
                // waiting in run_host_window, so the whole process ends here.
                std::exit(1);
            }
            if (measure_keys) {
                int x = 0;
                int y = 0;
                Window child = 0;
                // XTest moves the pointer in screen coordinates, so the editor's (300, 300) is
                // translated first. The click gives the window the keyboard focus, and the pause
                // lets that settle before the first key.
                XTranslateCoordinates(d, editor, DefaultRootWindow(d), 300, 300, &x, &y, &child);
                XTestFakeMotionEvent(d, 0, x, y, CurrentTime);
                XTestFakeButtonEvent(d, 1, True, CurrentTime);
                XTestFakeButtonEvent(d, 1, False, CurrentTime);
                XFlush(d);
                std::this_thread::sleep_for(200ms);
                const KeyCode a = XKeysymToKeycode(d, XK_a);
                for (int i = 0; i < k_presses; ++i) {
                    // Empties the queue of what the previous press and release left, so an old
                    // event can't end this measurement early.
                    while (probe->pop()) {
                    }
                    const auto pressed = clock_type::now();
                    XTestFakeKeyEvent(d, a, True, CurrentTime);
                    XFlush(d);
                    bool seen = false;
                    // Polls without sleeping, as a sleep would add to the latency. Events other
                    // than a note-on are taken out and passed over; after one second the press is
                    // given up and leaves no sample, which shows in the printed count.
                    while (!seen && clock_type::now() - pressed < 1s) {
                        if (auto e = probe->pop()) {
                            seen = e->body.kind() == quelm_core::EventKind::NoteOn;
                        }
                    }
                    if (seen) key_latency.push_back(ms(clock_type::now() - pressed));
                    // The key is released even when no note-on came, so the next press is a new
                    // one and not a repeat of a held key.
                    XTestFakeKeyEvent(d, a, False, CurrentTime);
                    XFlush(d);
                    std::this_thread::sleep_for(15ms);
                }
            }
            close_window(d, client);
        });
        auto shown = qs::run_host_window(std::move(setup));
        // The join comes before the result is looked at and before the vectors are read: the
        // driver writes to them and holds references to this loop's locals.
        driver.join();
        if (!shown) {
            std::printf("host window: %s\n", shown.error().message.c_str());
            return 1;
        }
    }
    // Each opening has added a start-up time or ended the process, so there is at least one value
    // here.
    const Figures s = figures(startup);
    std::printf(
        "host window: start-up to first drawn frame: median %.1f ms, min %.1f, max %.1f "
        "(%d openings, 640 x 400 editor, lavapipe)\n",
        s.median, s.min, s.max, k_openings);
    // Checked before figures(), which can't take an empty vector.
    if (key_latency.empty()) {
        std::printf("host window: no key press reached the event queue\n");
        return 1;
    }
    const Figures k = figures(key_latency);
    std::printf(
        "host window: key press to note-on in the event queue: median %.2f ms, min %.2f, "
        "max %.2f (%zu of %d presses; one frame is 16.7 ms)\n",
        k.median, k.min, k.max, key_latency.size(), k_presses);
    // The limit is 1000 / 60 = 16.67 ms: a median of 16.5 returns 0, one of 17 returns 1. Start-up
    // times are only printed and don't affect the result.
    return k.median <= 1000.0 / 60.0 ? 0 : 1;
}
