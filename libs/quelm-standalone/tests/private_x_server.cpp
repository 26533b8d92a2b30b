/*
 * Gives a test its own X display and looks at what programs show there. The constructor starts
 * Xvfb, learns the display number through a pipe, connects, and on request starts openbox and
 * waits until it announces itself. Each step needs the one before, so the first failure leaves its
 * reason in failure_ and returns before ok_ is set. The destructor undoes the steps in reverse
 * order. The free functions find windows by name, copy a window's pixels into an Image and write
 * that as PNG.
 */
#include "private_x_server.hpp"

#include "../icon/rgba_png.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace quelm_standalone_test {
namespace {

int spawn_with(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_s;
    // An inherited DISPLAY is dropped: with two entries, a lookup could find the outer display
    // before the one in extra_env.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv(*e);
        if (kv.rfind("DISPLAY=", 0) != 0) env_s.push_back(kv);
    }
    env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
    // envp points into the strings of env_s, so it is filled only once env_s is complete. A later
    // push_back could move them.
    std::vector<char*> envp;
    envp.reserve(env_s.size() + 1);
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    argv.reserve(a.size() + 1);
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

void end_process(int pid) {
    // kill() takes -1 as every process it may signal, so the -1 of a failed start must stop here.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Waits up to 300 times 10 ms, about 3 s, for a normal exit. waitpid also reaps the child, so
    // no zombie stays.
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

bool has_window_manager(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &n, &after, &data);
    // A window manager that follows EWMH keeps a window id in this property of the root window. If
    // the property is missing the call still returns Success, but with n at 0.
    const bool found = rc == Success && n == 1;
    if (data) XFree(data);
    return found;
}

}  // namespace

PrivateXServer::PrivateXServer(bool window_manager) {
    int fds[2];
    if (::pipe(fds) != 0) {
        failure_ = "pipe failed";
        return;
    }
    // Xvfb picks a free display number itself and writes it to the pipe.
    std::vector<std::string> env;
    {
        std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "1280x800x24",
                                         "-nolisten", "tcp",        "-noreset"};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        // Stored at once, so the destructor ends Xvfb even if a later step fails.
        if (posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ) == 0) xvfb_pid_ = pid;
        posix_spawn_file_actions_destroy(&fa);
    }
    ::close(fds[1]);
    if (xvfb_pid_ < 0) {
        ::close(fds[0]);
        failure_ = "Xvfb could not start";
        return;
    }
    // Reads up to the newline: "99\n" gives "99" and the name ":99". The parent has closed its
    // write end, so if Xvfb exits early the read ends instead of blocking, and number stays empty.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        failure_ = "Xvfb gave no display number";
        return;
    }
    name_ = ":" + number;
    // Windows of the program under test come and go while a test walks the
    // tree: their errors are expected, never fatal.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) {
        failure_ = "cannot open " + name_;
        return;
    }
    if (window_manager) {
        wm_pid_ = spawn_with({"openbox"}, {"DISPLAY=" + name_});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Ends at once if openbox could not be spawned (pid -1), otherwise when it announces
        // itself or after 10 s. The check after the loop then decides.
        while (wm_pid_ > 0 && !has_window_manager(display_) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!has_window_manager(display_)) {
            failure_ = "openbox did not come up";
            return;
        }
    }
    ok_ = true;
}

PrivateXServer::~PrivateXServer() {
    // The connection goes first, because Xlib by default ends the whole process when it finds its
    // server gone.
    if (display_) XCloseDisplay(display_);
    end_process(wm_pid_);
    end_process(xvfb_pid_);
}

Image::Pixel Image::at(int x, int y) const {
    // Rows follow each other without padding, four bytes a pixel: at width 10, x 3 and y 2 give
    // pixel 23, byte 92. Both coordinates must lie inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

Image capture_window(Display* d, Window w) {
    Image img;
    XWindowAttributes a;
    // XGetImage fails with BadMatch on a window that is not viewable, so that case returns early.
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return img;
    XImage* x = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!x) return img;
    img.width = a.width;
    img.height = a.height;
    img.rgba.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height) * 4);
    for (int y = 0; y < a.height; ++y) {
        for (int xx = 0; xx < a.width; ++xx) {
            const unsigned long p = XGetPixel(x, xx, y);
            std::uint8_t* o =
                &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                           static_cast<std::size_t>(xx)) *
                          4];
            // On the 24-bit screen started above, red, green and blue fill the low 24 bits:
            // 0x336699 gives 51, 102, 153.
            o[0] = static_cast<std::uint8_t>((p >> 16) & 0xff);
            o[1] = static_cast<std::uint8_t>((p >> 8) & 0xff);
            o[2] = static_cast<std::uint8_t>(p & 0xff);
            o[3] = 255;
        }
    }
    XDestroyImage(x);
    return img;
}

bool write_png(const std::filesystem::path& path, const Image& image) {
    std::filesystem::create_directories(path.parent_path());
    return quelm_standalone::write_rgba_png(path.c_str(), image.width, image.height,
                                            image.rgba.data());
}

std::vector<Window> windows_named(Display* d, Window root, const std::string& name) {
    std::vector<Window> out;
    Window r = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        char* wm_name = nullptr;
        if (XFetchName(d, children[i], &wm_name) && wm_name) {
            if (name == wm_name) out.push_back(children[i]);
            XFree(wm_name);
        }
        // The search goes on below a match too, so parents come before their descendants. The root
        // passed in is not itself compared.
        const auto below = windows_named(d, children[i], name);
        out.insert(out.end(), below.begin(), below.end());
    }
    if (children) XFree(children);
    return out;
}

}  // namespace quelm_standalone_test
