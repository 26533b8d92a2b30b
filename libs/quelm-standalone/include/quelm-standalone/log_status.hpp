#pragma once
// Stream error reports of the output and input streams: "{label}: {error}\n"
// on standard error at most once per wall-clock second for both together.
// It never pauses the calling thread: it runs on the backend's stream
// thread, where a pause would cause the next underrun.

#include <string_view>

namespace quelm_standalone {

// Labels "Audio error" (output stream) and "Input error" (input stream).
// [audio-thread]
// NOLINTNEXTLINE(bugprone-exception-escape): a print that cannot allocate ends the program
void log_status(std::string_view label, std::string_view error) noexcept;

}  // namespace quelm_standalone
