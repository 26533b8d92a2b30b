/*
 * Turns one device buffer of interleaved floats into one plugin run and back. process_block tries
 * the plugin lock, applies a pending state, drains queued events, mixes microphone frames from the
 * ring into the input scratch, widens that to double, runs the plugin, narrows the result and
 * hands it to route_output. A missed lock or an exception turns the whole block into silence.
 * reserve must have covered the block length beforehand, or the scratch vectors grow on the audio
 * thread.
 */
#include "output_callback.hpp"

#include <quelm-standalone/log_status.hpp>

#include <algorithm>
#include <cmath>

#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/block_driver.hpp>
#include <quelm-core/process_inputs.hpp>
#include <quelm-core/realtime_check.hpp>

namespace quelm_standalone {
namespace {
constexpr std::size_t k_event_room = 256;
constexpr std::size_t k_byte_room = 131072;
// Matches k_event_room, so one drain cannot push more entries than the room events_ was built
// with; raise the two together.
constexpr std::size_t k_max_events_per_block = 256;
}  // namespace

OutputCallbackState::OutputCallbackState(OutputHandles handles, LayoutChannels layout,
                                         std::uint16_t device_channels, double sample_rate,
                                         std::uint64_t block_bound)
    : h_(std::move(handles)),
      events_(k_event_room, k_byte_room),
      output_events_(k_event_room, k_byte_room),
      block_events_(k_event_room, k_byte_room),
      device_channels_(device_channels),
      input_total_(static_cast<std::size_t>(layout.input_total)),
      output_total_(static_cast<std::size_t>(layout.output_total)),
      main_input_(static_cast<std::size_t>(layout.main_input)),
      sample_rate_(sample_rate) {
    {
        // Waiting for the lock is allowed here because construction is not realtime. The handle
        // and the descriptors are kept so that process_block need not ask the plugin for them in
        // each block.
        auto guard = h_.plugin->mutex.lock();
        params_ = h_.plugin->instance->params();
        param_infos_ = params_->param_infos();
    }
    // The outer vectors get their channel counts before reserve() runs, since reserve() only walks
    // the channels that already exist.
    output_scratch_.resize(output_total_);
    input_scratch_.resize(input_total_);
    input64_.resize(input_total_);
    output64_.resize(output_total_);
    input_ptrs_.resize(input_total_);
    output_ptrs_.resize(output_total_);
    reserve(block_bound);
}

// Only grows, so a smaller bound changes nothing. The float scratch needs capacity alone, because
// process_block sets its length with assign; the double buffers are written by index and need real
// size.
void OutputCallbackState::reserve(std::uint64_t block_bound) {
    const auto bound = static_cast<std::size_t>(block_bound);
    for (auto& s : output_scratch_) {
        s.reserve(bound);
    }
    for (auto& s : input_scratch_) {
        s.reserve(bound);
    }
    for (auto& d : input64_) {
        if (d.size() < bound) {
            d.resize(bound, 0.0);
        }
    }
    for (auto& d : output64_) {
        if (d.size() < bound) {
            d.resize(bound, 0.0);
        }
    }
    if (zeros_.size() < bound) {
        zeros_.resize(bound, 0.0);
    }
}

void OutputCallbackState::on_error(std::string_view message, bool) {
    log_status("Audio error", message);
}

// Adds up to `frames` microphone frames onto the input scratch, which the caller has zeroed. When
// the ring holds fewer, the rest of the block keeps its zeros.
void OutputCallbackState::add_microphone(std::size_t frames, std::size_t c) noexcept {
    InputRing& ring = *h_.input_ring;
    const std::size_t w = std::min<std::size_t>(InputFrame::k_slots, c);
    // The microphone writes only the main bus, never the sidechain.
    const std::size_t inputs = std::min(input_total_, main_input_);
    std::size_t m = ring.len();
    // Under a backend with cycle times (JACK) the block takes the frames of
    // the cycle before, all of them and nothing newer: one period of
    // latency whichever of the two streams the server runs first. Frames
    // older than that (a busy spell) are dropped.
    std::size_t wanted = frames;
    // A new generation means the input stream restarted and its frame count began again, so the
    // old consumed_ would make fresh frames look already taken.
    if (ring.fence.generation() != fence_generation_) {
        fence_generation_ = ring.fence.generation();
        consumed_ = 0;
    }
    if (const std::optional<std::uint64_t> before = ring.fence.frames_before_now()) {
        // With 1000 frames before now, 360 consumed, 700 in the ring and a block of 256: ready is
        // 640, the loop drops 384 and consumed_ becomes 744. Reading 256 more brings it to 1000,
        // level with the fence. The comparison keeps the unsigned subtraction from wrapping.
        std::uint64_t ready = *before > consumed_ ? *before - consumed_ : 0;
        // With 1000 before now, 360 consumed and only 500 in the ring, consumed_ jumps to 500,
        // which accounts for the 140 frames that were displaced.
        if (ready > m) {
            // Frames displaced by a full ring were never counted here.
            consumed_ = *before - m;
            ready = m;
        }
        for (; ready > frames; --ready, --m) {
            if (!ring.pop()) {
                break;
            }
            ++consumed_;
        }
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(ready, frames));
    } else {
        // A backlog beyond two blocks (after a busy spell) is dropped, so the
        // microphone's latency does not grow for good.
        while (m > 2 * frames) {
            if (!ring.pop()) {
                break;
            }
            --m;
        }
    }
    // Kind and base travel in one atomic word, so a routing change made while audio runs is seen
    // whole, never half old and half new.
    const ChannelSpec spec =
        ChannelSpec::unpack(h_.input_channel_spec->load(std::memory_order_relaxed));
    const std::size_t count = std::min(m, wanted);
    for (std::size_t j = 0; j < count; ++j) {
        const std::optional<InputFrame> f = ring.pop();
        if (!f) {
            break;
        }
        ++consumed_;
        const auto& s = f->samples;
        switch (spec.kind) {
            case ChannelSpec::Kind::Direct: {
                // With w at 2 and one input, only slot 0 is read. The second loop condition covers
                // a layout without a main input, where the minimum of one would otherwise index an
                // empty scratch.
                const std::size_t k_end = std::max<std::size_t>(1, std::min(w, inputs));
                for (std::size_t k = 0; k < k_end && k < inputs; ++k) {
                    input_scratch_[k][j] += s[k];
                }
                break;
            }
            case ChannelSpec::Kind::Stereo:
                if (inputs >= 1 && spec.base < w) {
                    input_scratch_[0][j] += s[spec.base];
                }
                if (inputs >= 2 && spec.base + 1 < w) {
                    input_scratch_[1][j] += s[spec.base + 1];
                }
                break;
            case ChannelSpec::Kind::Mono:
                if (inputs >= 1 && spec.base < w) {
                    input_scratch_[0][j] += s[spec.base];
                    if (inputs >= 2) {
                        // A mono source feeds the first two inputs at full level, so a stereo
                        // plugin hears it centred.
                        input_scratch_[1][j] += s[spec.base];
                    }
                }
                break;
        }
    }
}

void OutputCallbackState::process_block(float* buffer, std::size_t n) noexcept {
    // A channel count of zero is treated as one, which keeps the division below defined. For n =
    // 1025 and c = 2 there are 512 frames, and route_output silences the odd sample.
    const std::size_t c = device_channels_ == 0 ? 1 : device_channels_;
    const std::size_t frames = n / c;

    // try_lock keeps the audio thread from waiting for a holder of the plugin lock. The guard
    // lives outside the try block, so it has not been released when the catch handler poisons the
    // mutex.
    auto guard = h_.plugin->mutex.try_lock();
    if (!guard || guard.was_poisoned()) {
        if (guard) {
            guard.unlock();
        }
        // Returning here leaves events, a pending state and microphone frames queued for a later
        // block, and the transport does not advance.
        std::fill(buffer, buffer + n, 0.0f);
        return;
    }
    PluginInstance& plugin = *h_.plugin->instance;

    // process_block is noexcept, so an exception that got past this block would end the program.
    try {
        // At most one state is taken per block, ahead of the events and the plugin run, so this
        // block already plays with it.
        if (std::optional<std::vector<std::uint8_t>> state = h_.state_mailbox->pop()) {
            plugin.apply_extra_state(*state);
            // The bytes are freed here; a state hand-over is rare and the
            // allocator's free does not wait for another thread.
        }
        // From here on the block must not allocate or wait on a lock; Debug
        // builds stop the program when it does. The state hand-over above
        // stays outside: applying a state may allocate, and it is rare.
        const quelm_core::RealtimeScope realtime("the output callback",
                                                 quelm_core::k_debug_enforce);

        events_.clear();
        output_events_.clear();
        // The cap bounds the work of one block. With 300 events waiting, 256 go in now and 44 stay
        // queued for the next.
        for (std::size_t i = 0; i < k_max_events_per_block; ++i) {
            const std::optional<QueuedEvent> e = h_.event_queue->pop();
            if (!e) {
                break;
            }
            events_.push(quelm_core::Event{e->body, 0, e->port});
        }

        for (auto& s : output_scratch_) {
            s.assign(n < c ? 0 : frames, 0.0f);
        }
        // Must precede add_microphone, which adds with += and may fill only part of the block.
        // Within the reserved capacity, assign reuses the storage.
        for (auto& s : input_scratch_) {
            s.assign(frames, 0.0f);
        }
        if (h_.mic_active->load(std::memory_order_relaxed) == 1 && input_total_ > 0) {
            add_microphone(frames, c);
        }

        // 64-bit view. Device audio enters the plugin here: a non-finite
        // sample becomes 0 so that it cannot latch into every filter state.
        for (std::size_t ch = 0; ch < input_total_; ++ch) {
            std::vector<double>& d = input64_[ch];
            // Does nothing for blocks within the reserved bound. The channel pointers are taken
            // after it because a resize can move the storage.
            if (d.size() < frames) {
                d.resize(frames);
            }
            const std::vector<float>& s = input_scratch_[ch];
            for (std::size_t k = 0; k < frames; ++k) {
                const float v = k < s.size() ? s[k] : 0.0f;
                d[k] = std::isfinite(v) ? static_cast<double>(v) : 0.0;
            }
            input_ptrs_[ch] = d.data();
        }
        for (std::size_t ch = 0; ch < output_total_; ++ch) {
            std::vector<double>& d = output64_[ch];
            if (d.size() < frames) {
                d.resize(frames);
            }
            // A channel the plugin leaves unwritten then plays silence instead of the previous
            // block.
            std::fill(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(frames), 0.0);
            output_ptrs_[ch] = d.data();
        }
        const quelm_core::AudioBuffer view(
            std::span<const double* const>(input_ptrs_.data(), input_ptrs_.size()),
            std::span<double* const>(output_ptrs_.data(), output_ptrs_.size()), 0, frames);

        quelm_core::TransportInfo transport = advance_transport(*h_.transport, frames);
        quelm_core::ProcessInputs inputs{
            .events = events_,
            .block_events = block_events_,
            .transport = transport,
            .output_events = output_events_,
            .param_infos = param_infos_,
            .sample_rate = sample_rate_,
            .param_value = {},
            .meter_sink = {},
            .min_sub_block = k_min_sub_block,
            .flag = 0,
        };
        (void)quelm_core::call_plugin_process(plugin.processor(), *params_, view, inputs);

        for (std::size_t ch = 0; ch < output_total_; ++ch) {
            std::vector<float>& s = output_scratch_[ch];
            const std::vector<double>& d = output64_[ch];
            const std::size_t len = std::min({frames, d.size(), s.size()});
            for (std::size_t k = 0; k < len; ++k) {
                s[k] = static_cast<float>(d[k]);
            }
        }

        route_output(buffer, n, c, frames, output_scratch_,
                     h_.output_enabled->load(std::memory_order_relaxed) != 0,
                     ChannelSpec::unpack(h_.output_channel_spec->load(std::memory_order_relaxed)));
    } catch (...) {
        // The plugin failed mid-block: its state is suspect, so the lock
        // counts as broken from now on and the device plays silence.
        h_.plugin->mutex.poison();
        std::fill(buffer, buffer + n, 0.0f);
    }
}

void route_output(float* b, std::size_t n, std::size_t c, std::size_t frames,
                  std::span<const std::vector<float>> o, bool enabled, ChannelSpec spec) noexcept {
    // q is the number of plugin outputs. Stereo and Mono use at most the first two; Direct can use
    // them all.
    const std::size_t q = o.size();
    if (!enabled || q == 0 || c == 0) {
        std::fill(b, b + n, 0.0f);
        return;
    }
    // Reads past a channel's filled length (n < c) read as silence.
    auto at = [&](std::size_t ch, std::size_t i) { return i < o[ch].size() ? o[ch][i] : 0.0f; };
    switch (spec.kind) {
        case ChannelSpec::Kind::Direct:
            for (std::size_t i = 0; i < frames; ++i) {
                for (std::size_t j = 0; j < c; ++j) {
                    // Device channels beyond the plugin's last output repeat that output: two
                    // outputs on four channels give 0, 1, 1, 1.
                    b[i * c + j] = at(std::min(j, q - 1), i);
                }
            }
            std::fill(b + frames * c, b + n, 0.0f);
            return;
        case ChannelSpec::Kind::Stereo: {
            std::fill(b, b + n, 0.0f);
            // A base outside the device's channels leaves the buffer silent; writing there would
            // land in the next frame or past the end.
            if (frames == 0 || spec.base >= c) {
                return;
            }
            const auto base = static_cast<std::size_t>(spec.base);
            // On four channels, base 2 fills channels 2 and 3. Base 3 has no right-hand neighbour,
            // so only output 0 is written and output 1 is not mixed in.
            const bool single = q == 1 || base + 1 >= c;
            for (std::size_t i = 0; i < frames; ++i) {
                b[i * c + base] = at(0, i);
                if (!single) {
                    b[i * c + base + 1] = at(1, i);
                }
            }
            return;
        }
        case ChannelSpec::Kind::Mono: {
            std::fill(b, b + n, 0.0f);
            if (frames == 0 || spec.base >= c) {
                return;
            }
            const auto base = static_cast<std::size_t>(spec.base);
            for (std::size_t i = 0; i < frames; ++i) {
                // Two outputs are summed without scaling, so 0.5 and 0.5 give 1.0.
                b[i * c + base] = q == 1 ? at(0, i) : at(0, i) + at(1, i);
            }
            return;
        }
    }
}

}  // namespace quelm_standalone
