#pragma once
// The MIDI backend facade: the only file that knows RtMidi (used for the
// ALSA sequencer) and JACK MIDI (through libjack directly).
//
// Provides: the backend choice (ALSA sequencer when it opens, else JACK MIDI
// when a server answers, never starting one, else none), listing input
// ports, and connections that call back with each complete message.
// Leaves out: MIDI output, virtual ports, timestamps, SysEx assembly.
//
// Nothing reaches stderr and nothing throws past the facade: RtMidi reports
// through an error callback installed on every object, and JACK's own
// message printers are silenced. JACK MIDI does not go through RtMidi
// because RtMidi prints a warning, before any callback can be installed,
// whenever the server refuses a client for a moment.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelm_standalone::detail {

enum class MidiApi : std::uint8_t { none, alsa, jack };

// Chosen once per process, on first use.
MidiApi midi_api();

// The message callback: one complete message per call, on the library's
// thread. Must not block or allocate.
using MidiMessageFn = void (*)(std::span<const std::uint8_t> message, void* user) noexcept;

// A handle that lists the backend's input ports. Keep one for as long as
// listing goes on (under JACK each handle is a client of the server).
class MidiPortLister {
public:
    MidiPortLister();
    ~MidiPortLister();
    MidiPortLister(const MidiPortLister&) = delete;
    MidiPortLister& operator=(const MidiPortLister&) = delete;

    // Every input port in the library's order; an unreadable name is none.
    // This program's own ports are left out.
    std::vector<std::optional<std::string>> ports();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One open connection from a device port to the program, named
// "quelm-standalone-in". Closing (destroying) it waits until no callback
// runs any more.
class MidiConnection {
public:
    ~MidiConnection();
    MidiConnection(const MidiConnection&) = delete;
    MidiConnection& operator=(const MidiConnection&) = delete;

    // Connects the port currently listed at `index` when it still carries
    // `expected_name`; none on any failure (the library's texts are never
    // shown). `user` must outlive the connection.
    static std::unique_ptr<MidiConnection> open(std::size_t index, const std::string& expected_name,
                                                MidiMessageFn callback, void* user);

private:
    struct Impl;
    explicit MidiConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quelm_standalone::detail
