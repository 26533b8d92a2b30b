#pragma once
// Oversampling cascades: up to six identical 2x stages, each a polyphase
// half-band IIR filter made of two branches of first-order allpass
// sections, raise a signal to 2, 4, … 64 times its rate (`Upsampler`) and
// bring it back (`Downsampler`).
//
// Every stage of a cascade uses one coefficient set, chosen by
// `OversamplingQuality`. With factor 2^n only stages 0..n−1 run; the
// others keep their state untouched until they run again or are reset.
//
// The cascades add no reported latency: being IIR, they delay low
// frequencies by a few samples of group delay that no host compensates.
// Processing never allocates; all state lives inside the objects.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora_dsp {

enum class OversamplingQuality : std::uint8_t {
    Economy = 0,   // 3 sections per branch, ≥ 75 dB stopband
    Standard = 1,  // 4 sections per branch, ≥ 100 dB stopband
    Ultra = 2,     // 5 sections per branch, ≥ 125 dB stopband
};

inline constexpr unsigned k_max_oversampling_stages = 6;
inline constexpr std::size_t k_max_oversampling_factor = std::size_t{1}
                                                         << k_max_oversampling_stages;
inline constexpr std::size_t k_max_allpass_sections = 5;

// Samples of latency the cascades report to a host: none.
inline constexpr std::uint32_t k_oversampling_reported_latency = 0;

// One quality's coefficient set: branch A holds the 1st, 3rd, 5th … design
// coefficient in increasing order, branch B the 2nd, 4th, 6th …; only the
// first `count` entries of each branch are used.
struct HalfBandCoefficients {
    std::uint32_t count;
    std::array<double, k_max_allpass_sections> branch_a;
    std::array<double, k_max_allpass_sections> branch_b;
};

// The set of quality q; any value other than Economy or Standard is Ultra.
// [any-thread]
const HalfBandCoefficients& half_band_coefficients(OversamplingQuality q) noexcept;

// One 2x stage: branch A and branch B side by side, so that both branches
// of a section are one two-lane operation. [k][0] is branch A's section k,
// [k][1] branch B's; both branches use the first `count` sections.
struct HalfBandStage {
    alignas(16) double coefficients[k_max_allpass_sections][2];
    alignas(16) double states[k_max_allpass_sections][2];
    std::uint32_t count;
    double held;  // downsampling only: the odd input that branch B sees next
};

// The processing kernels' door to the stages (defined with them).
struct CascadeAccess;

// What both directions share: six stages loaded with one quality's set,
// their set-up and their reset. Not used on its own.
class HalfBandCascade {
public:
    // Loads q's coefficients and section count into all six stages; states
    // (and a downsampler's held samples) are kept: a longer set picks up
    // the stale states of its extra sections.
    // [audio-thread]
    void set_quality(OversamplingQuality q) noexcept;

    // Zeroes every state value and held sample; coefficients stay.
    // [audio-thread]
    void reset() noexcept;

    const HalfBandStage& stage(unsigned j) const noexcept { return stages_[j]; }

protected:
    // q's set in every stage, all states zero.
    explicit HalfBandCascade(OversamplingQuality q) noexcept;

private:
    friend struct CascadeAccess;

    std::array<HalfBandStage, k_max_oversampling_stages> stages_;
};

// Raises one host-rate signal by 2^stages. Default-constructed with the
// Standard set and zero states.
class Upsampler : public HalfBandCascade {
public:
    Upsampler() noexcept : Upsampler(OversamplingQuality::Standard) {}
    explicit Upsampler(OversamplingQuality q) noexcept : HalfBandCascade(q) {}

    // Turns the host sample x into 2^stages samples in time order, written
    // to out[0 .. 2^stages). stages is 0..6 (larger counts as 6); with 0
    // out[0] = x.
    // [audio-thread]
    void process(double x, unsigned stages, double* out) noexcept;

    // The same for frames host samples in[0 .. frames), written to
    // out[0 .. frames << stages) (frame f's samples at out[f << stages]).
    // Identical results to calling process once per frame, but runs each
    // stage over many samples at once, which is up to several times faster
    // (long blocks run in cache-sized pieces). in and out
    // must not overlap unless in == out + (frames << stages) − frames (the
    // input placed at the tail of out), which expands in place.
    // [audio-thread]
    void process_block(const double* in, std::size_t frames, unsigned stages, double* out) noexcept;
};

// Lowers an oversampled signal by 2^stages. Default-constructed with the
// Standard set and zero states and held samples.
class Downsampler : public HalfBandCascade {
public:
    Downsampler() noexcept : Downsampler(OversamplingQuality::Standard) {}
    explicit Downsampler(OversamplingQuality q) noexcept : HalfBandCascade(q) {}

    // Turns the 2^stages samples in[0 .. 2^stages) into one host sample.
    // stages is 0..6 (larger counts as 6); with 0 the result is in[0].
    // [audio-thread]
    double process(const double* in, unsigned stages) noexcept;

    // The same for a block, in place: buffer holds frames << stages
    // oversampled samples on entry and the frames host samples in
    // buffer[0 .. frames) on return (the rest is overwritten). Identical
    // results to calling process once per frame.
    // [audio-thread]
    void process_block(double* buffer, std::size_t frames, unsigned stages) noexcept;
};

// Several cascades at once, for the engine's signals that share a factor:
// upsamplers[c] turns in[c][0 .. frames) into out[c][0 .. frames << stages)
// exactly as its own process_block would (same layout and in-place rule),
// and likewise downsample_blocks for buffers[c]. Running them in pairs lets
// their filter recurrences overlap in the processor, which is about 1.5 to
// 2 times as fast as one after the other. An upsampler whose running
// stages hold +0 in every state, given a block of +0 (a sidechain with
// nothing connected), only gets its zeros written: its filters would give
// exactly those and leave the states at +0. Results are bit-identical to
// separate calls.
// [audio-thread]
void upsample_blocks(Upsampler* const* upsamplers, const double* const* in, double* const* out,
                     std::size_t count, std::size_t frames, unsigned stages) noexcept;
void downsample_blocks(Downsampler* const* downsamplers, double* const* buffers, std::size_t count,
                       std::size_t frames, unsigned stages) noexcept;

}  // namespace velmora_dsp
