#pragma once
// The threads the program runs and the tags that say where an operation may run.
//
// Every public operation that crosses threads ends its comment with exactly
// one tag line, spelled one way (scripts/check-thread-tags rejects others):
//
// - [audio-thread]   runs where the plugin's process runs: the output
//                    stream's callback thread, or any other thread while it
//                    holds the plugin lock ("under the plugin lock": the
//                    host's PoisonMutex around the plugin instance; while
//                    another thread holds it, the callback's try-lock fails
//                    and it plays silence without touching the plugin).
//                    Must not allocate, wait on a lock, do I/O or log.
// - [main-thread]    the program's main thread: option parsing, the run
//                    modes, the host window and the editor's owner.
// - [render-thread]  the editor's render thread: the GPU device, the
//                    swapchain and the GUI passes.
// - [any-thread]     any thread, concurrently with the others, unless the
//                    comment names a single caller.
//
// ` & !realtime` after the bracket marks an operation that may block or
// allocate, so it is never called from the audio thread:
//
//   // [main-thread] & !realtime
//
// An operation without the suffix is real-time safe for the thread it names.
//
// Debug builds check the audio-thread rules in the output callback (see
// realtime_check.hpp): an allocation or a blocking lock there stops the
// program with a message.

namespace quelm_core::threads {

// Thread names as the kernel keeps them (at most 15 bytes, see
// pthread_setname_np); logs use the full names in the comments.
//
// "quelm-standalone-output": builds, starts and stops the output stream and
// prints its warnings; owns the stream object. Never runs the plugin.
inline constexpr char k_output[] = "qs-output";
// "quelm-standalone-input": opens, restarts and closes the microphone
// stream; owns the input stream object.
inline constexpr char k_input[] = "qs-input";
// "quelm-standalone-midi": opens and closes the MIDI inputs and rescans
// ports; owns the MIDI input objects.
inline constexpr char k_midi[] = "qs-midi";
// "quelm-imvex-render": the editor's render thread; owns the GPU device,
// the swapchain and the GUI context while the editor is open.
inline constexpr char k_render[] = "imvex-render";
// "quelm-task-pool": the workers that run a plugin's background tasks.
inline constexpr char k_tasks[] = "quelm-tasks";
// The signal library's memory worker: maps, grows and clears the feedback
// and lookahead lines off the audio thread, one per process. velmora-dsp
// names it itself (it depends on no framework library); the name is kept
// here so that the list is whole.
inline constexpr char k_memory[] = "velmora-memory";

// Threads the program does not name itself:
// - the audio backend's stream thread (JACK's process thread, RtAudio's
//   PulseAudio or ALSA callback thread): runs the output callback (the
//   program's one audio thread) and the microphone's input callback, which
//   only writes the capture ring;
// - the MIDI backend's callback thread (ALSA sequencer or JACK): decodes
//   messages and force-pushes them into the event queue, wait-free;
// - the URL opener: a short-lived detached thread per opened link that runs
//   xdg-open and waits for it; it inherits its creator's name.

static_assert(sizeof(k_output) <= 16 && sizeof(k_input) <= 16 && sizeof(k_midi) <= 16 &&
                  sizeof(k_render) <= 16 && sizeof(k_tasks) <= 16 && sizeof(k_memory) <= 16,
              "the kernel keeps at most 15 bytes of a thread name");

}  // namespace quelm_core::threads
