#pragma once
// AudioBuffer: the view of a block's 64-bit input and output channels.

#include <cstddef>
#include <span>

namespace quelm_core {

// A view of a block's 64-bit sample channels: every input and output channel
// of the chosen bus layout, flattened in bus order (main bus first, then the
// auxiliary buses), plus the window of frames [first_frame, first_frame +
// frames) that this (sub-)block covers. Host sample i of the block is index
// first_frame + i of every channel array.
//
// The view owns nothing: the channel pointer lists and the arrays belong to
// the host and outlive the process call that receives the view. Every
// channel array holds at least first_frame + frames samples.
class AudioBuffer {
public:
    constexpr AudioBuffer() noexcept = default;
    constexpr AudioBuffer(std::span<const double* const> inputs, std::span<double* const> outputs,
                          std::size_t first_frame, std::size_t frames) noexcept
        : inputs_(inputs), outputs_(outputs), first_frame_(first_frame), frames_(frames) {}

    constexpr std::size_t input_channel_count() const noexcept { return inputs_.size(); }
    constexpr std::size_t output_channel_count() const noexcept { return outputs_.size(); }
    constexpr std::size_t first_frame() const noexcept { return first_frame_; }
    constexpr std::size_t frames() const noexcept { return frames_; }

    // The view's frames of one channel (index 0 is host sample first_frame).
    std::span<const double> input(std::size_t channel) const noexcept {
        return {inputs_[channel] + first_frame_, frames_};
    }
    std::span<double> output(std::size_t channel) const noexcept {
        return {outputs_[channel] + first_frame_, frames_};
    }

    // The whole-array channel pointer lists, for code that indexes with
    // first_frame() itself.
    constexpr std::span<const double* const> input_channels() const noexcept { return inputs_; }
    constexpr std::span<double* const> output_channels() const noexcept { return outputs_; }

    // Frames [start, end) of this view, both relative to first_frame();
    // start <= end <= frames().
    constexpr AudioBuffer sub_view(std::size_t start, std::size_t end) const noexcept {
        return {inputs_, outputs_, first_frame_ + start, end - start};
    }

private:
    std::span<const double* const> inputs_;
    std::span<double* const> outputs_;
    std::size_t first_frame_ = 0;
    std::size_t frames_ = 0;
};

}  // namespace quelm_core
