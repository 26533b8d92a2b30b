#pragma once
// Whether a JACK server answers, asked once per process for the audio and
// the MIDI side alike, never starting a server and never hanging start-up.
//
// A JACK client that died inside jack_client_open (killed at the wrong
// moment) can leave the JACK library's per-user metadata database locked,
// and from then on every jack_client_open on the machine waits forever. So
// the probe first looks for the server's socket in the JACK temporary
// folder (no socket, no server: nothing is opened, which spares a user
// whose audio is PulseAudio), and bounds the opening itself in time.

#include <chrono>
#include <string>

namespace quelm_standalone::detail {

enum class JackAnswer : unsigned char {
    no_server,  // no socket of the server: nothing was asked
    answered,   // a client opened and closed again
    refused,    // the socket is there but the opening failed
    silent,     // the opening did not return in time
};

// The probe's time bound.
inline constexpr std::chrono::milliseconds k_jack_probe_limit{2000};

// The server the library would talk to: JACK_DEFAULT_SERVER, else "default".
// [any-thread] & !realtime
std::string jack_server_name();

// Whether the socket of `server` for this user is in `folder`.
// [any-thread] & !realtime
bool jack_socket_present(const std::string& folder, const std::string& server);

// The answer of the process's one probe (the first call asks, within
// k_jack_probe_limit; later calls repeat its answer). A silent server is
// reported once on standard error.
// [any-thread] & !realtime
JackAnswer jack_server_answer();

}  // namespace quelm_standalone::detail
