#pragma once
// The product program run as a child process for end-to-end tests: its
// standard output and error go to files that the test reads back, and it is
// ended by its pid (SIGTERM, then SIGKILL).

#include <sys/types.h>

#include <chrono>
#include <map>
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
    // Ends it: SIGTERM, and SIGKILL when it is still there after a moment.
    void stop();

    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string out_path_;
    std::string err_path_;
};

}  // namespace quelm_standalone::testing
