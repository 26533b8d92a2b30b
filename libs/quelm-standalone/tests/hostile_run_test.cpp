// The real program under hostile conditions, each on a real JACK server
// (dummy driver): a console that is closed or full, a --buffer no device
// can honour, caller text full of terminal escapes, channels the device
// does not have, a server that goes away or changes its period under the
// running program, end signals, and a JACK server that never answers. Exit
// codes, console lines, memory and the sound are read the way a user or a
// supervisor meets them.

#include "input_child_process.hpp"
#include "input_jack_peer.hpp"
#include "jack_test_client.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quelm_standalone {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::JackPeer;
using testing::PrivateJackServer;
using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Where the program's standard error goes.
enum class Console : unsigned char { file, closed, full };

// How a run ended: an exit code, or the signal that ended it.
struct Ending {
    std::optional<int> exit_code;
    std::optional<int> signal;
    bool timed_out = false;
};

// The program as a child process with its standard error in a file, closed
// or on /dev/full; optionally in a private mount namespace whose /dev/shm
// (JACK's temporary folder) holds a JACK server socket that never answers.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            Console console = Console::file, const std::string& silent_server = {},
            std::size_t address_space = 0)
        : err_path_(temp_path()) {
        std::vector<std::string> env_strings;
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            const auto eq = entry.find('=');
            if (eq == std::string::npos || entry.rfind("QUELM_STANDALONE_", 0) == 0) continue;
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [k, v] : env) vars[k] = v;
        env_strings.reserve(vars.size());
        for (const auto& [k, v] : vars) env_strings.push_back(std::string(k).append("=").append(v));
        std::vector<char*> envp;
        envp.reserve(env_strings.size() + 1);
        for (auto& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_strings{QUELM_TEST_PROGRAM};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(argv_strings.size() + 1);
        for (auto& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);

        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int err =
            console == Console::full
                ? ::open("/dev/full", O_WRONLY | O_CLOEXEC)
                : ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string socket_path =
            silent_server.empty()
                ? std::string()
                : "/dev/shm/jack_" + silent_server + "_" + std::to_string(::getuid()) + "_0";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (!socket_path.empty() && !silent_socket(socket_path)) ::_exit(126);
            if (address_space != 0) {
                const rlimit limit{address_space, address_space};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
            }
            ::dup2(in, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            if (console == Console::closed) {
                ::close(STDERR_FILENO);
            } else {
                ::dup2(err, STDERR_FILENO);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        for (int fd : {in, out, err}) {
            if (fd >= 0) ::close(fd);
        }
    }
    ~Program() {
        if (pid_ > 0 && !ending_) {
            ::kill(pid_, SIGKILL);
            (void)wait(5s);
        }
        ::unlink(err_path_.c_str());
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    std::string err() const { return slurp(err_path_); }
    bool running() {
        if (ending_) return false;
        return !wait(0ms).has_value() || !ending_;
    }

    // Waits for the end, at most `limit`; none while it still runs.
    std::optional<Ending> wait(std::chrono::milliseconds limit) {
        if (ending_) return ending_;
        const auto end = Clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                Ending e;
                if (WIFEXITED(status)) e.exit_code = WEXITSTATUS(status);
                if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
                ending_ = e;
                return ending_;
            }
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
    }

    // Sends `signal_number` and waits up to `limit` for the end.
    Ending end_with(int signal_number, std::chrono::milliseconds limit = 5000ms) {
        ::kill(pid_, signal_number);
        if (auto e = wait(limit)) return *e;
        ::kill(pid_, SIGKILL);
        auto e = wait(5000ms).value_or(Ending{});
        e.timed_out = true;
        return e;
    }

    // Resident memory now, in bytes (0 when unreadable).
    std::size_t rss() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
        }
        return 0;
    }

private:
    static std::string temp_path() {
        static int counter = 0;
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qs-hostile-" +
               std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".err";
    }

    // In the child: a private /dev/shm with a listening socket where the
    // server's belongs; nobody ever accepts, so a client's opening waits for
    // an answer that never comes. The machine's JACK folder is not touched.
    static bool silent_socket(const std::string& path) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
        if (::mount("tmpfs", "/dev/shm", "tmpfs", 0, nullptr) != 0) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(fd, 16) == 0;
    }

    pid_t pid_ = -1;
    std::string err_path_;
    std::optional<Ending> ending_;
};

// Whether this machine lets a process have a private mount namespace.
bool private_namespaces() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                        ::mount("tmpfs", "/dev/shm", "tmpfs", 0, nullptr) == 0
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool has_raw_control_byte(const std::string& text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
    }
    return false;
}

// The program's playback ports on the server (its output client).
bool program_plays(JackPeer& peer) {
    return !peer.ports("^Gyrastel:", 0, true).empty();
}

// A server of a case's own and a watching client on it. The JACK library
// serves one server per process: no other client of this test may be open
// meanwhile.
struct OwnServer {
    PrivateJackServer server;
    std::unique_ptr<JackPeer> peer;

    bool open(const std::string& stem) {
        peer = server.ready() ? testing::open_watcher(stem, server.name()) : nullptr;
        return peer != nullptr;
    }
};

// JACK keeps a machine-wide table of a few servers; on a machine where
// other test runs hold every slot, a case of its own server cannot run.
bool no_server_slot(const PrivateJackServer& server) {
    return server.log().find("Too many servers already active") != std::string::npos;
}

class HostileRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        server_ = testing::private_server();
        ASSERT_TRUE(server_ != nullptr && server_->ready()) << (server_ ? server_->log() : "");
        watch_ = testing::open_watcher("hostile-watch", server_->name());
        ASSERT_TRUE(watch_ != nullptr);
    }
    void TearDown() override { watch_.reset(); }

    // Waits until the program's JACK clients are all gone again, so that the
    // next run finds the server as the last one left it.
    void wait_gone(JackPeer& peer) {
        (void)wait_until([&] { return peer.ports("^Gyrastel", 0, false).empty(); }, 5s);
    }

    PrivateJackServer* server_ = nullptr;
    std::unique_ptr<JackPeer> watch_;
};

// A console that cannot be written never ends the program: the lines are
// dropped, the audio runs, and an end signal still ends it as that signal.
TEST_F(HostileRun, ConsoleThatCannotBeWritten) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        Console console;
    };
    const Case cases[] = {
        {"closed, verbose", {"--headless", "-v"}, Console::closed},
        {"full, verbose", {"--headless", "-v"}, Console::full},
        {"full, a notice without -v",
         {"--headless", "--input", "no-such-input-device"},
         Console::full},
        {"closed, a notice without -v",
         {"--headless", "--input", "no-such-input-device"},
         Console::closed},
        {"full, verbose MIDI and preset lines",
         {"--headless", "-v", "--midi-input", "no-such-port", "--preset", "no-such-preset"},
         Console::full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Program program(c.args, {}, c.console);
        ASSERT_TRUE(wait_until([&] { return program_plays(*watch_) || !program.running(); }, 15s));
        // A throwing print would have aborted by now: the input, MIDI and
        // output threads have all printed their lines.
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(program.running()) << "the program ended on its own";
        EXPECT_TRUE(program_plays(*watch_));
        const Ending e = program.end_with(SIGTERM);
        EXPECT_FALSE(e.timed_out);
        EXPECT_EQ(e.signal, SIGTERM);
        wait_gone(*watch_);
    }
}

// A buffer no device can honour is refused with a line and the device's own
// block runs; nothing is reserved for the refused size.
TEST_F(HostileRun, HugeBufferIsRefusedWithALine) {
    auto resident_after_start = [&](Program& program) {
        EXPECT_TRUE(wait_until([&] { return program_plays(*watch_) || !program.running(); }, 15s));
        std::this_thread::sleep_for(1000ms);
        return program.rss();
    };
    std::size_t base = 0;
    {
        Program program({"--headless"}, {});
        base = resident_after_start(program);
        EXPECT_EQ(program.end_with(SIGTERM).signal, SIGTERM);
        wait_gone(*watch_);
    }
    ASSERT_GT(base, 0u);
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string err;
    };
    const Case cases[] = {
        {"the largest 32-bit request",
         {"--headless", "--buffer", "4294967295"},
         {},
         "buffer size 4294967295 frames not supported (at most 32768); using the device default\n"},
        {"the same from the environment",
         {"--headless"},
         {{"QUELM_STANDALONE_BUFFER", "4294967295"}},
         "buffer size 4294967295 frames not supported (at most 32768); using the device default\n"},
        {"a hundred million frames",
         {"--headless", "--buffer", "99999999"},
         {},
         "buffer size 99999999 frames not supported (at most 32768); using the device default\n"},
        {"the largest block taken", {"--headless", "--buffer", "32768"}, {}, ""},
    };
    const std::size_t limit = base + (std::size_t{100} << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Program program(c.args, c.env);
        const std::size_t rss = resident_after_start(program);
        std::printf("resident after start, %s: %.1f MiB (default run %.1f MiB)\n", c.label,
                    static_cast<double>(rss) / 1048576.0, static_cast<double>(base) / 1048576.0);
        EXPECT_TRUE(program.running());
        EXPECT_LE(rss, limit);
        EXPECT_EQ(program.end_with(SIGTERM).signal, SIGTERM);
        EXPECT_EQ(program.err(), c.err);
        wait_gone(*watch_);
    }
}

// Every text a caller supplied reaches the console escaped: no raw control
// byte, whichever message carries it.
TEST_F(HostileRun, CallerTextReachesTheConsoleEscaped) {
    const std::string clear = "x\x1b[2J\x07\xc2\x9b";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::optional<int> exit_code;  // none: keeps running
        std::string line;
    };
    const Case cases[] = {
        {"a state path",
         {"--headless", "--state", clear},
         std::nullopt,
         "failed to read state x\\u{1b}[2J\\u{7}\\u{9b}: No such file or directory\n"},
        {"an output device query",
         {"--headless", "--output", clear},
         1,
         "Error: no output device matching 'x\\u{1b}[2J\\u{7}\\u{9b}'. Run with --list-devices to "
         "see "
         "available outputs.\n"},
        {"an output routing",
         {"--headless", "--output-channels", clear},
         std::nullopt,
         "--output-channels: ignoring invalid 'x\\u{1b}[2J\\u{7}\\u{9b}' (expected 'direct', a "
         "channel "
         "like '3', or a pair like '3-4')\n"},
        {"an input routing",
         {"--headless", "--input-channels", clear},
         std::nullopt,
         "--input-channels: ignoring invalid 'x\\u{1b}[2J\\u{7}\\u{9b}' (expected 'direct', a "
         "channel "
         "like '3', or a pair like '3-4')\n"},
        {"a number",
         {"--headless", "--buffer", clear},
         2,
         "Error: --buffer: failed to parse 'x\\u{1b}[2J\\u{7}\\u{9b}': invalid digit found in "
         "string\n"},
        {"a preset reference",
         {"--headless", "--preset", clear},
         std::nullopt,
         "no preset matching "},
        {"an unknown argument", {"--headless", clear}, 2, "Error: unknown arguments: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Program program(c.args, {{"XDG_DATA_HOME", "/nonexistent-qs-hostile"}});
        std::optional<Ending> e = program.wait(3000ms);
        if (!c.exit_code) {
            ASSERT_FALSE(e) << "ended early: " << program.err();
            e = program.end_with(SIGTERM);
        }
        ASSERT_TRUE(e);
        if (c.exit_code) {
            EXPECT_EQ(e->exit_code, c.exit_code);
        }
        const std::string err = program.err();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        EXPECT_FALSE(has_raw_control_byte(err)) << err;
        wait_gone(*watch_);
    }
}

// The period of the server the test program runs on, set with jackd2's own
// jack_bufsize as a user would; put back to the server's start period when
// the guard goes, whatever the test did meanwhile.
class ServerPeriod {
public:
    static constexpr std::uint32_t k_start = 256;
    static bool available() { return ::access(k_tool, X_OK) == 0; }
    explicit ServerPeriod(std::string server) : server_(std::move(server)) {}
    ~ServerPeriod() { (void)set(k_start); }
    ServerPeriod(const ServerPeriod&) = delete;
    ServerPeriod& operator=(const ServerPeriod&) = delete;

    // Waits for the tool to end (a JACK client is never killed while it
    // opens); true when the server took the period.
    bool set(std::uint32_t frames) const {
        ChildProcess tool(k_tool, {std::to_string(frames)}, {{"JACK_DEFAULT_SERVER", server_}});
        return tool.started() && tool.wait(30s) == 0;
    }

private:
    static constexpr const char* k_tool = "/usr/bin/jack_bufsize";
    std::string server_;
};

// What a recording shows of a period change: how long the sound was gone,
// and its level before and after.
struct SoundAcrossChange {
    double gap_ms = 0.0;  // in server time: the frames where the output was silent
    double before_rms = 0.0;
    double after_rms = 0.0;
    bool finite = true;
};

SoundAcrossChange measure_change(const std::vector<float>& samples, double rate,
                                 std::size_t before_frames) {
    constexpr std::size_t k_window = 64;
    SoundAcrossChange m;
    m.finite =
        std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); });
    const std::vector<float> before(samples.begin(),
                                    samples.begin() + static_cast<std::ptrdiff_t>(before_frames));
    m.before_rms = quelm_standalone_test::median_window_rms(before);
    const std::size_t tail = static_cast<std::size_t>(rate / 2.0);
    const std::vector<float> after(samples.end() - static_cast<std::ptrdiff_t>(tail),
                                   samples.end());
    m.after_rms = quelm_standalone_test::median_window_rms(after);
    // A window far below the level before the change is part of the gap.
    std::size_t silent = 0;
    for (std::size_t start = 0; start + k_window <= samples.size(); start += k_window) {
        const std::vector<float> window(
            samples.begin() + static_cast<std::ptrdiff_t>(start),
            samples.begin() + static_cast<std::ptrdiff_t>(start + k_window));
        if (quelm_standalone_test::rms(window) < 0.1 * m.before_rms) silent += k_window;
    }
    m.gap_ms = 1000.0 * static_cast<double>(silent) / rate;
    return m;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// A change of the server's period under the running program (a user who
// picks another period in their JACK control panel), 256 to 1024 to 64
// frames, restarts the output at the new period: the sound, the
// microphone's included, comes back at its level, one note says so per
// change, and an end signal still ends the run as it should. A period
// beyond the block bound the run started with (--buffer 256) prepares the
// plugin for the longer blocks the same way. The rebuild costs some
// twenty-five server cycles of JACK client traffic (about half a second at
// 1024 frames, printed per case); the bound here only catches a rebuild that
// never comes or hangs, on a machine that may be busy.
TEST_F(HostileRun, BufferSizeChangeRestartsTheOutput) {
    if (!ServerPeriod::available()) GTEST_SKIP() << "jack_bufsize (jackd2) is not installed";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        bool verbose;
        bool windowed;
    };
    const Case cases[] = {
        {"headless", {"--headless"}, false, false},
        {"verbose", {"--headless", "-v"}, true, false},
        {"beyond the block bound", {"--headless", "--buffer", "256"}, false, false},
        {"windowed", {}, false, true},
    };
    const std::uint32_t periods[] = {1024, 64};
    const char* display = std::getenv("DISPLAY");
    const ServerPeriod period(server_->name());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.windowed && (display == nullptr || *display == '\0')) {
            std::printf("%s: skipped (no DISPLAY for the window)\n", c.label);
            continue;
        }
        ASSERT_TRUE(period.set(ServerPeriod::k_start));
        // The tests' own device: it plays a sine into the program's
        // microphone and records what the program plays.
        quelm_standalone_test::JackTestClient device(
            quelm_standalone_test::unique_client_name("hostile-period"), 2, 2);
        ASSERT_TRUE(device.ok());
        device.set_sine(0, 997.0, 0.01f);
        device.set_sine(1, 997.0, 0.02f);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", device.name(), "--input", device.name()});
        Program program(args, {});
        ASSERT_TRUE(wait_until(
            [&] {
                return !program.running() ||
                       (device.wait_connected(0.05) && device.wait_sources_connected(0.05));
            },
            15s));
        ASSERT_TRUE(program.running()) << program.err();
        std::this_thread::sleep_for(500ms);  // the effect's smoothing settles
        const double rate = device.sample_rate();
        std::string notes;
        for (const std::uint32_t frames : periods) {
            SCOPED_TRACE(std::to_string(frames) + " frames");
            const std::string note = "Note: the JACK buffer size changed to " +
                                     std::to_string(frames) +
                                     " frames; the audio output was restarted\n";
            // Half a second before the change and four after, in server time.
            const auto before_frames = static_cast<std::size_t>(rate / 2.0);
            bool recorded = false;
            std::thread recorder([&] { recorded = device.record(before_frames * 9, 30.0); });
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(period.set(frames));
            recorder.join();
            ASSERT_TRUE(recorded);
            EXPECT_TRUE(wait_until([&] { return count_of(program.err(), note) == 1; }, 5s))
                << program.err();
            if (const std::optional<Ending> ended = program.wait(0ms)) {
                FAIL() << "the program ended: exit code " << ended->exit_code.value_or(-1)
                       << ", signal " << ended->signal.value_or(0) << "\n"
                       << program.err();
            }
            for (std::size_t ch = 0; ch < 2; ++ch) {
                SCOPED_TRACE("channel " + std::to_string(ch));
                const SoundAcrossChange m =
                    measure_change(device.recording(ch), rate, before_frames);
                std::printf("%s, %u frames, channel %zu: the sound was gone for %.0f ms\n", c.label,
                            frames, ch, m.gap_ms);
                EXPECT_TRUE(m.finite);
                ASSERT_GT(m.before_rms, 1e-4);
                EXPECT_GT(m.gap_ms, 0.0) << "the change did not reach the output";
                EXPECT_LT(m.gap_ms, 3000.0);
                EXPECT_NEAR(20.0 * std::log10(m.after_rms / m.before_rms), 0.0, 1.0);
            }
            notes += (c.verbose ? "Output: " + device.name() + " @ 48000 Hz, 2 ch\n" : "") + note;
        }
        const Ending e = program.end_with(SIGINT);
        EXPECT_FALSE(e.timed_out);
        EXPECT_EQ(e.signal, SIGINT) << program.err();
        const std::string err = program.err();
        if (c.windowed) {
            EXPECT_EQ(count_of(err, notes), 1u) << err;
            EXPECT_EQ(err.find("The audio output stopped"), std::string::npos) << err;
        } else {
            const std::string start =
                c.verbose ? "Input:  " + device.name() + " (enabled)\nOutput: " + device.name() +
                                " @ 48000 Hz, 2 ch\nPlugin: Gyrastel\nCtrl-C to quit.\n"
                          : "";
            EXPECT_EQ(err, start + notes);
        }
        wait_gone(*watch_);
    }
}

// A server that goes away ends the headless run at once with its line and
// exit code 1, so that a supervisor sees it, whatever else the run had open.
// In the window the run goes on: it says so and waits for a device choice.
TEST(OwnJackServer, DyingServerEndsTheHeadlessRun) {
    if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        bool windowed = false;
    };
    const Case cases[] = {
        {"headless", {"--headless"}},
        {"verbose", {"--headless", "-v"}},
        {"without the microphone", {"--headless", "--input-enabled", "off"}},
        {"windowed", {}, true},
    };
    const char* display = std::getenv("DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.windowed && (display == nullptr || *display == '\0')) {
            std::printf("%s: skipped (no DISPLAY for the window)\n", c.label);
            continue;
        }
        // A server of the case's own, which it stops.
        OwnServer own;
        if (!own.open("hostile-dying") && no_server_slot(own.server)) {
            GTEST_SKIP() << "JACK's server table is full on this machine";
        }
        ASSERT_TRUE(own.peer) << own.server.log();
        Program program(c.args, {{"JACK_DEFAULT_SERVER", own.server.name()}});
        ASSERT_TRUE(
            wait_until([&] { return program_plays(*own.peer) || !program.running(); }, 15s));
        ASSERT_TRUE(program.running()) << program.err();
        // Let the program's clients settle before their server goes.
        std::this_thread::sleep_for(500ms);
        own.peer.reset();
        // Counted from the moment the server has gone (its own shutdown,
        // which tells every client, takes a while on a busy machine).
        own.server.stop();
        const auto stopped_at = Clock::now();
        if (c.windowed) {
            const std::string line =
                "The audio output stopped: the JACK server went away. Choose a device in "
                "Settings > Output Device to start it again.\n";
            EXPECT_TRUE(
                wait_until([&] { return program.err().find(line) != std::string::npos; }, 2000ms))
                << program.err();
            EXPECT_TRUE(program.running()) << "the window closed: " << program.err();
            const Ending e = program.end_with(SIGTERM);
            EXPECT_FALSE(e.timed_out);
            continue;
        }
        const std::optional<Ending> e = program.wait(5000ms);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped_at);
        std::printf("%s: the program ended %lld ms after the server stopped\n", c.label,
                    static_cast<long long>(took.count()));
        ASSERT_TRUE(e) << "still running";
        EXPECT_EQ(e->exit_code, 1) << "ended by signal " << e->signal.value_or(0);
        EXPECT_LE(took, 2000ms);
        const std::string err = program.err();
        const std::string line = "Error: the audio stream stopped: the JACK server went away\n";
        ASSERT_GE(err.size(), line.size()) << err;
        EXPECT_EQ(err.substr(err.size() - line.size()), line) << err;
    }
}

// SIGINT and SIGTERM still end the run as those signals, but only after the
// streams were closed: the server sees the clients leave instead of a
// broken socket.
TEST(OwnJackServer, EndSignalsCloseTheStreamsFirst) {
    if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number == SIGINT ? "SIGINT" : "SIGTERM");
        OwnServer own;
        if (!own.open("hostile-signal") && no_server_slot(own.server)) {
            GTEST_SKIP() << "JACK's server table is full on this machine";
        }
        ASSERT_TRUE(own.peer) << own.server.log();
        PrivateJackServer& server = own.server;
        std::unique_ptr<JackPeer>& peer = own.peer;
        Program program({"--headless"}, {{"JACK_DEFAULT_SERVER", server.name()}});
        ASSERT_TRUE(wait_until([&] { return program_plays(*peer) || !program.running(); }, 15s));
        std::this_thread::sleep_for(500ms);
        const std::size_t log_before = server.log().size();
        const Ending e = program.end_with(signal_number);
        EXPECT_FALSE(e.timed_out);
        EXPECT_EQ(e.signal, signal_number);
        EXPECT_FALSE(e.exit_code.has_value());
        EXPECT_TRUE(wait_until([&] { return peer->ports("^Gyrastel", 0, false).empty(); }, 2s));
        std::this_thread::sleep_for(300ms);
        // What the server wrote about the program's leave: nothing.
        const std::string log = server.log().substr(log_before);
        EXPECT_EQ(log.find("Gyrastel"), std::string::npos) << log;
        EXPECT_EQ(program.err(), "");
        peer.reset();
    }
}

// Memory that runs out anywhere on the way up (an address-space limit makes
// allocations and mappings fail at every size in turn) ends the start with
// an "Error: " line and exit code 1, or the program runs: it never aborts.
TEST_F(HostileRun, MemoryThatRunsOutNeverAborts) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of shadow address space at start,
    // so a program built with it cannot start under an address-space limit.
    GTEST_SKIP() << "address-space limits do not apply to an AddressSanitizer build";
#endif
    for (const std::size_t mib : {150u, 250u, 330u, 360u, 380u, 420u, 600u}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
        Program program({"--headless", "--buffer", "32768"}, {}, Console::file, {}, mib << 20);
        std::optional<Ending> e = program.wait(4000ms);
        if (!e) {
            e = program.end_with(SIGTERM);  // a slow start may still end on its own
        }
        if (e->signal) {
            EXPECT_EQ(e->signal, SIGTERM) << program.err();
        } else {
            EXPECT_EQ(e->exit_code, 1) << program.err();
            EXPECT_NE(program.err().find("Error: "), std::string::npos) << program.err();
        }
        std::printf("%zu MiB: %s\n", mib,
                    e->exit_code ? "the start ended with its error line" : "ran, ended by SIGTERM");
        wait_gone(*watch_);
    }
}

// A JACK server that never answers (a wedged JACK library looks the same)
// does not hang the start: the probe gives up with a line and the next
// audio API is used.
TEST(SilentJackServer, StartUpGoesOnWithoutJack) {
    if (!private_namespaces()) GTEST_SKIP() << "no private mount namespace here";
    const std::string note =
        "Note: the JACK server 'qs-silent' did not answer within 2 s (a JACK client that died "
        "while opening "
        "can lock JACK's database in /dev/shm); going on without JACK\n";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int exit_code;
        std::string err_start;
    };
    const Case cases[] = {
        {"device list", {"--list-devices"}, 0, note},
        {"MIDI list", {"--list-midi"}, 0, note},
        {"headless run",
         {"--headless", "--output", "no-such-device-qs"},
         1,
         note + "Error: no output device matching 'no-such-device-qs'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto started = Clock::now();
        Program program(c.args,
                        {{"JACK_DEFAULT_SERVER", "qs-silent"}, {"JACK_NO_START_SERVER", "1"}},
                        Console::file, "qs-silent");
        const std::optional<Ending> e = program.wait(10000ms);
        ASSERT_TRUE(e) << "start-up hung: " << program.err();
        std::printf("%s: ended after %lld ms\n", c.label,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::now() - started)
                                               .count()));
        EXPECT_EQ(e->exit_code, c.exit_code);
        EXPECT_EQ(program.err().substr(0, c.err_start.size()), c.err_start) << program.err();
    }
}

}  // namespace
}  // namespace quelm_standalone
