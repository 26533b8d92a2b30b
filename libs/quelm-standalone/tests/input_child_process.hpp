#pragma once
// Test helpers for the JACK tests: the product program run as a child
// process (standard output and error go to files that the test reads back;
// ended by its pid, SIGTERM then SIGKILL), and a private JACK server per
// test program, which a global test environment starts and points
// JACK_DEFAULT_SERVER at, so that no other test's clients come and go on it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelm_standalone::testing {

class ChildProcess {
public:
    // Starts `program` with `args`; `env` entries override (or, with no
    // value, remove) variables of this process's environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits for the exit; the exit code, or none on timeout (still running)
    // or death by a signal.
    std::optional<int> wait(std::chrono::milliseconds limit);
    // Ends it: SIGTERM, and SIGKILL when it is still there after `grace`.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

    // Not yet exited.
    bool running();

    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string out_path_;
    std::string err_path_;
};

// A JACK server of the test's own (dummy driver, 48 kHz, 256 frames, two
// capture and two playback ports), so that programs whose JACK clients
// carry fixed names never meet another test's. The server takes the first
// free name of a small fixed set: JACK keeps a system-wide table of a few
// server slots and frees the slot of a server that died without cleaning
// up only when a server of the same name starts again, so names must
// repeat from run to run. One per test program, shut down cleanly.
class PrivateJackServer {
public:
    PrivateJackServer();
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    // True once a client could connect (waits up to 10 s).
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    std::string log() const { return jackd_ ? jackd_->err() + jackd_->out() : std::string(); }
    // Ends the server (SIGTERM, as a user stopping it does) and waits for it.
    void stop() {
        if (jackd_) jackd_->stop(std::chrono::milliseconds(10000));
    }

private:
    std::string name_;
    std::unique_ptr<ChildProcess> jackd_;
    bool ready_ = false;
};

// The test program's private server (started by a global test
// environment); none when JACK tests are off (JACK_DEFAULT_SERVER unset).
PrivateJackServer* private_server();

}  // namespace quelm_standalone::testing
