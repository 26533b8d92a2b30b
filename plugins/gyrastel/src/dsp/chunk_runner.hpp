#pragma once
// ChunkRunner: the signal chain over the oversampled samples of one chunk.
// Each stage is an always-inline member (defined in its own header:
// detector_stage.hpp, gain_stage.hpp, feedback_delay_stage.hpp,
// output_stage.hpp), so the whole chain of a sample compiles into one
// loop body and the chunk's state stays in registers: the runner is a
// local of the block driver whose address never escapes, and it holds
// the recursive state by value (stores to the sample buffers could
// otherwise alias it and force every state value through memory on every
// sample).
//
// The chain of one oversampled sample runs in five steps: the front (DC
// trackers, input gain, clipper, detector filter, level detector), the
// detector level in dB, the gain computer and ballistics, the linear
// gain, and the output stage with the two delay lines. Where the detector
// feed does not depend on the output (a feed mix of 1 on both sides, or
// the sidechain feed), a batch of samples runs each step over the whole
// batch before the next (`run_batch`): the steps' long latencies
// (logarithm, exponential) then overlap across samples instead of adding
// up along one sample's chain. Every sample still sees exactly the
// operations of the sample-by-sample order (`run_samples`), and each
// recursive state its samples in time order.

#include "block_plan.hpp"

#include <velmora-dsp/lookahead_delay.hpp>

#include <cstddef>

namespace gyrastel::engine_detail {

// The engine's two delay lines and its scratch buffers (no allocation
// while processing). The engine's state is built on it; a chunk runner
// reaches it through one reference, which stays in a register.
struct EngineBuffers {
    // Both sides' coefficients of the current host sample.
    LaneCoefficients lanes;
    velmora_dsp::LookaheadDelay lookahead{4};
    velmora_dsp::LookaheadDelay feedback{2};
    alignas(64) double host_in[4][k_chunk];
    alignas(64) double over_in[4][k_scratch];
    alignas(64) double over_out[2][k_scratch];
    // The feedback values of a chunk while both taps rest at delay 0.
    alignas(64) double feedback_staged[2][k_scratch];
    alignas(64) double meter_values[k_chunk][k_group_slots] = {};
    alignas(64) FrontOut batch_front[k_batch] = {};
    alignas(64) double batch_in[2 * k_batch + k_block_lanes] = {};
    alignas(64) double batch_out[2 * k_batch + k_block_lanes] = {};
    double batch_ms[k_batch][2] = {};
    // A segment's lookahead line periods per channel (processed L, R,
    // rest L, R): the reads taken ahead and the writes held back.
    alignas(64) double look_reads[4][k_look_segment] = {};
    alignas(64) double look_writes[4][k_look_segment] = {};
    // A batch's lookahead line writes without lookahead, for one block write.
    alignas(64) double lookahead_staged[4][k_batch] = {};
};

// Wide: independent pairs of exponentials, logarithms and tanh run as one
// four-lane vector each, for processors with 256-bit vectors; otherwise as
// two two-lane calls (on two-lane machines a four-lane vector split into
// halves costs more than the two calls). The bits are the same either way.
template <bool Wide>
struct ChunkRunner : BlockPlan, ChunkState {
    ChunkRunner(const BlockPlan& plan, const ChunkState& state, EngineBuffers& buffers,
                bool step_in_batches) noexcept
        : BlockPlan(plan),
          ChunkState(state),
          io(buffers),
          L(buffers.lanes),
          step_batches(step_in_batches) {}

    EngineBuffers& io;
    // Both sides' coefficients of the current host sample.
    LaneCoefficients& L;
    // Off only in tests comparing the orders.
    bool step_batches;
    // Feedback values held in feedback_staged.
    std::size_t staged = 0;
    // While set, the sample-by-sample order takes the lookahead line's
    // periods through look_reads and look_writes, a segment
    // [look_begin, look_end) of the chunk's samples at a time, each at
    // most look_ahead long and none past look_limit.
    bool look_frames = false;
    std::size_t look_begin = 0, look_end = 0, look_ahead = 0, look_limit = 0;

    // Sets up the lookahead line's segments for a chunk of n oversampled
    // samples: the line is read at one delay all block, so its reads can
    // go ahead of a segment and its writes after it, off the chain of the
    // samples, as long as a segment is no longer than the delay (its
    // reads then find only samples written before it).
    [[gnu::always_inline]] void look_start(std::size_t n) noexcept;
    // Writes the segment's periods before sample idx to the line and ends
    // the segments (at the chunk's end, or before the step-by-step order,
    // which takes the line's periods one by one).
    [[gnu::always_inline]] void look_stop(std::size_t idx) noexcept;
    // The sample whose lookahead line writes lookahead_staged starts with.
    std::size_t lookahead_staged_from = 0;
    // e^(modulated_arg()) as the modulation sources stand after the last
    // sample run sample by sample, while next_ms_ready.
    F64x2 next_ms = k_zero2;
    bool next_ms_ready = false;

    // Channels ch and ch + 1 of the oversampled inputs at sample idx,
    // as the two sides (mid and side with Sum/Diff).
    [[gnu::always_inline]] F64x2 sides_of(std::size_t ch, std::size_t idx) noexcept;

    // Front of sample idx. With `feed_here` the feed's DC tracker runs
    // here (the feed is known before the front).
    [[gnu::always_inline]] FrontOut front(std::size_t idx, F64x2 e, bool feed_here) noexcept;

    // The crest factor of a sample's detector (at least 1).
    [[gnu::always_inline]] F64x2 crest_term(const FrontOut& fo) noexcept;

    // The detector level in dB and, where a side has an auto time, the
    // crest term 3 ln(crest) of a sample (else 0).
    [[gnu::always_inline]] void level_and_crest(const FrontOut& fo, F64x2& level,
                                                F64x2& lc) noexcept;

    // Ballistic times and coefficients of a sample: the set ones, or
    // where a side has an auto time, scaled by the crest factor (from the
    // sample's detector, or given as its crest term).
    [[gnu::always_inline]] Times times_of(const FrontOut& fo) noexcept;
    [[gnu::always_inline]] Times times_of(F64x2 lc) noexcept;

    // Gain computer, ballistics and stereo link: the linked gain in dB.
    [[gnu::always_inline]] F64x2 gain_of(F64x2 level, const Times& tm) noexcept;

    // The modulation sources after sample idx (sub-sample k of its host
    // sample).
    [[gnu::always_inline]] void update_mods(const FrontOut& fo, std::size_t k) noexcept;

    // The modulated feedback delay times (ms) as the modulation sources
    // stand now; only the sides whose time follows a source use them.
    [[gnu::always_inline]] void modulated_ms(double (&ms)[2]) noexcept;
    // The same in two steps: the exponential's argument, and the times
    // from the exponential.
    [[gnu::always_inline]] F64x2 modulated_arg() noexcept;
    [[gnu::always_inline]] void modulated_ms_of(F64x2 x, double (&ms)[2]) noexcept;

    // The feedback line's period: the taps' targets and glide, the
    // write of the last feedback values, the read of the feed.
    [[gnu::always_inline]] F64x2 feedback_period(const double (&mod_ms)[2]) noexcept;

    // The warm stage, in the lanes of the sides that have it.
    [[gnu::always_inline]] F64x2 warm_of(F64x2 x) noexcept;
    // The same of two values at once.
    [[gnu::always_inline]] void warm_pair(F64x2 x, F64x2 y, F64x2& wx, F64x2& wy) noexcept;

    // The lookahead line's period of a sample: the write of its processed
    // and rest values and the delayed ones read. In segments (the second
    // form) or one by one.
    [[gnu::always_inline]] void lookahead_period(const FrontOut& fo, F64x2& dv, F64x2& dr) noexcept;
    [[gnu::always_inline]] void lookahead_frame(std::size_t idx, const FrontOut& fo, F64x2& dv,
                                                F64x2& dr) noexcept;

    // Output stage of sample idx: the lookahead line, output DC
    // tracker, overload curve, warm stage, wet gain, feedback value,
    // difference mix and the output's DC trackers; the meter values at
    // the end of a host sample. Staged (without lookahead only): the
    // line's writes go to lookahead_staged, for the caller to write as
    // one block.
    template <bool Staged = false>
    [[gnu::always_inline]] void output(std::size_t idx, const FrontOut& fo, F64x2 kg) noexcept;
    // The same after the lookahead line's period (delayed values dv, dr).
    [[gnu::always_inline]] void output_of(std::size_t idx, const FrontOut& fo, F64x2 kg, F64x2 dv,
                                          F64x2 dr) noexcept;

    // Samples [begin, begin + n) of the chunk, sample by sample.
    [[gnu::always_inline]] void run_samples(std::size_t begin, std::size_t n) noexcept;

    // The same samples step by step over the batch (n <= k_batch), for
    // a detector feed that does not depend on the output.
    [[gnu::always_inline]] void run_batch(std::size_t begin, std::size_t n) noexcept;
};

}  // namespace gyrastel::engine_detail
