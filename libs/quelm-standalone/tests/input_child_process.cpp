/*
 * Starts programs as child processes with their output captured in temporary files, and builds a
 * JACK server for the test program on top of that. A ChildProcess forks and execs in its
 * constructor; wait, stop and running then share pid_ and reaped_, so that a child already
 * collected by waitpid is neither waited for nor signalled again. PrivateJackServer runs jackd as
 * such a child and probes it with short-lived clients until one connects. A global gtest
 * environment owns that server and exports its name through the environment variables that libjack
 * reads.
 */
#include "input_child_process.hpp"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quelm_standalone::testing {

namespace {

// The pid separates test programs running side by side and the counter separates calls within one,
// so the first child of process 4242 gets io-child-4242-0.out and io-child-4242-1.err. An empty
// TMPDIR counts as unset.
std::string temp_path(const char* what) {
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/io-child-" + std::to_string(::getpid()) +
           "-" + std::to_string(counter++) + "." + what;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::optional<std::string>>& env)
    : out_path_(temp_path("out")), err_path_(temp_path("err")) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        // Splitting at the first '=' keeps later ones in the value: "A=b=c" becomes name A with
        // value "b=c".
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : vars) env_strings.push_back(name + "=" + value);
    // The pointers refer into env_strings, which therefore must be complete before the first one
    // is taken and must live until execve. All of this is built before the fork because the child
    // may not allocate memory.
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    // The program doubles as argv[0] and as the path given to execve, which does not search PATH.
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // fork and exec rather than posix_spawn, for the death signal: a child
    // (a private JACK server above all) must not outlive a test program
    // that crashed, or it would hold one of JACK's few server slots.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Close-on-exec keeps these descriptors out of the started program; the copies that dup2 makes
    // on 0, 1 and 2 lose the flag and stay open.
    const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, no death signal would ever come; a changed
        // parent pid reveals that. Exit code 127 also stands for a failed exec, so started() is
        // true even for a program that could not be run.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // After a failed fork pid_ stays -1, which makes started() false and the other process methods
    // return at once.
    if (pid > 0) pid_ = pid;
    for (int fd : {in, out, err}) {
        if (fd >= 0) ::close(fd);
    }
}

ChildProcess::~ChildProcess() {
    // The child has to be gone before its files are unlinked. Tests must read out() and err()
    // while the object still exists.
    stop();
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

// Polls every 10 ms. The exit code is handed out once: after any method has reaped the child, even
// running(), this returns none.
std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0 || reaped_) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        // Checked after waitpid, so a limit of zero still polls once.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    // The guard matters for kill: pid -1 would address every process the user may signal, and a
    // reaped pid may already belong to another process.
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    if (wait(grace)) return;
    // wait also returns none for a child that died from the SIGTERM itself; reaped_ tells that
    // case from a timeout.
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
}

// Asking has a side effect: a child found to have exited is reaped here.
bool ChildProcess::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

std::string ChildProcess::out() const {
    return slurp(out_path_);
}
std::string ChildProcess::err() const {
    return slurp(err_path_);
}

namespace {
void quiet(const char*) {}
}  // namespace

PrivateJackServer::PrivateJackServer() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    for (int slot = 0; slot < 6 && !ready_; ++slot) {
        name_ = "quelm-io-e2e-" + std::to_string(::getuid()) + "-" + std::to_string(slot);
        // Replacing jackd_ destroys the previous attempt along with its output files, so log()
        // covers the latest attempt only.
        jackd_ = std::make_unique<ChildProcess>(
            "/usr/bin/jackd",
            std::vector<std::string>{"--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000",
                                     "-p", "256", "-C", "2", "-P", "2"});
        if (!jackd_->started()) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            // A server of that name already running (another test program)
            // makes this one exit at once: try the next name.
            if (!jackd_->running()) break;
            jack_status_t status{};
            jack_client_t* probe = jack_client_open(
                "io-jackd-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                &status, name_.c_str());
            // The probe may have reached an older server of the same name while this jackd is
            // still on its way out. After the 200 ms pause, only a jackd that is still running
            // counts as ready.
            if (probe != nullptr) {
                jack_client_close(probe);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ready_ = jackd_->running();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready_) jackd_->stop(std::chrono::milliseconds(10000));
    }
}

PrivateJackServer::~PrivateJackServer() {
    // A clean exit frees the server's slot; give it time.
    if (jackd_) jackd_->stop(std::chrono::milliseconds(10000));
}

namespace {

// One private server for the whole test program, started before the first
// test and shut down after the last.
class PrivateServerEnvironment : public ::testing::Environment {
public:
    // Every JACK client of the test program, in-process ones included,
    // then talks to the private server.
    void SetUp() override {
        if (!jack_available_for_tests()) return;
        server_ = std::make_unique<PrivateJackServer>();
        // When no server got ready, both variables keep their earlier values.
        if (server_->ready()) {
            ::setenv("JACK_DEFAULT_SERVER", server_->name().c_str(), 1);
            ::setenv("JACK_NO_START_SERVER", "1", 1);
        }
    }
    void TearDown() override { server_.reset(); }
    PrivateJackServer* server() { return server_.get(); }

private:
    // Has to be asked before SetUp overwrites the same variable with the private server's name.
    static bool jack_available_for_tests() {
        const char* s = std::getenv("JACK_DEFAULT_SERVER");
        return s != nullptr && *s != '\0';
    }
    std::unique_ptr<PrivateJackServer> server_;
};

// Googletest takes ownership of the environment, so this pointer is never deleted here.
PrivateServerEnvironment* g_environment = static_cast<PrivateServerEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new PrivateServerEnvironment));

}  // namespace

// The result can be non-null although the server failed to start, so callers need to check ready()
// too.
PrivateJackServer* private_server() {
    return g_environment ? g_environment->server() : nullptr;
}

}  // namespace quelm_standalone::testing
