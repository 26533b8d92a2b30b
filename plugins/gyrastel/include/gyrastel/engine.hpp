#pragma once
// The Gyrastel signal engine: a two-channel dynamics processor (detector
// filter, gain computer with knee and ballistics, input clipper, overload
// curve, warm saturation, lookahead and a modulated feedback delay in the
// detector path), run at 1x to 64x the host rate.
//
// One engine per plugin instance, owned by the processor wrapper and driven
// only from the thread that holds the plugin (set-up calls and the audio
// callback never overlap). The engine has no lock of its own.
//
// Memory: the two delay lines (the lookahead line with four channels, the
// feedback line with only the two it uses) are anonymous memory mappings
// reserved lazily, so a line of 1 GiB costs only the pages that have been
// written. Growth (a higher oversampling factor or sample rate) moves page
// tables and copies or zero-fills nothing; clearing hands back only what
// was written since the last clear. When a mapping cannot be grown the line
// keeps its old size (reads are limited to it), the engine goes on, and
// `take_line_growth_failure` reports it once so that the main thread can
// log a warning.
//
// Input samples that are not finite are taken as 0, so one bad device
// sample cannot latch NaN into the recursive filters.
//
// Speed: the left and right sides run side by side in two-lane vectors,
// and where the detector feed does not depend on the output, batches of
// samples run step by step (each step over the whole batch) so that the
// logarithm's and exponential's latencies overlap. On x86-64 the sample
// loop is built for the baseline, AVX2 and AVX-512 levels and the loader
// picks one. None of this changes a bit of the results: every lane does
// the scalar chain's IEEE operations in its order.

#include <cstdint>
#include <memory>

namespace quelm_core {
class AudioBuffer;
struct ProcessContext;
}  // namespace quelm_core

namespace gyrastel {

class GyrastelParams;

// What `Engine::prepare` returns.
struct PrepareResult {
    double lookahead_delay = 0.0;     // samples at the oversampled rate
    double max_feedback_delay = 0.0;  // the longer of the two tap delays, oversampled samples
    double oversampled_rate = 0.0;    // Hz
};

class Engine {
public:
    // Engine::new: both lines at 1048576 zero samples per channel, host rate 44100,
    // all state zero, cascades loaded with the Standard set, factor 1.
    // [main-thread] & !realtime
    Engine();
    ~Engine();
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The device rate; ProcessorWrapper::reset stores it before `reset`.
    // A zero, negative or non-finite rate is stored as given but the engine
    // works as at 44100 Hz (so no coefficient becomes NaN).
    // [main-thread]
    void set_host_sample_rate(double rate) noexcept;
    double host_sample_rate() const noexcept;

    // Engine::reset: zeroes every state, hold, accumulator, modulation
    // source and the pitch offset; zeroes the cascades' states; sizes the
    // lines for the recorded factor and clears them.
    // [main-thread] & !realtime
    void reset() noexcept;

    // Engine::prepare: sizes the lines for the Oversampling parameter,
    // records the lookahead latency and, with `reset_delays`, sets the
    // starting delays of both lines. May grow a line; growth is constant
    // time.
    // [audio-thread]
    PrepareResult prepare(const GyrastelParams& params, bool reset_delays) noexcept;

    // Engine::process: one (sub-)block. Reads the parameters, writes the
    // output channels of `buffer` and publishes the meters through
    // `ctx.meter_sink`. Writes the parameter set's mono-bus flag. Returns 0.
    // Must run with denormals flushed (the wrapper's DenormalGuard).
    // [audio-thread]
    std::int32_t process(GyrastelParams& params, const quelm_core::AudioBuffer& buffer,
                         const quelm_core::ProcessContext& ctx) noexcept;

    // The pitch-track offset in semitones (last note-on's note minus 60),
    // written by the processor wrapper; zero after construction and reset.
    // [audio-thread]
    void set_pitch_offset(double semitones) noexcept;
    double pitch_offset() const noexcept;

    // The lookahead in host samples (rounded), as the last prepare recorded.
    // A plain field that prepare writes: read it where prepare runs.
    // [audio-thread]
    std::uint32_t latency() const noexcept;

    // The oversampling factor the lines are sized for (1, 2, ... 64).
    std::uint64_t oversampling_factor() const noexcept;

    // Current ring lengths (samples per channel) of the lookahead and the
    // feedback line; for diagnostics, tests and benchmarks.
    std::uint64_t lookahead_line_size() const noexcept;
    std::uint64_t feedback_line_size() const noexcept;
    // Samples per channel the lookahead line stores: it is never read
    // deeper than the longest lookahead at 64x, so it keeps only that much
    // history, whatever its size.
    std::uint64_t lookahead_line_storage() const noexcept;

    // True once after a line could not be grown (the mapping failed); the
    // caller logs a warning. The flag is an atomic, so the main thread may
    // poll it while audio runs.
    // [any-thread]
    bool take_line_growth_failure() noexcept;

    // Test seam: with false, every sample runs its whole chain, its
    // feedback line write included, before the next, even where the
    // detector feed would allow the step-by-step order over batches and
    // the taps at delay 0 the chunk's line writes in one piece (both give
    // the same bits, faster).
    void set_step_batches_for_testing(bool enabled) noexcept;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace gyrastel
