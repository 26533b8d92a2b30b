#pragma once
// Runs the real program with arguments and an environment, capturing its
// standard output, standard error and exit code.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelm_standalone_test {

struct ProgramResult {
    std::string out;
    std::string err;
    int exit_code = -1;  // -1 when killed by a signal (or by the runner)
    bool timed_out = false;
};

// Environment changes applied to the test's own environment: a value sets,
// none removes. Every QUELM_STANDALONE_* variable of the test's environment
// is removed first so that the caller's settings cannot leak in.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs to completion, or kills after `timeout_seconds`.
ProgramResult run_program(const std::vector<std::string>& args, const EnvChanges& env,
                          double timeout_seconds);
// The same for another program than the one under test.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env, double timeout_seconds);

// A program running in the background until stop() (SIGTERM, then SIGKILL).
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& args, const EnvChanges& env);
    RunningProgram(const std::string& program, const std::vector<std::string>& args,
                   const EnvChanges& env);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool running();
    // What it has written to standard error so far.
    std::string err_so_far() const;
    // Waits for it to end by itself; none when it still runs after the
    // timeout (it is left running).
    std::optional<ProgramResult> wait(double timeout_seconds);
    // Stops it and returns what it printed.
    ProgramResult stop();

private:
    int pid_ = -1;
    std::string out_path_;
    std::string err_path_;
    std::optional<ProgramResult> result_;
};

// The program under test (set by the build).
std::string program_path();

}  // namespace quelm_standalone_test
