#include "jack_probe.hpp"

#include <quelm-standalone/console.hpp>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <jack/jack.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelm_standalone::detail {
namespace {

// The folder jackd2 keeps its sockets, shared memory and metadata database
// in on Linux (built into the library; no variable moves it).
constexpr const char* k_jack_folder = "/dev/shm";

void silent_jack_message(const char*) {}

// The opening runs on a thread of its own so that the caller can stop
// waiting; a late answer is closed by that thread.
struct ProbeState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool opened = false;
};

JackAnswer ask_server() {
    const std::string server = jack_server_name();
    // A promiscuous server names its socket without the user id; look for
    // it by opening.
    if (std::getenv("JACK_PROMISCUOUS_SERVER") == nullptr &&
        !jack_socket_present(k_jack_folder, server)) {
        return JackAnswer::no_server;
    }
    jack_set_error_function(silent_jack_message);
    jack_set_info_function(silent_jack_message);
    auto state = std::make_shared<ProbeState>();
    try {
        std::thread([state] {
            jack_status_t status{};
            jack_client_t* client = jack_client_open("quelm-probe", JackNoStartServer, &status);
            if (client != nullptr) {
                jack_client_close(client);
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            state->finished = true;
            state->opened = client != nullptr;
            state->done.notify_all();
        }).detach();
    } catch (...) {
        return JackAnswer::refused;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done.wait_for(lock, k_jack_probe_limit, [&] { return state->finished; })) {
        eprint(
            "Note: the JACK server '{}' did not answer within {} s (a JACK client that died while "
            "opening can lock JACK's database in {}); going on without JACK\n",
            console_safe(server), k_jack_probe_limit.count() / 1000, k_jack_folder);
        return JackAnswer::silent;
    }
    return state->opened ? JackAnswer::answered : JackAnswer::refused;
}

}  // namespace

std::string jack_server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && *name != '\0' ? std::string(name) : std::string("default");
}

bool jack_socket_present(const std::string& folder, const std::string& server) {
    const std::string path = folder + "/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

JackAnswer jack_server_answer() {
    static std::once_flag once;
    static JackAnswer answer = JackAnswer::no_server;
    std::call_once(once, [] { answer = ask_server(); });
    return answer;
}

}  // namespace quelm_standalone::detail
