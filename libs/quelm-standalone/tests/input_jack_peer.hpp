#pragma once
// A JACK client of the tests' own (plain libjack): it plays notes on a MIDI
// output port, plays a sine on an audio output port and records an audio
// input port, so that tests can drive the program's MIDI and capture sides
// through a real server and measure what comes out.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quelm_standalone::testing {

// True when the tests may use a JACK server (JACK_DEFAULT_SERVER set).
bool jack_available();

// A client name unique to this process and call ("{stem}-{pid}-{n}").
std::string unique_client_name(const std::string& stem);

class JackPeer {
public:
    // Opens the client (never starting a server) and activates it; ok()
    // tells whether that worked.
    // extra_midi_outs: further MIDI output ports (short names) that only
    // exist, for tests of port choice. server: a named server instead of
    // JACK_DEFAULT_SERVER.
    explicit JackPeer(const std::string& client_name, bool midi_out = false, bool audio_out = false,
                      bool audio_in = false, const std::vector<std::string>& extra_midi_outs = {},
                      const std::string& server = {});
    ~JackPeer();
    JackPeer(const JackPeer&) = delete;
    JackPeer& operator=(const JackPeer&) = delete;

    bool ok() const { return client_ != nullptr; }
    const std::string& name() const { return name_; }
    std::string midi_port_name() const { return name_ + ":midi_out"; }
    std::string audio_out_name() const { return name_ + ":audio_out"; }
    std::string audio_in_name() const { return name_ + ":audio_in"; }
    double sample_rate() const;
    std::uint32_t block_frames() const;

    // Queues one MIDI message for the next cycle.
    bool send_midi(const std::vector<std::uint8_t>& bytes);
    // Sine amplitude on the audio output (0 = silence).
    void set_sine(double amplitude, double frequency_hz);
    // Recorded samples of the audio input since the last call.
    std::vector<float> take_recording();

    // Connects two ports by their full names (ignores "already connected").
    bool connect(const std::string& from, const std::string& to);
    bool disconnect(const std::string& from, const std::string& to);
    // Full names of the ports matching a regular expression.
    std::vector<std::string> ports(const std::string& pattern, unsigned long flags = 0,
                                   bool audio_only = false);

private:
    static int process(jack_nframes_t frames, void* self);

    std::string name_;
    jack_client_t* client_ = nullptr;
    jack_port_t* midi_out_ = nullptr;
    jack_port_t* audio_out_ = nullptr;
    jack_port_t* audio_in_ = nullptr;
    std::vector<jack_port_t*> extra_midi_;
    jack_ringbuffer_t* midi_ring_ = nullptr;
    jack_ringbuffer_t* record_ring_ = nullptr;
    std::atomic<double> amplitude_{0.0};
    std::atomic<double> frequency_{440.0};
    double phase_ = 0.0;
};

// A client without ports on `server` that only watches (it is no audio
// device a program could pick), named "{stem}-{pid}-{n}"; asked again for
// up to `seconds` while the server is still busy taking clients. None when
// it never opened.
std::unique_ptr<JackPeer> open_watcher(const std::string& stem, const std::string& server,
                                       double seconds = 10.0);

// Captures the process's standard error (fd 2) into a temporary file that
// can be read while capturing goes on, so a test can wait for a line that
// another thread prints. Restores the stream when destroyed.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string text() const;

private:
    int saved_ = -1;
    std::string path_;
};

}  // namespace quelm_standalone::testing
