/*
 * Starts a child program with posix_spawn, its standard output and error going to two temporary
 * files, and collects both texts once the child has been reaped. The blocking run_program and the
 * background RunningProgram share this path: temp_path names the files, spawn starts the child,
 * waitpid is polled every 10 ms, and finish reads and deletes the files. Files rather than pipes
 * mean that a talkative child doesn't stall on a full pipe. finish belongs after the reaping and
 * runs once per child, since it removes what it has read.
 */
#include "program_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quelm_standalone_test {
namespace {

// The changes go in after the filter, so a test can still set a QUELM_STANDALONE_ variable itself.
std::vector<std::string> build_env(const EnvChanges& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv(*e);
        // Splits at the first '=', so a value may hold more of them: "A=b=c" gives the key "A" and
        // the value "b=c".
        const auto eq = kv.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = kv.substr(0, eq);
        if (key.rfind("QUELM_STANDALONE_", 0) == 0) {
            continue;
        }
        env[key] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : changes) {
        if (v) {
            env[k] = *v;
        } else {
            env.erase(k);
        }
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) {
        out.push_back(k + "=" + v);
    }
    return out;
}

// A file that can't be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps parallel test programs apart and the counter keeps the calls in one program
// apart: in process 812 the first two calls could give /tmp/qs-run-812-0-out and
// /tmp/qs-run-812-1-err.
std::string temp_path(const char* tag) {
    static int counter = 0;
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/qs-run-" + std::to_string(::getpid()) +
           "-" + std::to_string(counter++) + "-" + tag;
}

int spawn(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env,
          const std::string& out_path, const std::string& err_path) {
    std::vector<std::string> argv_s;
    argv_s.push_back(program);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // Pointers are taken only once argv_s is complete, because its growth could move the strings.
    // The same holds for env_s below.
    std::vector<char*> argv;
    for (auto& a : argv_s) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_s = build_env(env);
    std::vector<char*> envp;
    for (auto& e : env_s) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Reading standard input gives end of file at once, so a child can't wait for the terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn doesn't search PATH, so `program` has to be a path.
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

ProgramResult finish(int pid, int status, const std::string& out_path,
                     const std::string& err_path) {
    (void)pid;
    ProgramResult r;
    // exit(3) gives 3; death by a signal gives -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

}  // namespace

std::string program_path() {
    return QUELM_TEST_PROGRAM;
}

ProgramResult run_program(const std::vector<std::string>& args, const EnvChanges& env,
                          double timeout_seconds) {
    return run_program(program_path(), args, env, timeout_seconds);
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env, double timeout_seconds) {
    const std::string out_path = temp_path("out");
    const std::string err_path = temp_path("err");
    const int pid = spawn(program, args, env, out_path, err_path);
    if (pid < 0) {
        return {};
    }
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    bool timed_out = false;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            break;
        }
        // The second waitpid blocks until the killed child is reaped, so its files are read only
        // after its end.
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ProgramResult r = finish(pid, status, out_path, err_path);
    r.timed_out = timed_out;
    // The child may have ended by itself just before the kill and left a normal status; a timeout
    // still reports -1.
    if (timed_out) {
        r.exit_code = -1;
    }
    return r;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args, const EnvChanges& env)
    : RunningProgram(program_path(), args, env) {}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const EnvChanges& env)
    : out_path_(temp_path("out")), err_path_(temp_path("err")) {
    // A failed start leaves pid_ at -1: running() is then false and stop() returns a default
    // result.
    pid_ = spawn(program, args, env, out_path_, err_path_);
}

std::optional<ProgramResult> RunningProgram::wait(double timeout_seconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    // running() does the reaping and fills result_. It is asked before the clock, so a timeout of
    // 0 still notices a program that has ended.
    while (running()) {
        if (std::chrono::steady_clock::now() > end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return result_;
}

RunningProgram::~RunningProgram() {
    (void)stop();
}

bool RunningProgram::running() {
    // Once result_ is set the pid has been reaped and may belong to another process, so it is not
    // used again.
    if (pid_ < 0 || result_) {
        return false;
    }
    int status = 0;
    const pid_t w = ::waitpid(pid_, &status, WNOHANG);
    if (w == pid_) {
        result_ = finish(pid_, status, out_path_, err_path_);
        return false;
    }
    return true;
}

std::string RunningProgram::err_so_far() const {
    // finish has deleted the file by the time result_ is set, so the text then comes from there.
    return result_ ? result_->err : slurp(err_path_);
}

ProgramResult RunningProgram::stop() {
    // Makes repeated calls harmless, the destructor's included: they return the stored result
    // without a signal.
    if (result_ || pid_ < 0) {
        return result_.value_or(ProgramResult{});
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    // The program has five seconds to end on SIGTERM, and its own exit code is kept if it does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const pid_t w = ::waitpid(pid_, &status, WNOHANG);
        if (w == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result_ = finish(pid_, status, out_path_, err_path_);
    return *result_;
}

}  // namespace quelm_standalone_test
